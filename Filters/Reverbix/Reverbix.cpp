/*
 * Takes PCM sound from the input pin, runs each buffer through one audio engine and hands on the
 * converted result, with a plain copy in its place while the DSP is off. Pin connection fills
 * m_input and m_output, and Reconfigure rebuilds the engine from them, after which ApplyFilterType
 * has to set the band limit again. Stop, EndFlush and EndOfStream only raise m_fresh; the next
 * Transform sees it, restarts the engine and zeroes the frame counts. Those counts tell
 * DeliverHeldSound how much sound is still due when the stream ends.
 */
#include "Filters/Reverbix/Reverbix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Filters/Common/PluginClasses.h"
#include "Platform/DShow/BaseClasses/PropertyPages.h"

namespace {

constexpr int kReverbTaps = 2000;

// The "Reverb1" preset: taps 1 to 2000 (entry 0 is not read).
const std::array<SHORT, kReverbTaps + 1>& Reverb1()
{
    // Built once, on the first call, and kept while the module is loaded, so the pointer SetReverb
    // passes to the engine does not dangle.
    static const std::array<SHORT, kReverbTaps + 1> table = [] {
        std::array<SHORT, kReverbTaps + 1> taps{};
        taps[1] = 10000;
        taps[500] = 7500;
        taps[640] = 3000;
        taps[730] = 2567;
        taps[1100] = 5023;
        taps[1400] = 2551;
        taps[1600] = 1551;
        taps[1700] = 551;
        taps[1850] = 1281;
        return taps;
    }();
    return table;
}

// Gives the largest power of two that exceeds neither `length` nor `most`. A power of two comes
// back unchanged: 1024 gives 1024, 1023 gives 512, and anything under 2, negatives included, gives
// 1.
int PowerOfTwoBelow(int length, int most)
{
    if (length < 2)
        return 1;
    int power = 1;
    while (power * 2 <= length && power * 2 <= most)
        power *= 2;
    return power;
}

} // namespace

CReverbixFilter::CReverbixFilter(LPUNKNOWN outer, HRESULT* result)
    : CTransformFilter(NAME("Reverbix"), outer, CLSID_Reverbix), CPersistStream(outer, result)
{
    // Configured from the start, so that its settings are taken before a
    // connection too.
    Reconfigure();
}

CUnknown* CReverbixFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return new CReverbixFilter(outer, result);
}

// Answers the three interfaces added to the transform filter and leaves the rest to the base. Each
// cast picks the base whose vtable the caller will use, and GetInterface adds the caller's
// reference.
HRESULT STDMETHODCALLTYPE CReverbixFilter::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IKLAudioFilter)
        return GetInterface(static_cast<IKLAudioFilter*>(this), object);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(riid, object);
}

// Dither and gain are kept in members so that they can be sent again after each Init. The band
// limit is not sent here: a caller that wants it kept calls ApplyFilterType afterwards.
void CReverbixFilter::Reconfigure()
{
    m_engine.Init(m_fftLength, m_input.rate, m_input.bits, m_output.rate, m_output.bits, m_input.channels,
                  m_output.channels);
    m_engine.SetNoise(m_dither);
    m_engine.SetMasterGainDb(m_gain);
}

// The settings page's three buttons give 0, 1 and 2. Any other value, which SetFilterType and
// ReadFromStream both let through, leaves the engine's limits as they are.
void CReverbixFilter::ApplyFilterType()
{
    switch (m_filterType) {
    case 0:
        m_engine.SetLowPass(50000);
        m_engine.SetHighPass(10);
        break;
    case 1:
        m_engine.SetLowPass(5000);
        m_engine.SetHighPass(500);
        break;
    case 2:
        m_engine.SetLowPass(500);
        m_engine.SetHighPass(10);
        break;
    default:
        break;
    }
}

