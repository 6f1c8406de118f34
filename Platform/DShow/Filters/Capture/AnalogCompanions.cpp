/*
 * Computes the carrier frequencies of analog television channels and implements the COM side of a
 * crossbar and a tuner on top of them. The crossbar checks a routing request against its two pin
 * lists before it reaches ApplyRoute. The tuner sends changes of channel, country and input type
 * through Retune, which checks the channel plan, calls Tune and only then records the new state.
 * That state is guarded by m_lock, which must not be held when Retune is called. Frequencies are
 * in hertz, and 0 means that the plan has no such channel.
 */
#include "Platform/DShow/Filters/Capture/AnalogCompanions.h"

#include "Platform/DShow/BaseClasses/PropertyPages.h"
#include "Platform/DShow/Filters/Capture/DevicePages.h"

namespace dshow::capture {
namespace {

// Every plan below begins at channel 2.
constexpr long kMinChannel = 2;
// The last channel of the broadcast plans, and of North America's cable
// plan.
constexpr long kMaxChannel = 69;
constexpr long kMaxCableChannel = 125;
constexpr long kSoundCarrier = 4500000;  // above the video carrier, NTSC
constexpr long kSoundCarrierEurope = 5500000;
constexpr long kNorthAmerica = 1;

// DirectShow numbers its physical video connectors below 0x1000 and its audio connectors from
// there up.
bool IsVideo(LONG type) { return type < 0x1000; }

// Adding a half rounds to the nearest hertz, so a product that falls just short of a whole number
// is not truncated to one less. Meant for positive values only.
long Mhz(double mhz) { return static_cast<long>(mhz * 1000000.0 + 0.5); }

long NtscBroadcast(long channel)
{
    if (channel >= 2 && channel <= 4)
        return Mhz(55.25 + 6 * (channel - 2));
    if (channel >= 5 && channel <= 6)
        return Mhz(77.25 + 6 * (channel - 5));
    if (channel >= 7 && channel <= 13)
        return Mhz(175.25 + 6 * (channel - 7));
    if (channel >= 14 && channel <= 69)
        return Mhz(471.25 + 6 * (channel - 14));
    return 0;
}

long NtscCable(long channel)
{
    if (channel >= 2 && channel <= 13)
        return NtscBroadcast(channel);
    if (channel >= 14 && channel <= 22)
        return Mhz(121.25 + 6 * (channel - 14));
    if (channel >= 23 && channel <= 94)
        return Mhz(217.25 + 6 * (channel - 23));
    // Numbers do not rise with frequency here: channel 95 at 91.25 MHz lies below channel 14 at
    // 121.25. The next band resumes at 649.25 MHz, one step above channel 94 at 643.25.
    if (channel >= 95 && channel <= 99)
        return Mhz(91.25 + 6 * (channel - 95));
    if (channel >= 100 && channel <= 125)
        return Mhz(649.25 + 6 * (channel - 100));
    return 0;
}

// Channels are 7 MHz apart up to 12 and 8 MHz apart from 21. Numbers 13 to 20 give 0 although they
// lie between the smallest and largest channel, so a range check alone does not prove that a
// channel exists.
long EuropeanBroadcast(long channel)
{
    if (channel >= 2 && channel <= 4)
        return Mhz(48.25 + 7 * (channel - 2));
    if (channel >= 5 && channel <= 12)
        return Mhz(175.25 + 7 * (channel - 5));
    if (channel >= 21 && channel <= 69)
        return Mhz(471.25 + 8 * (channel - 21));
    return 0;
}

// The last channel of the plan an input and a country give.
long LastChannel(long inputType, long country)
{
    // Only North American cable goes up to 125; each other combination, European cable included,
    // ends at 69.
    return country == kNorthAmerica && inputType == TunerInputCable ? kMaxCableChannel : kMaxChannel;
}

} // namespace

long ChannelFrequency(long channel, long inputType, long country)
{
    // Every country code but 1 uses the European plan, where the input type makes no difference.
    if (country != kNorthAmerica)
        return EuropeanBroadcast(channel);
    return inputType == TunerInputCable ? NtscCable(channel) : NtscBroadcast(channel);
}

// CrossbarBase

CrossbarBase::CrossbarBase(LPCTSTR name, REFCLSID clsid, std::vector<CrossbarPinInfo> inputs,
                           std::vector<CrossbarPinInfo> outputs)
    : CaptureFilter(name, clsid), m_inputs(std::move(inputs)), m_outputs(std::move(outputs))
{
    HRESULT hr = S_OK;
    // Walks the members, not the parameters, which were moved from and may be empty. Pins are
    // added in list order, inputs before outputs; the routing methods index these same lists.
    for (const CrossbarPinInfo& pin : m_inputs)
        AddConnector(new ConnectorPin(this, pStateLock(), &hr, pin.name.c_str(),
                                      IsVideo(pin.type) ? MEDIATYPE_AnalogVideo : MEDIATYPE_AnalogAudio, pin.medium));
    for (const CrossbarPinInfo& pin : m_outputs)
        AddConnector(new ConnectorOutputPin(this, pStateLock(), &hr, pin.name.c_str(),
                                            IsVideo(pin.type) ? MEDIATYPE_AnalogVideo : MEDIATYPE_AnalogAudio,
                                            pin.medium));
}

HRESULT STDMETHODCALLTYPE CrossbarBase::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IAMCrossbar)
        return GetInterface(static_cast<IAMCrossbar*>(this), object);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CaptureFilter::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CrossbarBase::GetPages(CAUUID* pages) { return PagesOf(pages, {&CLSID_CrossbarPage}); }

