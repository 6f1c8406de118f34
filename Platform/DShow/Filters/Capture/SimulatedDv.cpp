// The simulated DV camcorder's capture side: one output pin of interleaved
// DV frames (the test picture encoded with libavcodec's DV encoder, a
// 48 kHz tone in the audio blocks) at 29.97 or 25 frames a second, and an
// input pin for DV sent to the camcorder, which counts what it receives.

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/DShow/Filters/Writing/DibPicture.h"
#include "Platform/DShow/Filters/Writing/DvFormat.h"

namespace dshow::capture {
namespace {

constexpr DWORD kAudioRate = 48000;

std::mutex& ReceivedLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
DvReceived& Received()
{
    static DvReceived* received = new DvReceived;
    return *received;
}

CMediaType YuyType(int width, int height)
{
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_YUY2);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(PictureSize(MEDIASUBTYPE_YUY2, width, height));
    return type;
}

class DvStream final : public CaptureStream {
public:
    DvStream(CaptureFilter* filter, HRESULT* result, bool pal)
        : CaptureStream(filter, result, u"DV A/V Out", PIN_CATEGORY_CAPTURE), m_pal(pal)
    {
        m_format = MakeInterleavedDvType(pal, kAudioRate);
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        return SetBuffers(allocator, request, 4, GetDvSystem(m_pal).frameBytes);
    }

protected:
    int CapabilityCount() const override { return 1; }
    int CapabilitySize() const override { return sizeof(VIDEO_STREAM_CONFIG_CAPS); }
    HRESULT Capability(int, CMediaType& type, BYTE* caps) const override
    {
        type = MakeInterleavedDvType(m_pal, kAudioRate);
        const DvSystem& system = GetDvSystem(m_pal);
        VIDEO_STREAM_CONFIG_CAPS c{};
        c.guid = FORMAT_DvInfo;
        c.VideoStandard = m_pal ? AnalogVideo_PAL_B : AnalogVideo_NTSC_M;
        c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = {720,
                                                                                                   system.height};
        c.CropGranularityX = c.CropGranularityY = c.OutputGranularityX = c.OutputGranularityY = 1;
        c.CropAlignX = c.CropAlignY = 1;
        c.MinFrameInterval = c.MaxFrameInterval = system.frameTime;
        c.MinBitsPerSecond = c.MaxBitsPerSecond = 25000000;
        std::memcpy(caps, &c, sizeof(c));
        return S_OK;
    }
    bool Accepts(const CMediaType& type) const override
    {
        return *type.Type() == MEDIATYPE_Interleaved && *type.Subtype() == MEDIASUBTYPE_dvsd &&
               *type.FormatType() == FORMAT_DvInfo;
    }
    REFERENCE_TIME Interval() const override { return GetDvSystem(m_pal).frameTime; }
    HRESULT OnThreadCreate() override
    {
        const DvSystem& system = GetDvSystem(m_pal);
        m_encoder.reset();
        int error = av::OpenEncoder(AV_CODEC_ID_DVVIDEO, m_encoder, [&](AVCodecContext& c) {
            c.width = 720;
            c.height = system.height;
            c.pix_fmt = m_pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
            c.time_base = AVRational{system.rateDenominator, system.rateNumerator};
        });
        if (error < 0)
            return E_FAIL;
        m_picture = av::AllocatePicture(m_encoder->pix_fmt, 720, system.height);
        m_source = YuyType(720, system.height);
        m_bits.assign(static_cast<size_t>(PictureSize(MEDIASUBTYPE_YUY2, 720, system.height)), 0);
        return m_picture ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT OnThreadDestroy() override
    {
        m_encoder.reset();
        m_picture.reset();
        m_scaler.reset();
        return S_OK;
    }
    void OnRunStart() override { m_audioSamples = 0; }
    HRESULT Take(IMediaSample* sample, int64_t index, REFERENCE_TIME taken) override
    {
        const DvSystem& system = GetDvSystem(m_pal);
        BYTE* target = nullptr;
        if (!m_encoder || FAILED(sample->GetPointer(&target)) || sample->GetSize() < system.frameBytes)
            return E_UNEXPECTED;
        PictureSettings picture;
        picture.input = PhysConn_Video_1394;
        DrawTestPicture(picture, index, MEDIASUBTYPE_YUY2, 720, system.height, m_bits.data());
        DibPicture source;
        if (!DescribeDib(m_bits.data(), static_cast<LONG>(m_bits.size()), m_source, source) ||
            av_frame_make_writable(m_picture.get()) < 0 ||
            !ScalePicture(m_scaler, source, DescribeFrame(m_picture.get())))
            return E_FAIL;
        m_picture->pts = index;
        LONG written = 0;
        int error = av::Encode(m_encoder.get(), m_picture.get(), [&](AVPacket* packet) {
            if (packet->size > system.frameBytes)
                return AVERROR(ENOSPC);
            std::memcpy(target, packet->data, static_cast<size_t>(packet->size));
            written = packet->size;
            return 0;
        });
        if (error < 0 || written != system.frameBytes)
            return E_FAIL;
        int count = DvAudioSamplesFor(m_pal, kAudioRate, index);
        std::vector<int16_t> samples(static_cast<size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            double t = static_cast<double>(m_audioSamples + i) / kAudioRate;
            auto value = static_cast<int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * 1000 * t)));
            samples[2 * i] = samples[2 * i + 1] = value;
        }
        m_audioSamples += count;
        PackDvAudio(target, m_pal, kAudioRate, samples.data(), count);
        sample->SetActualDataLength(written);
        REFERENCE_TIME stop = taken + system.frameTime;
        sample->SetTime(&taken, &stop);
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    bool m_pal;
    av::CodecPtr m_encoder;
    av::FramePtr m_picture;
    av::ScalerPtr m_scaler;
    CMediaType m_source;
    std::vector<BYTE> m_bits;
    int64_t m_audioSamples = 0;
};