// For 4096 bytes of 16-bit stereo at 44100 Hz going to 22050 Hz with an FFT length of 512: 1024
// frames plus two blocks of 512 make 2048, halved to 1024, plus 16 gives 1040 frames or 4160
// bytes. DecideBufferSize sizes the buffers with this bound and Transform checks against it, so
// the two must keep using the same sum.
LONG CReverbixFilter::OutputBytesFor(LONG inputBytes) const
{
    const long long frames = inputBytes / std::max(1, m_input.FrameBytes());
    // Doubling and taking one off turns the rounding down into rounding up: 512 becomes 1023 and
    // gives 512, while 600 would become 1199 and give 1024.
    const long long block = PowerOfTwoBelow(std::max(1, m_fftLength) * 2 - 1, 1 << 16);
    // Whole blocks may be held back and come out with a later buffer.
    const long long out = (frames + 2 * block) * m_output.rate / std::max(1, m_input.rate) + 16;
    // The sum is done in 64 bits and capped, so a huge input gives the largest LONG and not a
    // negative size.
    return static_cast<LONG>(std::min<long long>(out * m_output.FrameBytes(), 0x7FFFFFFF));
}

// Rounds down, so 3000 becomes 2048; the result lies between 1 and 65536.
int CReverbixFilter::RoundFFT(int length) { return PowerOfTwoBelow(length, 65536); }

// Clearing m_streaming lets CheckInputType take another rate or sample size and makes the next
// Transform look for a type attached to its sample. The engine is not touched here; its restart
// waits for that Transform.
HRESULT STDMETHODCALLTYPE CReverbixFilter::Stop()
{
    m_streaming = false;
    m_fresh = true;
    return CTransformFilter::Stop();
}

HRESULT CReverbixFilter::EndFlush()
{
    m_fresh = true;
    return CTransformFilter::EndFlush();
}

HRESULT CReverbixFilter::EndOfStream()
{
    // With the DSP off nothing passes through the engine, and while m_fresh is set no buffer has
    // arrived since the last start, so in both cases nothing is owed. The tail must go before the
    // base class passes the end of stream on, and a failure to deliver it does not hold that end
    // back.
    if (m_dsp && m_streaming && !m_fresh && m_pOutput && m_pOutput->IsConnected())
        DeliverHeldSound();
    // Keeps a second end of stream from sending the tail again, and makes later data start from
    // zero.
    m_fresh = true;
    return CTransformFilter::EndOfStream();
}