HRESULT STDMETHODCALLTYPE CrossbarBase::get_PinCounts(LONG* outputs, LONG* inputs)
{
    CheckPointer(outputs, E_POINTER);
    CheckPointer(inputs, E_POINTER);
    *outputs = static_cast<LONG>(m_outputs.size());
    *inputs = static_cast<LONG>(m_inputs.size());
    return S_OK;
}

// An input of -1 stands for no input and is accepted for every valid output. Otherwise both pins
// must be video or both audio; a mismatch is S_FALSE, which is still a success code, while a bad
// index is an error.
HRESULT STDMETHODCALLTYPE CrossbarBase::CanRoute(LONG output, LONG input)
{
    if (output < 0 || output >= static_cast<LONG>(m_outputs.size()) || input < -1 ||
        input >= static_cast<LONG>(m_inputs.size()))
        return E_INVALIDARG;
    if (input == -1)
        return S_OK;
    return IsVideo(m_outputs[static_cast<size_t>(output)].type) == IsVideo(m_inputs[static_cast<size_t>(input)].type)
               ? S_OK
               : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CrossbarBase::Route(LONG output, LONG input)
{
    HRESULT hr = CanRoute(output, input);
    // Compared with S_OK rather than tested with FAILED, because a mismatch arrives as S_FALSE and
    // would otherwise go on to ApplyRoute. The caller gets a real error for it.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
    return ApplyRoute(output, input);
}

HRESULT STDMETHODCALLTYPE CrossbarBase::get_IsRoutedTo(LONG output, LONG* input)
{
    CheckPointer(input, E_POINTER);
    if (output < 0 || output >= static_cast<LONG>(m_outputs.size()))
        return E_INVALIDARG;
    *input = RoutedTo(output);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CrossbarBase::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type)
{
    CheckPointer(related, E_POINTER);
    CheckPointer(type, E_POINTER);
    // The same index means different pins in the two lists, so the direction is chosen before the
    // bounds check.
    const std::vector<CrossbarPinInfo>& pins = isInput ? m_inputs : m_outputs;
    if (index < 0 || index >= static_cast<LONG>(pins.size()))
        return E_INVALIDARG;
    *related = pins[static_cast<size_t>(index)].related;
    *type = pins[static_cast<size_t>(index)].type;
    return S_OK;
}

// TunerBase

TunerBase::TunerBase(LPCTSTR name, REFCLSID clsid, long channel, long country, long inputType)
    : CaptureFilter(name, clsid), m_channel(channel), m_country(country), m_inputType(inputType)
{
}

HRESULT STDMETHODCALLTYPE TunerBase::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    // IAMTVTuner derives from IAMTuner, so one pointer serves both requests.
    if (riid == IID_IAMTVTuner || riid == IID_IAMTuner)
        return GetInterface(static_cast<IAMTVTuner*>(this), object);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CaptureFilter::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE TunerBase::GetPages(CAUUID* pages) { return PagesOf(pages, {&CLSID_TunerPage}); }

// The one place where a new channel takes effect. The three values are stored together and only
// after Tune succeeds, so a refused change leaves the earlier state intact. Tune runs without
// m_lock, so a slow device does not hold up the getters.
HRESULT TunerBase::Retune(long channel, long country, long inputType)
{
    if (channel < kMinChannel || channel > LastChannel(inputType, country))
        return E_INVALIDARG;
    // Catches the holes that the range check lets through: channel 15 with a European country is
    // within 2 to 69 but has no frequency.
    const long frequency = ChannelFrequency(channel, inputType, country);
    if (!frequency)
        return E_INVALIDARG;
    HRESULT hr = Tune(channel, frequency);
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> guard(m_lock);
    m_channel = channel;
    m_country = country;
    m_inputType = inputType;
    return S_OK;
}

// The subchannels are ignored. Country and input type are copied inside a scope of their own
// because Retune locks m_lock itself, and a std::mutex locked twice by one thread can deadlock.
HRESULT STDMETHODCALLTYPE TunerBase::put_Channel(long channel, long, long)
{
    long country = 0, inputType = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        country = m_country;
        inputType = m_inputType;
    }
    return Retune(channel, country, inputType);
}