// What is sent to the camcorder: interleaved DV, counted.
class DvInputPin final : public CBaseInputPin {
public:
    DvInputPin(CaptureFilter* filter, CCritSec* lock, HRESULT* result)
        : CBaseInputPin(NAME("DV input"), filter, lock, result, u"DV A/V In")
    {
    }
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type && *type->Type() == MEDIATYPE_Interleaved && *type->Subtype() == MEDIASUBTYPE_dvsd
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = MakeInterleavedDvType(false, kAudioRate);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override
    {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        BYTE* bits = nullptr;
        sample->GetPointer(&bits);
        const LONG length = sample->GetActualDataLength();
        std::lock_guard<std::mutex> guard(ReceivedLock());
        DvReceived& received = Received();
        ++received.frames;
        received.bytes += length;
        received.last.assign(bits, bits + (bits ? length : 0));
        if (received.frames == 1)
            received.first = received.last;
        return S_OK;
    }
    // The tape has all that was sent: the graph is told, as a renderer's
    // end is.
    HRESULT STDMETHODCALLTYPE EndOfStream() override
    {
        HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        return static_cast<CaptureFilter*>(m_pFilter)->Notify(EC_COMPLETE, S_OK,
                                                               reinterpret_cast<LONG_PTR>(m_pFilter));
    }
};

// The camcorder's settings (its audio mode, ...) are kept as they come.
class DvCamcorder final : public CaptureFilter, public IKsPropertySet {
public:
    explicit DvCamcorder(bool pal) : CaptureFilter(NAME("Simulated DV camcorder"), CLSID_SimulatedDvCamcorder)
    {
        HRESULT hr = S_OK;
        new DvStream(this, &hr, pal);
        AddConnector(new DvInputPin(this, pStateLock(), &hr));
    }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IKsPropertySet)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        return CaptureFilter::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                  DWORD dataLength) override
    {
        if ((instanceLength && !instance) || (dataLength && !data))
            return E_POINTER;
        const auto* instanceBytes = static_cast<const BYTE*>(instance);
        const auto* dataBytes = static_cast<const BYTE*>(data);
        std::lock_guard<std::mutex> guard(ReceivedLock());
        Received().properties.push_back(DvPropertySent{set, id, {instanceBytes, instanceBytes + instanceLength},
                                                       {dataBytes, dataBytes + dataLength}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD, DWORD*) override
    {
        return E_PROP_SET_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID, DWORD, DWORD* support) override
    {
        CheckPointer(support, E_POINTER);
        *support = KSPROPERTY_SUPPORT_SET;
        return S_OK;
    }
};

} // namespace

HRESULT CreateSimulatedDvCamcorder(REFIID riid, void** object, bool pal)
{
    return CreateSystemObject<DvCamcorder>(riid, object, pal);
}

DvReceived SimulatedDvReceived()
{
    std::lock_guard<std::mutex> guard(ReceivedLock());
    return Received();
}

void ResetSimulatedDvReceived()
{
    std::lock_guard<std::mutex> guard(ReceivedLock());
    Received() = DvReceived{};
}

} // namespace dshow::capture