HRESULT CReverbixFilter::DeliverHeldSound()
{
    // The engine's output lags its input by part of a block: silence fed
    // after the last input pushes the rest out, of which as many frames
    // go out as the input's at the output rate.
    const int inBytes = std::max(1, m_input.FrameBytes());
    const int outBytes = std::max(1, m_output.FrameBytes());
    // With 44100 frames in at 44100 Hz and an output rate of 22050 Hz, 22050 frames are due; if
    // 21800 have gone out, 250 are owed.
    const long long owed = m_framesIn * m_output.rate / std::max(1, m_input.rate) - m_framesOut;
    if (owed <= 0)
        return S_OK;
    const int block = PowerOfTwoBelow(std::max(1, m_fftLength) * 2 - 1, 1 << 16);
    // 8-bit PCM is unsigned with its midpoint at 0x80, whereas 16-bit PCM is signed and silent at
    // zero. Zeros in an 8-bit stream would be a full negative swing.
    const std::vector<BYTE> silence(static_cast<size_t>(block) * inBytes, m_input.bits == 8 ? 0x80 : 0x00);
    std::vector<BYTE> held;
    std::vector<BYTE> made(static_cast<size_t>(OutputBytesFor(block * inBytes)));
    {
        // The lock covers only the engine calls. Waiting for a buffer and delivering it can block,
        // so both happen after it is released.
        CAutoLock lock(&m_lock);
        // The limit of eight rounds ends the loop even when the engine gives back no frames.
        for (int round = 0; round < 8 && held.size() < static_cast<size_t>(owed) * outBytes; ++round) {
            const INT frames = m_engine.ProcessAll(block, silence.data(), made.data(), FALSE);
            held.insert(held.end(), made.begin(), made.begin() + static_cast<std::ptrdiff_t>(frames) * outBytes);
        }
    }
    // The last round usually makes more than is owed; the surplus comes from the added silence and
    // would lengthen the sound.
    held.resize(std::min(held.size(), static_cast<size_t>(owed) * outBytes));
    size_t offset = 0;
    while (offset < held.size()) {
        IMediaSample* sample = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Rounded down to whole frames, so that none is split between two samples: a 1002-byte
        // buffer takes 1000 bytes of 4-byte frames.
        const size_t part = std::min(held.size() - offset, static_cast<size_t>(sample->GetSize()) / outBytes * outBytes);
        // A buffer too small for one frame would leave `offset` where it is and the loop without
        // end.
        if (data == nullptr || part == 0) {
            sample->Release();
            return E_FAIL;
        }
        std::memcpy(data, held.data() + offset, part);
        sample->SetActualDataLength(static_cast<LONG>(part));
        // The tail is stamped only if the last buffer was, and then carries on from that buffer's
        // stop time. Times are in units of 100 ns: 22050 frames at 44100 Hz last 5000000.
        if (m_outputTimed) {
            REFERENCE_TIME start = m_outputEnd;
            REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(part / outBytes) * 10000000 / m_output.rate;
            sample->SetTime(&start, &stop);
            m_outputEnd = stop;
        }
        hr = m_pOutput->Deliver(sample);
        sample->Release();
        // S_FALSE also ends the loop, since a downstream filter returns it when it wants no more
        // data.
        if (hr != S_OK)
            return hr;
        offset += part;
    }
    m_framesOut += static_cast<long long>(held.size() / outBytes);
    return S_OK;
}

HRESULT CReverbixFilter::CheckInputType(const CMediaType* type)
{
    // The length is checked before the cast below; a bare PCMWAVEFORMAT, two bytes shorter than
    // WAVEFORMATEX, is refused too.
    if (*type->Type() != MEDIATYPE_Audio || *type->FormatType() != FORMAT_WaveFormatEx || !type->Format() ||
        type->FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->Format());
    // A rate no sound has (a damaged header's 1 Hz) is refused: the output
    // buffers are sized by the ratio of the rates.
    if (format->wFormatTag != 1 || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        !CAudioProcessor::IsSoundRate(format->nSamplesPerSec))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Once buffers flow, a new rate or sample size is turned down, as the engine is set up for the
    // old one.
    if (m_streaming && (format->wBitsPerSample != m_input.bits ||
                        static_cast<int>(format->nSamplesPerSec) != m_input.rate))
        return E_FAIL;
    if (m_pInput && m_pInput->IsConnected())
        return S_OK;
    // More than a check: while the input is unconnected, an accepted type becomes the input format
    // and resets the output format to match. Output settings therefore have to be made after the
    // input connects and before the output does.
    m_input = {static_cast<int>(format->nSamplesPerSec), format->wBitsPerSample, format->nChannels};
    m_output = m_input;
    return S_OK;
}

// The two formats may differ in rate, sample size and channels, as converting between them is the
// filter's work, so only their presence is checked.
HRESULT CReverbixFilter::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    return in->Format() && out->Format() ? S_OK : E_FAIL;
}

// Stores the agreed format for its side and rebuilds the engine from both sides. ApplyFilterType
// has to follow Reconfigure, because setting up the engine again resets the band limit.
HRESULT CReverbixFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    if (!type->Format() || type->FormatLength() < sizeof(WAVEFORMATEX))
        return E_FAIL;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->Format());
    Format chosen{static_cast<int>(format->nSamplesPerSec), format->wBitsPerSample, format->nChannels};
    if (direction == PINDIR_OUTPUT)
        m_output = chosen;
    else
        m_input = chosen;
    HRESULT hr = CTransformFilter::SetMediaType(direction, type);
    Reconfigure();
    ApplyFilterType();
    return hr;
}