HRESULT STDMETHODCALLTYPE TunerBase::get_Channel(long* channel, long* video, long* audio)
{
    CheckPointer(channel, E_POINTER);
    std::lock_guard<std::mutex> guard(m_lock);
    *channel = m_channel;
    // Unlike the channel, the two subchannel pointers may be null.
    if (video)
        *video = AMTUNER_SUBCHAN_DEFAULT;
    if (audio)
        *audio = AMTUNER_SUBCHAN_DEFAULT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::ChannelMinMax(long* minimum, long* maximum)
{
    CheckPointer(minimum, E_POINTER);
    CheckPointer(maximum, E_POINTER);
    // Locked because the upper end depends on two fields that must belong together. The range may
    // contain numbers without a frequency, such as 13 to 20 in Europe.
    std::lock_guard<std::mutex> guard(m_lock);
    *minimum = kMinChannel;
    *maximum = LastChannel(m_inputType, m_country);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::put_CountryCode(long country)
{
    if (country <= 0)
        return E_INVALIDARG;
    long channel = 0, inputType = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        channel = m_channel;
        inputType = m_inputType;
    }
    // A channel the new country's plan lacks leaves the tuner where it was.
    if (!ChannelFrequency(channel, inputType, country)) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_country = country;
        return S_OK;
    }
    return Retune(channel, country, inputType);
}

HRESULT STDMETHODCALLTYPE TunerBase::get_CountryCode(long* country)
{
    CheckPointer(country, E_POINTER);
    std::lock_guard<std::mutex> guard(m_lock);
    *country = m_country;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::put_TuningSpace(long space)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only remembered for get_TuningSpace; the frequency calculation does not use it.
    m_tuningSpace = space;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::get_TuningSpace(long* space)
{
    CheckPointer(space, E_POINTER);
    std::lock_guard<std::mutex> guard(m_lock);
    *space = m_tuningSpace;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::SignalPresent(long* strength)
{
    CheckPointer(strength, E_POINTER);
    *strength = Signal();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::put_Mode(long mode)
{
    // Nothing is stored: television is the one mode, and the default stands for it.
    return mode == AMTUNER_MODE_TV || mode == AMTUNER_MODE_DEFAULT ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE TunerBase::get_Mode(long* mode)
{
    CheckPointer(mode, E_POINTER);
    *mode = AMTUNER_MODE_TV;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::GetAvailableModes(long* modes)
{
    CheckPointer(modes, E_POINTER);
    *modes = AMTUNER_MODE_TV;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::get_AvailableTVFormats(long* standards)
{
    CheckPointer(standards, E_POINTER);
    *standards = Standards();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::get_TVFormat(long* standard)
{
    CheckPointer(standard, E_POINTER);
    *standard = Standard();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::AutoTune(long channel, long* found)
{
    CheckPointer(found, E_POINTER);
    HRESULT hr = put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
    *found = SUCCEEDED(hr) && Signal() == AMTUNER_SIGNALPRESENT ? 1 : 0;
    return hr;
}

HRESULT STDMETHODCALLTYPE TunerBase::get_NumInputConnections(long* count)
{
    CheckPointer(count, E_POINTER);
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::put_InputType(long index, long inputType)
{
    if (index != 0 || (inputType != TunerInputCable && inputType != TunerInputAntenna))
        return E_INVALIDARG;
    long channel = 0, country = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        channel = m_channel;
        country = m_country;
    }
    // Same rule as for a change of country: moving from cable channel 100 to the antenna in North
    // America stores the input type alone, since the broadcast plan ends at 69. The tuner stays
    // where it was until a valid channel is put.
    if (!ChannelFrequency(channel, inputType, country)) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_inputType = inputType;
        return S_OK;
    }
    return Retune(channel, country, inputType);
}

HRESULT STDMETHODCALLTYPE TunerBase::get_InputType(long index, long* inputType)
{
    CheckPointer(inputType, E_POINTER);
    if (index != 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    *inputType = m_inputType;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::put_ConnectInput(long index) { return index == 0 ? S_OK : E_INVALIDARG; }

HRESULT STDMETHODCALLTYPE TunerBase::get_ConnectInput(long* index)
{
    CheckPointer(index, E_POINTER);
    *index = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::get_VideoFrequency(long* frequency)
{
    CheckPointer(frequency, E_POINTER);
    std::lock_guard<std::mutex> guard(m_lock);
    *frequency = ChannelFrequency(m_channel, m_inputType, m_country);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TunerBase::get_AudioFrequency(long* frequency)
{
    CheckPointer(frequency, E_POINTER);
    std::lock_guard<std::mutex> guard(m_lock);
    const long video = ChannelFrequency(m_channel, m_inputType, m_country);
    *frequency = video ? video + (m_country == kNorthAmerica ? kSoundCarrier : kSoundCarrierEurope) : 0;
    return S_OK;
}

} // namespace dshow::capture
