#pragma once
// The companion devices in front of an analog capture filter, shared by
// the simulated card and the V4L2 devices: a crossbar (IAMCrossbar over a
// table of input and output pins, each an analog connector with its
// physical type, related pin and medium) and a TV tuner (IAMTVTuner over a
// channel, a country and a cable or antenna input, tuned through the
// channel plans below). Each derived device says what a route or a tuning
// does to its hardware.

#include <string>
#include <vector>

#include "Platform/DShow/Filters/Capture/CaptureSource.h"

namespace dshow::capture {

struct CrossbarPinInfo {
    std::u16string name;
    LONG type = 0;    // PhysConn_*
    LONG related = -1; // index of the related pin of the same direction
    REGPINMEDIUM medium{};
};

class CrossbarBase : public CaptureFilter, public IAMCrossbar, public ISpecifyPropertyPages {
public:
    CrossbarBase(LPCTSTR name, REFCLSID clsid, std::vector<CrossbarPinInfo> inputs,
                 std::vector<CrossbarPinInfo> outputs);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE get_PinCounts(LONG* outputs, LONG* inputs) override;
    // An input reaches an output of its own kind (video or audio); -1
    // (no input) is always allowed.
    HRESULT STDMETHODCALLTYPE CanRoute(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE Route(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG output, LONG* input) override;
    HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type) override;
    // ISpecifyPropertyPages: the routing page.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    const std::vector<CrossbarPinInfo>& Inputs() const { return m_inputs; }
    const std::vector<CrossbarPinInfo>& Outputs() const { return m_outputs; }

protected:
    // Routes the input (or none, -1) to the output, which CanRoute allowed.
    virtual HRESULT ApplyRoute(LONG output, LONG input) = 0;
    // The input routed to the output, -1 for none.
    virtual LONG RoutedTo(LONG output) = 0;

private:
    std::vector<CrossbarPinInfo> m_inputs;
    std::vector<CrossbarPinInfo> m_outputs;
};

// The video carrier of a channel in Hz, by the program's channel plans:
// country 1 (North America) the NTSC broadcast plan for an antenna and
// the standard cable plan for cable, any other country the European
// broadcast plan; 0 for a channel the plan lacks.
long ChannelFrequency(long channel, long inputType, long country);

// Threads: IAMTVTuner comes on the application's thread (the program, the
// tuner page); m_lock guards the channel, country, input type and tuning
// space only, and Tune runs without it, so a retune reads them, tunes and
// stores them under two short holds.
class TunerBase : public CaptureFilter, public IAMTVTuner, public ISpecifyPropertyPages {
public:
    TunerBase(LPCTSTR name, REFCLSID clsid, long channel, long country, long inputType);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // IAMTuner
    HRESULT STDMETHODCALLTYPE put_Channel(long channel, long videoSubChannel, long audioSubChannel) override;
    HRESULT STDMETHODCALLTYPE get_Channel(long* channel, long* videoSubChannel, long* audioSubChannel) override;
    HRESULT STDMETHODCALLTYPE ChannelMinMax(long* minimum, long* maximum) override;
    HRESULT STDMETHODCALLTYPE put_CountryCode(long country) override;
    HRESULT STDMETHODCALLTYPE get_CountryCode(long* country) override;
    HRESULT STDMETHODCALLTYPE put_TuningSpace(long space) override;
    HRESULT STDMETHODCALLTYPE get_TuningSpace(long* space) override;
    HRESULT STDMETHODCALLTYPE Logon(HANDLE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Logout() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SignalPresent(long* strength) override;
    HRESULT STDMETHODCALLTYPE put_Mode(long mode) override;
    HRESULT STDMETHODCALLTYPE get_Mode(long* mode) override;
    HRESULT STDMETHODCALLTYPE GetAvailableModes(long* modes) override;
    HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification*, long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
    // IAMTVTuner
    HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(long* standards) override;
    HRESULT STDMETHODCALLTYPE get_TVFormat(long* standard) override;
    HRESULT STDMETHODCALLTYPE AutoTune(long channel, long* foundSignal) override;
    HRESULT STDMETHODCALLTYPE StoreAutoTune() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_NumInputConnections(long* count) override;
    HRESULT STDMETHODCALLTYPE put_InputType(long index, long inputType) override;
    HRESULT STDMETHODCALLTYPE get_InputType(long index, long* inputType) override;
    HRESULT STDMETHODCALLTYPE put_ConnectInput(long index) override;
    HRESULT STDMETHODCALLTYPE get_ConnectInput(long* index) override;
    HRESULT STDMETHODCALLTYPE get_VideoFrequency(long* frequency) override;
    HRESULT STDMETHODCALLTYPE get_AudioFrequency(long* frequency) override;
    // ISpecifyPropertyPages: the tuner page.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

protected:
    // Tunes the hardware to the video carrier of `channel` (Hz) after a
    // change of channel, country or input type; a failure leaves the
    // tuner's state as it was.
    virtual HRESULT Tune(long channel, long frequency) = 0;
    // The standards the tuner receives and the current one.
    virtual long Standards() = 0;
    virtual long Standard() = 0;
    virtual long Signal() { return AMTUNER_SIGNALPRESENT; }
    long Channel() const { return m_channel; }
    long Country() const { return m_country; }
    long InputType() const { return m_inputType; }

private:
    HRESULT Retune(long channel, long country, long inputType);

    std::mutex m_lock;
    long m_channel;
    long m_country;
    long m_inputType;
    long m_tuningSpace = 0;
};

} // namespace dshow::capture