// Offers a single type, at position 0: the input's type with the wanted output format written over
// it.
HRESULT CReverbixFilter::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    HRESULT hr = type->Set(m_pInput->CurrentMediaType());
    if (FAILED(hr))
        return hr;
    if (!type->Format() || type->FormatLength() < sizeof(WAVEFORMATEX))
        return E_UNEXPECTED;
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type->Format());
    format->nChannels = static_cast<WORD>(m_output.channels);
    format->nSamplesPerSec = static_cast<DWORD>(m_output.rate);
    // The derived fields have to follow the new values: 16-bit stereo at 22050 Hz gives a block of
    // 4 bytes and 88200 bytes a second.
    format->nBlockAlign = static_cast<WORD>(m_output.bits / 8 * m_output.channels);
    format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
    format->wBitsPerSample = static_cast<WORD>(m_output.bits);
    type->SetSampleSize(format->nBlockAlign);
    return S_OK;
}

HRESULT CReverbixFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!m_pInput->IsConnected())
        return E_FAIL;
    ALLOCATOR_PROPERTIES input{};
    com::ComPtr<IMemAllocator> inputAllocator;
    // If the input has no allocator to ask, the properties stay zero, and the lower bounds below
    // give one buffer of kMinimumBuffer bytes.
    if (SUCCEEDED(m_pInput->GetAllocator(inputAllocator.Receive())))
        inputAllocator->GetProperties(&input);
    request->cBuffers = std::max<LONG>(input.cBuffers, 1);
    // Conversion can enlarge a buffer greatly: 65536 bytes of 8-bit mono at 8000 Hz, going to
    // 16-bit stereo at 48000 Hz with an FFT length of 512, need 1597504 bytes.
    request->cbBuffer = std::max(kMinimumBuffer, OutputBytesFor(input.cbBuffer));
    request->cbAlign = std::max<LONG>(input.cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the granted values are
    // compared.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer ||
        actual.cbAlign < request->cbAlign)
        return E_FAIL;
    return S_OK;
}

