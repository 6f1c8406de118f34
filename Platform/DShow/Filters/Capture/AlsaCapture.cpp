// ALSA audio capture: the capture PCM devices of the sound cards ("default"
// first) as capture filters. The hardware parameter ranges give the
// stream capabilities; the device opens with the chosen format when the
// graph pauses (a busy device fails the pause at once, it never hangs)
// and is read in blocks of about 50 ms stamped from the graph's clock.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "Platform/DShow/Filters/Capture/Alsa.h"
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/DShow/Filters/SystemFilters.h"
#include "Platform/Win/Base/WaveFormat.h"
#include "Platform/Win/Kernel/Errors.h"

namespace dshow::capture {
namespace {

DEFINE_GUID(CLSID_AlsaCapture, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x11);

// Longest single wait in Take. It is bounded so that a silent or stalled device still lets Take
// return, with S_FALSE, about ten times a second.
constexpr int kWaitMs = 100;

// Atomic, because SetAlsaOpenFault can change it while a stream's thread is in OpenCapture.
std::atomic<int> g_openFault{0};

// Opens the capture device without waiting: 0, or ALSA's negative error.
int OpenCapture(snd_pcm_t** pcm, const std::string& device)
{
    *pcm = nullptr;
    // The fault is answered in the same form as a real ALSA error, and *pcm is already null by
    // then, so callers need no separate path for it.
    if (const int fault = g_openFault.load(); fault < 0)
        return fault;
    return snd_pcm_open(pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
}

// The defaults matter: CreateAlsaCapture goes on with them untouched when the device is busy and
// QueryRanges could not read anything.
struct Ranges {
    unsigned minChannels = 1, maxChannels = 2;
    unsigned minRate = 8000, maxRate = 48000;
    bool eightBit = false, sixteenBit = true;
};

// The device's hardware ranges, opened without waiting: 0, or ALSA's
// negative error when it cannot be opened now.
int QueryRanges(const std::string& device, Ranges& ranges)
{
    snd_pcm_t* pcm = nullptr;
    const int opened = OpenCapture(&pcm, device);
    if (opened < 0)
        return opened;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_malloc(&params);
    // A failed allocation becomes -ENOMEM, so it takes the same path as an ALSA error and the
    // device is still closed below.
    const int read = params ? snd_pcm_hw_params_any(pcm, params) : -ENOMEM;
    if (read >= 0) {
        snd_pcm_hw_params_get_channels_min(params, &ranges.minChannels);
        snd_pcm_hw_params_get_channels_max(params, &ranges.maxChannels);
        int direction = 0;
        snd_pcm_hw_params_get_rate_min(params, &ranges.minRate, &direction);
        snd_pcm_hw_params_get_rate_max(params, &ranges.maxRate, &direction);
        // The format test answers 0 for a supported format, hence the comparison.
        ranges.eightBit = snd_pcm_hw_params_test_format(pcm, params, SND_PCM_FORMAT_U8) == 0;
        ranges.sixteenBit = snd_pcm_hw_params_test_format(pcm, params, SND_PCM_FORMAT_S16_LE) == 0;
        // Narrows the device to what the filter offers: one or two channels, 8000 to 48000 Hz.
        // Each minimum is settled before its maximum, because std::clamp needs a lower bound no
        // greater than the upper one. A card with 2 to 8 channels gives 2 to 2; one with 44100 to
        // 192000 Hz gives 44100 to 48000.
        ranges.minChannels = std::max(1u, std::min(ranges.minChannels, 2u));
        ranges.maxChannels = std::clamp(ranges.maxChannels, ranges.minChannels, 2u);
        ranges.minRate = std::clamp(ranges.minRate, 8000u, 48000u);
        ranges.maxRate = std::clamp(ranges.maxRate, ranges.minRate, 48000u);
        if (!ranges.eightBit && !ranges.sixteenBit)
            ranges.sixteenBit = true; // converted by ALSA's plug layer
    }
    snd_pcm_hw_params_free(params);
    snd_pcm_close(pcm);
    return read < 0 ? read : 0;
}

// An ALSA error as an HRESULT.
HRESULT AlsaError(int error)
{
    // Takes the errno with either sign, since ALSA returns it negated and ErrorFromErrno is given
    // the positive value.
    return HRESULT_FROM_WIN32(win::ErrorFromErrno(error < 0 ? -error : error));
}

class AlsaStream final : public CaptureStream {
public:
    AlsaStream(CaptureFilter* filter, HRESULT* result, std::string device, const Ranges& ranges)
        : CaptureStream(filter, result, u"Capture", PIN_CATEGORY_CAPTURE), m_device(std::move(device)),
          m_ranges(ranges)
    {
        // Starts from 44100 Hz or the nearest rate the device has: a range of 8000 to 16000 gives
        // 16000. Sixteen bits win over eight, and the largest channel count is taken, so this
        // first format always lies within m_ranges.
        DWORD rate = std::clamp(44100u, m_ranges.minRate, m_ranges.maxRate);
        m_format = MakeCaptureWaveType(rate, m_ranges.sixteenBit ? 16 : 8, static_cast<WORD>(m_ranges.maxChannels));
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // Eight buffers of a twentieth of a second plus one frame. At 44100 Hz, stereo, 16 bits
        // that is 176400 / 20 + 4 = 8824 bytes, enough for the 8820 that Take reads at a time.
        return SetBuffers(allocator, request, 8, static_cast<long>(Wave().nAvgBytesPerSec / 20 + Wave().nBlockAlign));
    }

protected:
    int CapabilityCount() const override { return 1; }
    int CapabilitySize() const override { return sizeof(AUDIO_STREAM_CONFIG_CAPS); }
    // The type is the current format, while the caps describe the whole range around it. The
    // caller's buffer must hold CapabilitySize() bytes. A device with only 8-bit samples reports 8
    // to 8 bits, one with both formats 8 to 16.
    HRESULT Capability(int, CMediaType& type, BYTE* caps) const override
    {
        type = m_format;
        AUDIO_STREAM_CONFIG_CAPS c{};
        c.guid = MEDIATYPE_Audio;
        c.MinimumChannels = m_ranges.minChannels;
        c.MaximumChannels = m_ranges.maxChannels;
        c.ChannelsGranularity = 1;
        c.MinimumBitsPerSample = m_ranges.eightBit ? 8 : 16;
        c.MaximumBitsPerSample = m_ranges.sixteenBit ? 16 : 8;
        c.BitsPerSampleGranularity = 8;
        c.MinimumSampleFrequency = m_ranges.minRate;
        c.MaximumSampleFrequency = m_ranges.maxRate;
        c.SampleFrequencyGranularity = 1;
        std::memcpy(caps, &c, sizeof(c));
        return S_OK;
    }
    bool Accepts(const CMediaType& type) const override
    {
        // The length is checked before the block is read as a WAVEFORMATEX; a shorter block would
        // be read past its end.
        if (*type.Type() != MEDIATYPE_Audio || *type.Subtype() != MEDIASUBTYPE_PCM ||
            *type.FormatType() != FORMAT_WaveFormatEx || type.FormatLength() < sizeof(WAVEFORMATEX))
            return false;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
        bool bits = (wave->wBitsPerSample == 8 && m_ranges.eightBit) ||
                    (wave->wBitsPerSample == 16 && m_ranges.sixteenBit);
        // The block alignment must agree with channels and bits, for example 2 * 16 / 8 = 4,
        // because Take computes byte lengths from it while ALSA counts frames.
        return bits && wave->nChannels >= m_ranges.minChannels && wave->nChannels <= m_ranges.maxChannels &&
               wave->nSamplesPerSec >= m_ranges.minRate && wave->nSamplesPerSec <= m_ranges.maxRate &&
               wave->nBlockAlign == wave->nChannels * wave->wBitsPerSample / 8;
    }
    // In 100 ns units, so 50 ms: the same twentieth of a second that Take reads as one block.
    REFERENCE_TIME Interval() const override { return 500000; }
    bool DevicePaced() const override { return true; }
    // Opens and configures the device for the format in force at this moment. On every failure
    // m_pcm ends up null, which is what Take, OnRunStart and OnThreadDestroy test before touching
    // the device.
    HRESULT OnThreadCreate() override
    {
        // Without waiting: a device in use by another program fails at once.
        const int opened = OpenCapture(&m_pcm, m_device);
        if (opened < 0) {
            m_pcm = nullptr;
            // With a non-blocking open, a device in use can answer either of these errors, so both
            // are reported as busy.
            return opened == -EBUSY || opened == -EAGAIN ? HRESULT_FROM_WIN32(ERROR_BUSY) : AlsaError(opened);
        }
        const WAVEFORMATEX& wave = Wave();
        // The 1 lets ALSA resample when the card lacks the exact rate. The last argument is the
        // wanted latency in microseconds: half a second, or about ten blocks, which is the slack a
        // late Take has before an overrun.
        int error = snd_pcm_set_params(m_pcm, wave.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                       SND_PCM_ACCESS_RW_INTERLEAVED, wave.nChannels, wave.nSamplesPerSec, 1,
                                       500000);
        if (error >= 0)
            error = snd_pcm_prepare(m_pcm);
        if (error < 0) {
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
            return AlsaError(error);
        }
        return S_OK;
    }
    HRESULT OnThreadDestroy() override
    {
        if (m_pcm) {
            // Drop stops at once and discards pending frames; nobody is left to read them.
            snd_pcm_drop(m_pcm);
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
        }
        return S_OK;
    }
    void OnRunStart() override
    {
        if (m_pcm) {
            // Throws away sound captured before the run, so that the first sample is not stale.
            // Dropping leaves the PCM stopped, and it must be prepared again before it can start.
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
            snd_pcm_start(m_pcm);
        }
    }
    // Fills at most one sample. S_OK means it holds data, S_FALSE that this call only waited or
    // recovered and left the sample without data, and a failure code that the device could not be
    // brought back. `taken` becomes the sample's start time.
    HRESULT Take(IMediaSample* sample, int64_t, REFERENCE_TIME taken) override
    {
        if (!m_pcm)
            return E_UNEXPECTED;
        const WAVEFORMATEX& wave = Wave();
        // In frames, not bytes, and rounded down: 2205 at 44100 Hz, 551 at 11025 Hz.
        const snd_pcm_uframes_t block = wave.nSamplesPerSec / 20;
        BYTE* bits = nullptr;
        if (FAILED(sample->GetPointer(&bits)) || sample->GetSize() < static_cast<long>(block * wave.nBlockAlign))
            return E_UNEXPECTED;
        // Asks how many frames are ready without blocking; a negative answer is an error code.
        snd_pcm_sframes_t available = snd_pcm_avail_update(m_pcm);
        if (available == -EPIPE) {
            // An overrun: what the card could not hold is lost.
            AddDropped(1);
            // The start has to be explicit: Take reads only once a whole block is available, so no
            // read would come to set a merely prepared device going.
            snd_pcm_prepare(m_pcm);
            snd_pcm_start(m_pcm);
            return S_FALSE;
        }
        if (available < 0) {
            // A suspended device is brought back; one that has gone ends
            // the stream with its error.
            const int recovered = snd_pcm_recover(m_pcm, static_cast<int>(available), 1);
            if (recovered < 0)
                return AlsaError(recovered);
            snd_pcm_start(m_pcm);
            return S_FALSE;
        }
        // Less than a block is left in the device to grow, and the next call looks again, so
        // samples are not cut into small pieces.
        if (available < static_cast<snd_pcm_sframes_t>(block)) {
            const int waited = snd_pcm_wait(m_pcm, kWaitMs);
            if (waited < 0 && snd_pcm_recover(m_pcm, waited, 1) < 0)
                return AlsaError(waited);
            return S_FALSE;
        }
        snd_pcm_sframes_t read = snd_pcm_readi(m_pcm, bits, block);
        if (read == -EAGAIN)
            return S_FALSE;
        if (read < 0) {
            const int recovered = snd_pcm_recover(m_pcm, static_cast<int>(read), 1);
            if (recovered < 0)
                return AlsaError(recovered);
            return S_FALSE;
        }
        // Length and duration follow the frames actually read, since a non-blocking read may
        // return fewer than asked for.
        sample->SetActualDataLength(static_cast<long>(read) * wave.nBlockAlign);
        // Widened to 64 bits before multiplying: 2205 frames * 10000000 would overflow 32 bits.
        // Divided by 44100 it gives 500000, or 50 ms.
        REFERENCE_TIME stop = taken + static_cast<REFERENCE_TIME>(read) * 10000000 / wave.nSamplesPerSec;
        sample->SetTime(&taken, &stop);
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    // Relies on m_format holding a full WAVEFORMATEX, as the constructor's type does and Accepts
    // demands.
    const WAVEFORMATEX& Wave() const { return *reinterpret_cast<const WAVEFORMATEX*>(m_format.Format()); }

    std::string m_device;
    Ranges m_ranges;
    snd_pcm_t* m_pcm = nullptr;
};

class AlsaFilter final : public AudioCaptureFilter {
public:

    AlsaFilter(const std::string& device, const Ranges& ranges)
        : AudioCaptureFilter(NAME("ALSA audio capture"), CLSID_AlsaCapture)
    {
        HRESULT hr = S_OK;
        // No pointer is kept here; the stream is tied to the filter through the `this` passed to
        // its constructor.
        new AlsaStream(this, &hr, device, ranges);
    }
};

} // namespace

std::vector<AlsaDevice> ListAlsaCaptureDevices()
{
    // The capture devices of the sound cards there are, opened through
    // ALSA's plug layer (which converts formats and rates); "default"
    // first when there is any.
    std::vector<AlsaDevice> devices;
    // ALSA's iteration starts from -1 and puts -1 back after the last card; the device loop below
    // works the same way.
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) {
        const std::string hw = "hw:" + std::to_string(card);
        snd_ctl_t* control = nullptr;
        // A card whose control cannot be opened is left out, and the others are still listed.
        if (snd_ctl_open(&control, hw.c_str(), SND_CTL_NONBLOCK) < 0)
            continue;
        char* cardName = nullptr;
        snd_card_get_name(card, &cardName);
        // The name is copied before it is freed, as ALSA allocates it for the caller. Without one,
        // the label is the "hw:0" style identifier.
        const std::string label = cardName ? cardName : hw;
        free(cardName);
        snd_pcm_info_t* info = nullptr;
        snd_pcm_info_malloc(&info);
        int device = -1;
        while (info && snd_ctl_pcm_next_device(control, &device) >= 0 && device >= 0) {
            snd_pcm_info_set_device(info, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(control, info) < 0)
                continue; // no capture on this device
            const char* name = snd_pcm_info_get_name(info);
            // Device 0 of card 1 becomes "plughw:1,0", labelled with the card's name and, if there
            // is one, ": " and the device's name.
            devices.push_back(AlsaDevice{"plughw:" + std::to_string(card) + "," + std::to_string(device),
                                         label + (name && *name ? std::string(": ") + name : std::string())});
        }
        snd_pcm_info_free(info);
        snd_ctl_close(control);
    }
    if (!devices.empty())
        devices.insert(devices.begin(), AlsaDevice{"default", "Default sound input"});
    return devices;
}

// Zero and positive values both clear the fault, since OpenCapture acts only on negative ones.
void SetAlsaOpenFault(int error) { g_openFault = error < 0 ? error : 0; }

HRESULT CreateAlsaCapture(const std::string& device, REFIID riid, void** object)
{
    // A device another program holds is still there: the filter takes the
    // usual ranges and says so when the graph pauses.
    Ranges ranges;
    // This opening is only a probe and is closed again; the stream opens the device anew in
    // OnThreadCreate. An error other than busy means no filter is made.
    const int queried = QueryRanges(device, ranges);
    if (queried < 0 && queried != -EBUSY && queried != -EAGAIN)
        return VFW_E_DEVICE_GONE;
    return CreateSystemObject<AlsaFilter>(riid, object, device, ranges);
}

} // namespace dshow::capture
