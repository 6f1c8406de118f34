#pragma once
// The capture options of the devices in a capture manager's graph, as the
// settings sheet and the template pages use them: which driver dialogs and
// property pages the video device offers (a Video for Windows driver's
// dialogs, or the pages of the capture filter, its pins, crossbar and
// tuner), the compressors that take its format; the audio device's
// formats, input pins and pages. Short-lived views made by the manager
// (CreateVideoOptions, CreateAudioOptions) and deleted by the caller;
// every operation that can change a capture format runs with the graph
// stopped and restarts it, whatever the outcome. UI thread.

#include <memory>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"
#include "Win32/CapLib/Core/QORCapDevices.h"

class QORCapManager;

class QORVidCapOptions {
public:
    QORVidCapOptions(QORCapManager* manager, ICaptureGraphBuilder* builder, int deviceKind);
    virtual ~QORVidCapOptions() = default;

    HRESULT Refresh();
    // dialog: 1 source, 2 format, 4 display.
    HRESULT HasVfwDialog(int dialog);
    HRESULT ShowVfwDialog(int dialog, HWND parent);
    // kind: 1 capture filter, 2 capture pin format, 4 preview pin format,
    // 8 crossbar, 0x10 TV tuner.
    HRESULT ShowPropertyPages(int kind, HWND parent);
    HRESULT RefreshCompressors();
    void ResetFlags()
    {
        m_bVfw = FALSE;
        m_bSourceControls = FALSE;
    }
    int GetPages() const { return m_nPages; }
    BOOL IsVfw() const { return m_bVfw; }
    BOOL HasSourceControls() const { return m_bSourceControls; }
    QORCompressorDevices* GetCompressors() { return m_pCompressors.get(); }

private:
    HRESULT CaptureDialogs(IAMVfwCaptureDialogs** dialogs);

    std::unique_ptr<QORCompressorDevices> m_pCompressors;
    com::ComPtr<ICaptureGraphBuilder> m_pBuilder;
    QORCapManager* m_pManager;
    int m_nPages = 0;
    int m_nDeviceKind;
    BOOL m_bVfw = FALSE;
    BOOL m_bSourceControls = FALSE;
};

// One input pin of the audio capture filter with its mixer, when it has one.
class QORAudioInputPin {
public:
    QORAudioInputPin(IPin* pin, IAMAudioInputMixer* mixer) : m_pPin(pin), m_pMixer(mixer) {}
    virtual ~QORAudioInputPin() = default;

    HRESULT GetEnable(BOOL* enable);
    HRESULT PutEnable(BOOL enable);
    HRESULT GetMono(BOOL* mono);
    HRESULT PutMono(BOOL mono);
    HRESULT GetMixLevel(double* level);
    HRESULT PutMixLevel(double level);
    HRESULT GetPan(double* pan);
    HRESULT PutPan(double pan);
    HRESULT GetLoudness(BOOL* loudness);
    HRESULT PutLoudness(BOOL loudness);
    HRESULT GetTreble(double* treble);
    HRESULT PutTreble(double treble);
    HRESULT GetTrebleRange(double* range);
    HRESULT GetBass(double* bass);
    HRESULT PutBass(double bass);
    HRESULT GetBassRange(double* range);
    // The pin's identifier in task memory.
    HRESULT QueryId(LPWSTR* id);

private:
    com::ComPtr<IPin> m_pPin;
    com::ComPtr<IAMAudioInputMixer> m_pMixer;
};

class QORAudCapOptions {
public:
    QORAudCapOptions(QORCapManager* manager, ICaptureGraphBuilder* builder, IBaseFilter* audioFilter,
                     IAMStreamConfig* config);
    virtual ~QORAudCapOptions() = default;

    HRESULT Refresh();
    HRESULT GetCapabilityCount(int* count);
    HRESULT GetCapabilityFormat(int index, short* channels, short* bits, int* rate);
    HRESULT GetFormat(short* channels, short* bits, int* rate);
    // Sets the capture format; the block align counts whole bytes a sample.
    HRESULT SetFormat(short channels, short bits, int rate);
    int GetInputCount() const { return static_cast<int>(m_Inputs.size()); }
    HRESULT GetInput(int index, QORAudioInputPin** pin);
    // Writes every format capability to the debug output, read through
    // the caller's 52-byte record; the last read's result.
    HRESULT LogCapabilities(AUDIO_STREAM_CONFIG_CAPS* record);
    // kind: 1 audio filter, 2 audio capture pin format, 4 audio crossbar,
    // 8 TV audio.
    HRESULT ShowPropertyPages(int kind, HWND parent);
    int GetPages() const { return m_nPages; }

private:
    HRESULT ComputePages();

    com::ComPtr<ICaptureGraphBuilder> m_pBuilder;
    QORCapManager* m_pManager;
    com::ComPtr<IBaseFilter> m_pAudioFilter;
    com::ComPtr<IAMStreamConfig> m_pConfig;
    std::vector<std::unique_ptr<QORAudioInputPin>> m_Inputs;
    int m_nPages = 0;
    int m_nCapabilities = 0;
};

// Shows the property pages of `object` in a property frame: the refusal of
// ISpecifyPropertyPages is returned; no pages give S_OK without a window.
HRESULT ShowObjectPages(IUnknown* object, HWND parent);
// Whether `object` offers at least one property page.
bool OffersPages(IUnknown* object);