HRESULT CReverbixFilter::Transform(IMediaSample* in, IMediaSample* out)
{
    // exchange returns the old value, so only the first buffer after a stop gets here. A sample
    // carries a type only when the format changed; if it differs from m_input, the engine is
    // rebuilt before any sound reaches it.
    if (!m_streaming.exchange(true)) {
        AM_MEDIA_TYPE* changed = nullptr;
        if (in->GetMediaType(&changed) == S_OK && changed && changed->pbFormat &&
            changed->cbFormat >= sizeof(WAVEFORMATEX)) {
            const auto* format = reinterpret_cast<const WAVEFORMATEX*>(changed->pbFormat);
            Format now{static_cast<int>(format->nSamplesPerSec), format->wBitsPerSample, format->nChannels};
            if (now.rate != m_input.rate || now.bits != m_input.bits || now.channels != m_input.channels) {
                m_input = now;
                Reconfigure();
                ApplyFilterType();
            }
        }
        // The sample handed out its own copy of the type, which has to be freed here; a null
        // pointer is accepted.
        DeleteMediaType(changed);
    }
    // The counts restart together with the engine, so that what DeliverHeldSound finds owed
    // concerns this stream alone.
    if (m_fresh.exchange(false)) {
        CAutoLock lock(&m_lock);
        m_engine.Restart();
        m_framesIn = 0;
        m_framesOut = 0;
        m_outputTimed = false;
    }
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    const LONG length = in->GetActualDataLength();
    if (FAILED(in->GetPointer(&from)) || FAILED(out->GetPointer(&to)) || !from || !to)
        return E_POINTER;
    LONG produced = 0;
    if (m_dsp) {
        // A buffer the output cannot hold is refused, never overrun.
        if (OutputBytesFor(length) > out->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        CAutoLock lock(&m_lock);
        // Integer division drops an incomplete last frame: 4098 bytes of 4-byte frames count as
        // 1024.
        const INT frames = length / std::max(1, m_input.FrameBytes());
        const INT made = m_engine.ProcessAll(frames, from, to, FALSE);
        m_framesIn += frames;
        m_framesOut += made;
        produced = made * m_output.FrameBytes();
    } else {
        if (length > out->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        // The copy leaves the frame counts alone, as the engine neither took nor made any sound.
        std::memcpy(to, from, static_cast<size_t>(std::max<LONG>(length, 0)));
        produced = length;
    }
    REFERENCE_TIME start = 0, stop = 0;
    // The base class has already put the input's times on the output sample. The stop time is kept
    // as the place where the held sound will continue.
    m_outputTimed = SUCCEEDED(out->GetTime(&start, &stop));
    if (m_outputTimed)
        m_outputEnd = stop;
    return out->SetActualDataLength(produced);
}

// The order, filter type and then FFT length, is the one ReadFromStream expects. Gain, dither and
// the output format are not stored.
HRESULT CReverbixFilter::WriteToStream(IStream* stream)
{
    HRESULT hr = WriteInt(stream, m_filterType);
    if (SUCCEEDED(hr))
        hr = WriteInt(stream, m_fftLength);
    return hr;
}

HRESULT CReverbixFilter::ReadFromStream(IStream* stream)
{
    if (mPS_dwFileVersion > GetSoftwareVersion())
        return VFW_E_INVALID_FILE_VERSION;
    HRESULT hr = S_OK;
    int type = ReadInt(stream, hr);
    if (FAILED(hr))
        return hr;
    int length = ReadInt(stream, hr);
    if (FAILED(hr))
        return hr;
    // Assigned only after both reads succeeded, so a short stream changes neither. The length is
    // rounded and then limited: 300 becomes 256 and then 512, 40000 becomes 32768. The engine
    // takes both values when SetMediaType next sets it up.
    m_filterType = type;
    m_fftLength = std::clamp(RoundFFT(length), 512, 32768);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::SetFilterType(int type)
{
    m_filterType = type;
    ApplyFilterType();
    return S_OK;
}

// Makes the getters that only copy a member. CheckPointer returns E_POINTER from the method itself
// when `out` is null.
#define KL_GETTER(Method, Type, value)                                                                              \
    HRESULT STDMETHODCALLTYPE CReverbixFilter::Method(Type* out)                                                     \
    {                                                                                                                \
        CheckPointer(out, E_POINTER);                                                                                \
        *out = value;                                                                                                \
        return S_OK;                                                                                                 \
    }
KL_GETTER(GetFilterType, int, m_filterType)
KL_GETTER(GetInputChannels, int, m_input.channels)
KL_GETTER(GetGainsPerChannel, int, m_gainsPerChannel)
KL_GETTER(GetInputBits, int, m_input.bits)
KL_GETTER(GetInputRate, int, m_input.rate)
KL_GETTER(GetOutputChannels, int, m_output.channels)
KL_GETTER(GetOutputRate, int, m_output.rate)
KL_GETTER(GetOutputBits, int, m_output.bits)
KL_GETTER(GetFFTLength, int, m_fftLength)
KL_GETTER(GetDither, BYTE, m_dither)
KL_GETTER(GetDSPEnabled, BYTE, m_dsp)
#undef KL_GETTER

HRESULT STDMETHODCALLTYPE CReverbixFilter::GetChannelFlag(int channel, BYTE* flag)
{
    // A negative channel asks whether any channel has clipped.
    CheckPointer(flag, E_POINTER);
    *flag = static_cast<BYTE>(channel >= 0 ? m_engine.ChannelClipped(channel) : m_engine.AnyClipped());
    return S_OK;
}

// Rounds the length down without telling the caller, who can read the result with GetFFTLength.
// Unlike the output format, it may change while connected.
HRESULT STDMETHODCALLTYPE CReverbixFilter::SetFFTLength(int length)
{
    m_fftLength = RoundFFT(length);
    Reconfigure();
    return S_OK;
}

// Refused once the output is connected, because the next filter has agreed to the format and the
// buffers are sized for it. SetOutputBits and SetOutputRate keep the same rule.
HRESULT STDMETHODCALLTYPE CReverbixFilter::SetOutputChannels(int channels)
{
    if (m_pOutput && m_pOutput->IsConnected())
        return E_FAIL;
    m_output.channels = channels;
    Reconfigure();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::SetOutputBits(int bits)
{
    if (m_pOutput && m_pOutput->IsConnected())
        return E_FAIL;
    m_output.bits = bits;
    Reconfigure();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::SetOutputRate(int rate)
{
    // The rate is checked as well, since OutputBytesFor multiplies by it.
    if ((m_pOutput && m_pOutput->IsConnected()) || !CAudioProcessor::IsSoundRate(rate))
        return E_FAIL;
    m_output.rate = rate;
    Reconfigure();
    return S_OK;
}

// Goes both to the engine, for use now, and to the member, from which Reconfigure sends it again;
// SetGain does the same.
HRESULT STDMETHODCALLTYPE CReverbixFilter::SetDither(BYTE dither)
{
    m_engine.SetNoise(dither);
    m_dither = dither;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::SetGain(float decibels)
{
    m_gain = decibels;
    m_engine.SetMasterGainDb(decibels);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::SetChannelGains(const int* values, int)
{
    CheckPointer(values, E_POINTER);
    // The number of values comes from the input's channels, two for stereo, and not from the
    // second argument. The caller's array must hold that many; the limit protects m_channelGains.
    const int count = std::clamp(m_input.channels * m_gainsPerChannel, 0, kMaxChannelGains);
    std::copy(values, values + count, m_channelGains);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::GetChannelGains(int* values)
{
    CheckPointer(values, E_POINTER);
    // Writes as many values as SetChannelGains reads, so a caller sizes its array by
    // GetInputChannels times GetGainsPerChannel.
    const int count = std::clamp(m_input.channels * m_gainsPerChannel, 0, kMaxChannelGains);
    std::copy(m_channelGains, m_channelGains + count, values);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::SetBandPoints(int count, const float* frequencies)
{
    return m_engine.SetBandFrequencies(count, frequencies) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::SetBandLevel(int, int band, float decibels)
{
    m_engine.SetBandGain(band, decibels);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::GetBandPoints(int* count, float* frequencies)
{
    CheckPointer(count, E_POINTER);
    // No capacity is passed, so the array has to have room for every band the engine holds; the
    // equaliser page gives 64 places.
    m_engine.GetBandFrequencies(count, frequencies);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::GetBandLevel(int, int band, float* decibels)
{
    CheckPointer(decibels, E_POINTER);
    m_engine.GetBandGain(band, decibels);
    return S_OK;
}

// Null removes the reverb by setting zero taps. The one known name is compared with case, and an
// unknown one leaves the current reverb alone.
HRESULT STDMETHODCALLTYPE CReverbixFilter::SetReverb(const char* name)
{
    if (!name)
        return m_engine.SetImpulseResponse(0, m_input.rate, nullptr) ? S_OK : E_FAIL;
    if (std::strcmp(name, "Reverb1") != 0)
        return E_FAIL;
    // The table is passed from entry 0 although the count is 2000, because its taps are numbered
    // from 1.
    return m_engine.SetImpulseResponse(kReverbTaps, m_input.rate, Reverb1().data()) ? S_OK : E_FAIL;
}

// Takes effect with the next buffer, as Transform reads the flag once for each.
HRESULT STDMETHODCALLTYPE CReverbixFilter::SetDSPEnabled(BYTE enabled)
{
    m_dsp = enabled;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CReverbixFilter::GetPages(CAUUID* pages)
{
    return PagesOf(pages, {&CLSID_ReverbixSettingsPage, &CLSID_ReverbixEqualiserPage});
}
