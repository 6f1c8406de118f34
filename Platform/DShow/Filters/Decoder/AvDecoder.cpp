/*
 * Decodes one compressed audio or video stream with libavcodec and sends it on as 16-bit PCM or as
 * RGB or UYVY pictures. Connecting the input turns its media type into codec parameters; the
 * output types are built from these, and StartStreaming opens the decoder with them. Receive makes
 * a packet of each sample, then DeliverFrames empties the decoder, passing pictures through
 * libswscale and sound through libswresample into the output's buffers. OutputSize is the one
 * place where picture size, quarter turns and DV resolution meet, so the types offered and the
 * types accepted agree. A flush resets the open decoder, while StopStreaming discards it.
 */
#include "Platform/DShow/Filters/Decoder/AvDecoder.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Av/DecodedPictures.h"
#include "Platform/DShow/Filters/Av/AvMediaTypes.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/DShow/Filters/SystemFilters.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace dshow {
namespace {

// The size asked for each sound buffer; DeliverSound splits anything longer. It holds 65536 stereo
// frames of 16 bits, about 1.37 seconds at 48000 Hz.
constexpr long kAudioBufferBytes = 256 * 1024;

// For a bottomUp layout a positive biHeight means that the last row is stored first. For the
// others the sign of the height changes nothing.
struct VideoOutput {
    const GUID* subtype;
    AVPixelFormat pixels;
    WORD bits;
    DWORD compression;
    bool bottomUp;
};

// GetMediaType offers these by position, so their order is the order of preference shown
// downstream.
const VideoOutput kVideoOutputs[] = {
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, 0, true},
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32, 0, true},
    {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16, 0x59565955, false},
};

const VideoOutput* OutputFor(const GUID& subtype)
{
    for (const VideoOutput& output : kVideoOutputs)
        if (*output.subtype == subtype)
            return &output;
    return nullptr;
}

// Threads: Receive and EndOfStream run on the upstream streaming thread
// under the transform's receive lock (m_csReceive), StartStreaming and
// StopStreaming on the application's thread as the state changes, under the
// filter lock (m_csFilter) and then the receive lock; EndFlush comes under
// the filter lock and takes the receive lock after it to reset the decoder.
// m_csReceive guards the decoder, its frame and packet, the scaler, the
// resampler and the running times; m_csFilter guards m_resolution and the
// input's codec parameters (m_parameters, set as the input connects).
class AvDecoder final : public CTransformFilter, public IIPDVDec {
public:
    // The kind is kept by reference and must outlive the filter.
    explicit AvDecoder(const DecoderKind& kind) : CTransformFilter(NAME("Decoder"), nullptr, *kind.clsid), m_kind(kind)
    {
    }
    ~AvDecoder() override { avcodec_parameters_free(&m_parameters); }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IIPDVDec && m_kind.dv)
            return GetInterface(static_cast<IIPDVDec*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(riid, object);
    }

    // IIPDVDec: takes effect at the next connection of the output.
    HRESULT STDMETHODCALLTYPE get_IPDisplay(int* display) override
    {
        CheckPointer(display, E_POINTER);
        *display = m_resolution;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IPDisplay(int display) override
    {
        // A range test is enough because the four DVRESOLUTION constants are consecutive, from
        // FULL through HALF and QUARTER to DC.
        if (display < DVRESOLUTION_FULL || display > DVRESOLUTION_DC)
            return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        m_resolution = display;
        return S_OK;
    }

    // A type must pass two tests: it is on the kind's list, and it maps to a codec for which
    // libavcodec has a decoder. The parameters filled here are temporary, so merely proposing a
    // type leaves m_parameters of the current connection alone.
    HRESULT CheckInputType(const CMediaType* in) override
    {
        bool listed = false;
        for (UINT i = 0; i < m_kind.inputTypeCount; ++i) {
            const REGPINTYPES& type = m_kind.inputTypes[i];
            // A listed minor type of GUID_NULL stands for every subtype of its major type.
            listed = listed || (*type.clsMajorType == *in->Type() &&
                                (*type.clsMinorType == GUID_NULL || *type.clsMinorType == *in->Subtype()));
        }
        if (!listed)
            return VFW_E_TYPE_NOT_ACCEPTED;
        AVCodecParameters* parameters = avcodec_parameters_alloc();
        if (!parameters)
            return E_OUTOFMEMORY;
        bool known = CodecForMediaType(*in, *parameters) && avcodec_find_decoder(parameters->codec_id);
        avcodec_parameters_free(&parameters);
        return known ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // The pin that delivers the stream says how its pictures stand.
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) override
    {
        if (direction != PINDIR_INPUT)
            return S_OK;
        int turns = 0;
        IKLPictureTurn* turn = nullptr;
        // A pin without this interface leaves turns at 0, so its pictures are taken as upright.
        if (receivePin != nullptr &&
            SUCCEEDED(receivePin->QueryInterface(IID_IKLPictureTurn, reinterpret_cast<void**>(&turn)))) {
            turn->GetQuarterTurns(&turns);
            turn->Release();
        }
        // Values outside 0 to 3 count as no turn; OutputSize and DeliverTurnedPicture depend on
        // this range.
        m_quarterTurns = turns >= 0 && turns < 4 ? turns : 0;
        return S_OK;
    }

    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override
    {
        if (direction != PINDIR_INPUT)
            return S_OK;
        // Frees what an earlier connection left and sets the pointer to null, so a failed
        // allocation below leaves no stale parameters behind.
        avcodec_parameters_free(&m_parameters);
        m_parameters = avcodec_parameters_alloc();
        if (!m_parameters)
            return E_OUTOFMEMORY;
        if (!CodecForMediaType(*type, *m_parameters))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Used for the frame rate of the offered types and as the length of pictures that carry no
        // duration.
        m_frameDuration = FrameDurationOf(*type);
        return S_OK;
    }

    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (!m_pInput->IsConnected() || !m_parameters)
            return VFW_E_NOT_CONNECTED;
        if (position < 0)
            return E_INVALIDARG;
        if (m_parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (position > 0)
                return VFW_S_NO_MORE_ITEMS;
            // Sound has one offer: the stream's own rate with at most two channels. A six-channel
            // stream is offered as stereo, and the resampler in DeliverSound mixes it down.
            MakePcmType(*type, m_parameters->sample_rate, std::min(m_parameters->ch_layout.nb_channels, 2), 16);
            return S_OK;
        }
        if (position >= static_cast<int>(std::size(kVideoOutputs)))
            return VFW_S_NO_MORE_ITEMS;
        const VideoOutput& output = kVideoOutputs[position];
        int width = 0, height = 0;
        // This is the size after turning and DV reduction, not the coded size.
        OutputSize(width, height);
        type->InitMediaType();
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!info)
            return E_OUTOFMEMORY;
        std::memset(info, 0, sizeof *info);
        info->AvgTimePerFrame = m_frameDuration;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = width;
        // The positive height makes the RGB offers bottom-up; CheckTransform also accepts the
        // negative one.
        info->bmiHeader.biHeight = height;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = output.bits;
        info->bmiHeader.biCompression = output.compression;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(Stride(output, width) * height);
        info->rcSource = {0, 0, width, height};
        info->rcTarget = info->rcSource;
        type->SetType(&MEDIATYPE_Video);
        type->SetSubtype(output.subtype);
        type->SetFormatType(&FORMAT_VideoInfo);
        type->SetSampleSize(info->bmiHeader.biSizeImage);
        type->SetTemporalCompression(FALSE);
        return S_OK;
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        HRESULT hr = CheckInputType(in);
        if (FAILED(hr))
            return hr;
        // An input counts as sound by its major type or by the ASF audio subtype, whatever major
        // type that comes with.
        if (*in->Type() == MEDIATYPE_Audio || *in->Subtype() == MEDIASUBTYPE_AsfAudioStream) {
            if (*out->Type() != MEDIATYPE_Audio || *out->Subtype() != MEDIASUBTYPE_PCM ||
                *out->FormatType() != FORMAT_WaveFormatEx || out->FormatLength() < sizeof(WAVEFORMAT))
                return VFW_E_TYPE_NOT_ACCEPTED;
            const auto* format = reinterpret_cast<const WAVEFORMATEX*>(out->Format());
            // The sample rate is not compared with the input's, because DeliverSound resamples to
            // the rate the output type names.
            return format->wFormatTag == WAVE_FORMAT_PCM && format->wBitsPerSample == 16 &&
                           (format->nChannels == 1 || format->nChannels == 2)
                       ? S_OK
                       : VFW_E_TYPE_NOT_ACCEPTED;
        }
        const VideoOutput* output = OutputFor(*out->Subtype());
        const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(*out);
        if (*out->Type() != MEDIATYPE_Video || !output || !bitmap || bitmap->biBitCount != output->bits)
            return VFW_E_TYPE_NOT_ACCEPTED;
        int width = 0, height = 0;
        OutputSize(width, height);
        // The size must match exactly, but the sign of the height is free: ScaleIntoSample picks
        // the row order from it.
        return bitmap->biWidth == width && std::abs(bitmap->biHeight) == height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        const CMediaType& type = m_pOutput->CurrentMediaType();
        long size = type.GetSampleSize() > 0 ? static_cast<long>(type.GetSampleSize()) : kAudioBufferBytes;
        // Sound gets a fixed size whatever the type's sample size says, since DeliverSound cuts
        // its data to the buffer it is given.
        if (*type.Type() == MEDIATYPE_Audio)
            size = kAudioBufferBytes;
        else
            size += static_cast<long>(av::kScaleSlack); // pictures scaled in place, here and downstream
        return SetBuffers(allocator, request, *type.Type() == MEDIATYPE_Audio ? 4 : 2, size);
    }

    HRESULT StartStreaming() override
    {
        if (!m_parameters)
            return VFW_E_NOT_CONNECTED;
        if (OpenDecoder(m_parameters) < 0)
            return VFW_E_NO_DECOMPRESSOR;
        // Only Motion-JPEG starts with this false, so its first packet after each start is
        // examined and other codecs skip the step.
        m_imagesChecked = m_parameters->codec_id != AV_CODEC_ID_MJPEG;
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_frame || !m_packet)
            return E_OUTOFMEMORY;
        m_nextAudioTime = 0;
        // Lets the first picture keep its own time, whatever time the last run ended with.
        m_anyVideo = false;
        return S_OK;
    }
    HRESULT StopStreaming() override
    {
        m_remembered.Retire();
        // With the decoder gone, a late Receive answers VFW_E_WRONG_STATE and EndOfStream skips
        // the draining.
        m_decoder.reset();
        m_scaler.reset();
        m_turnedScaler.reset();
        m_resampler.reset();
        return S_OK;
    }

    // Replaces the base class's Receive, which expects one output for each input: here a packet
    // may yield no frame, one or several. DeliverFrames therefore fetches the output buffers
    // itself, once it knows what came out.
    HRESULT Receive(IMediaSample* sample) override
    {
        if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA)
            return S_OK;
        if (!m_decoder)
            return VFW_E_WRONG_STATE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        LONG length = sample->GetActualDataLength();
        // An empty sample must not reach the decoder: to libavcodec a packet without data is the
        // signal to drain.
        if (length <= 0)
            return S_OK;
        // libavcodec reads a little past the data: a buffer with room for
        // that is decoded in place (the room past the data is the input
        // allocator's, so it may be cleared), a full one from a copy.
        if (sample->GetSize() - length >= AV_INPUT_BUFFER_PADDING_SIZE) {
            std::memset(data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            m_packet->data = data;
        } else {
            // The vector is kept between samples, so its memory is reused once it has grown to the
            // largest one.
            m_input.resize(static_cast<size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE);
            std::memcpy(m_input.data(), data, static_cast<size_t>(length));
            std::memset(m_input.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            m_packet->data = m_input.data();
        }
        m_packet->size = length;
        // This comes before the first packet is sent, so swapping the decoder loses no data
        // already given to it.
        if (!m_imagesChecked) {
            m_imagesChecked = true;
            DecodeImagesAtTheirSize({m_packet->data, static_cast<size_t>(length)});
        }
        REFERENCE_TIME start = 0, stop = 0;
        HRESULT timed = sample->GetTime(&start, &stop);
        // Sample times go in unscaled, since OpenDecoder sets the packet time base to the same 100
        // ns units.
        m_packet->pts = SUCCEEDED(timed) ? start : AV_NOPTS_VALUE;
        m_packet->dts = AV_NOPTS_VALUE;
        // VFW_S_NO_STOP_TIME is a success code, but the stop time then means nothing. The duration
        // stays 0, which makes DeliverPicture fall back on m_frameDuration.
        m_packet->duration = SUCCEEDED(timed) && timed != VFW_S_NO_STOP_TIME ? stop - start : 0;
        m_packet->flags = sample->IsSyncPoint() == S_OK ? AV_PKT_FLAG_KEY : 0;
        // A timed sample sets the running sound clock again, so decoded sound without a time of
        // its own follows the newest known time.
        if (SUCCEEDED(timed) && m_parameters->codec_type == AVMEDIA_TYPE_AUDIO)
            m_nextAudioTime = start;
        int error = avcodec_send_packet(m_decoder.get(), m_packet.get());
        // The packet must not go on pointing at the sample's memory, which returns to its
        // allocator after this call. The data has no reference count, so libavcodec made its own
        // copy if it kept the packet.
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (error < 0 && error != AVERROR(EAGAIN))
            return S_OK; // a damaged frame is skipped
        return DeliverFrames();
    }

    HRESULT EndOfStream() override
    {
        if (m_decoder) {
            // A null packet tells the decoder that no more input comes, so it gives up the frames
            // it was holding back for reordering.
            avcodec_send_packet(m_decoder.get(), nullptr);
            DeliverFrames();
            // A drained decoder takes no further packets until it is flushed. The end of stream is
            // passed on only after this, so it arrives behind the last frames.
            avcodec_flush_buffers(m_decoder.get());
        }
        return CTransformFilter::EndOfStream();
    }

    HRESULT EndFlush() override
    {
        {
            // The inner block lets go of the receive lock before the base class is called.
            CAutoLock lock(&m_csReceive);
            if (m_decoder)
                avcodec_flush_buffers(m_decoder.get());
            // Times may start lower after a flush. If the last picture stood at 50000000 and the
            // next at 0, the test in DeliverPicture would refuse the 0 and carry on from the old
            // position.
            m_anyVideo = false;
        }
        return CTransformFilter::EndFlush();
    }

private:
    // Rows are padded to a multiple of four bytes: 90 pixels of RGB24 take 270 bytes and get a
    // stride of 272.
    static int Stride(const VideoOutput& output, int width) { return ((width * output.bits / 8) + 3) & ~3; }

    int OpenDecoder(const AVCodecParameters* parameters)
    {
        return av::OpenDecoder(parameters, m_decoder, [](AVCodecContext& context) {
            // Declares packet times to be in 100 ns units, so frame times and durations can be
            // used as REFERENCE_TIME without conversion.
            context.pkt_timebase = {1, UNITS};
            context.err_recognition = 0;
        });
    }

    // A Motion-JPEG decoder takes an image well under the stream's height
    // for one field of an interlaced picture, whose other field is the
    // packet's next image. A stream whose header claims a larger picture
    // than its packets' single images (a header that lies) would then show
    // every other row empty: the decoder is opened again with the images'
    // own size, and their pictures are scaled to the stream's like any
    // other.
    void DecodeImagesAtTheirSize(std::span<const uint8_t> packet)
    {
        const av::JpegImages images = av::ScanJpegImages(packet);
        // Only a single image below three quarters of the stream's height leads to a reopening.
        // With a stream height of 576 the limit is 1728: an image of 288 rows gives 1152 and goes
        // on, one of 480 gives 1920 and is left alone. Two images in the packet are taken as real
        // fields.
        if (images.count != 1 || images.width <= 0 || images.height <= 0 ||
            images.height * 4 >= m_parameters->height * 3)
            return;
        AVCodecParameters* own = avcodec_parameters_alloc();
        // The copy keeps the other parameters, and m_parameters stays as it was because the agreed
        // output size derives from it.
        if (own == nullptr || avcodec_parameters_copy(own, m_parameters) < 0) {
            avcodec_parameters_free(&own);
            return;
        }
        own->width = images.width;
        own->height = images.height;
        // The working decoder is set aside and put back if the new one fails to open, so the
        // stream still plays.
        av::CodecPtr kept = std::move(m_decoder);
        if (OpenDecoder(own) < 0)
            m_decoder = std::move(kept);
        avcodec_parameters_free(&own);
    }

    // Gives 0 by 0 before an input type is set. The sides are swapped for an odd number of quarter
    // turns first, and only then reduced for DV.
    void OutputSize(int& width, int& height) const
    {
        width = m_parameters ? m_parameters->width : 0;
        height = m_parameters ? m_parameters->height : 0;
        if (m_quarterTurns % 2 != 0)
            std::swap(width, height);
        if (!m_kind.dv)
            return;
        switch (m_resolution) {
        // A 720 by 576 picture becomes 360 by 288 here and 180 by 144 at QUARTER.
        case DVRESOLUTION_HALF:
            width /= 2;
            height /= 2;
            break;
        case DVRESOLUTION_QUARTER:
            width /= 4;
            height /= 4;
            break;
        case DVRESOLUTION_DC:
            // The height read here is still the full one: 576 rows give 88 by 72, and 480 rows
            // give 88 by 60.
            height = height > 480 ? 72 : 60;
            width = 88;
            break;
        default:
            break;
        }
    }

    // Drains the decoder until it wants more input or has reached its end. Other decoding errors
    // end the loop with S_OK too, so one bad frame does not stop the stream.
    HRESULT DeliverFrames()
    {
        while (true) {
            int error = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
                return S_OK;
            if (error < 0)
                return S_OK;
            // Only pictures have a width; it is 0 in a sound frame.
            HRESULT hr = m_frame->width > 0 ? DeliverPicture() : DeliverSound();
            av_frame_unref(m_frame.get());
            // Anything but S_OK ends the loop, S_FALSE included, and goes back through Receive so
            // that upstream learns that downstream takes no more.
            if (hr != S_OK)
                return hr;
        }
    }

    HRESULT DeliverPicture()
    {
        const CMediaType& type = m_pOutput->CurrentMediaType();
        const VideoOutput* output = OutputFor(*type.Subtype());
        const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(type);
        if (!output || !bitmap)
            return E_UNEXPECTED;
        // An example: a picture at 800000 lasting 400000 sets the next time to 1200000. If the
        // following frame has no time, or 800000 again, it starts at 1200000.
        int64_t pts = m_frame->best_effort_timestamp;
        // A frame without a time of its own, or repeating the last one,
        // follows the frame before.
        REFERENCE_TIME start = pts != AV_NOPTS_VALUE && (!m_anyVideo || pts > m_lastVideoTime) ? pts : m_nextVideoTime;
        m_anyVideo = true;
        m_lastVideoTime = start;
        REFERENCE_TIME duration = m_frame->pkt_duration > 0 ? m_frame->pkt_duration : m_frameDuration;
        // At least one unit long, so that stop is later than start even when no duration is known.
        REFERENCE_TIME stop = start + std::max<REFERENCE_TIME>(duration, 1);
        m_nextVideoTime = stop;
        // Tested only after the running times are updated, so skipped pictures still move the
        // clock. One that starts before 0 but ends after it is delivered.
        if (stop <= 0)
            return S_OK; // before the segment start
        int width = bitmap->biWidth;
        int height = std::abs(bitmap->biHeight);
        const AVFrame* picture = m_widened.Of(m_frame.get());
        if (m_quarterTurns != 0)
            return DeliverTurnedPicture(*output, *bitmap, *picture, start, stop);
        // The source size is the frame's own, which may differ from the output's, as with reduced
        // DV or reopened Motion-JPEG; hence bilinear scaling.
        if (!av::CacheScaler(m_scaler, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                             width, height, output->pixels, SWS_BILINEAR))
            return E_FAIL;
        IMediaSample* out = nullptr;
        uint8_t* planes[4] = {};
        int strides[4] = {};
        HRESULT hr =
            ScaleIntoSample(m_scaler.get(), picture->data, picture->linesize, *output, *bitmap, out, planes, strides);
        if (hr != S_OK)
            return hr;
        // A YUV picture is remembered by its RGB, for an encoder that gets
        // the RGB back untouched to encode the YUV instead.
        const AVPixFmtDescriptor* decoded = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(m_frame->format));
        // Done once the RGB is written, but before DeliverSample, inside which a filter downstream
        // may already be working on the picture.
        if (decoded != nullptr && (decoded->flags & AV_PIX_FMT_FLAG_RGB) == 0)
            m_remembered.Remember(m_frame.get(), {planes[0], strides[0], width, height, output->pixels});
        return DeliverSample(out, Stride(*output, width) * height, start, stop);
    }

    // Scales the planes `from` into a new sample of the output's format:
    // the sample (`out`, for the caller to deliver or release) and the
    // planes and strides its picture lies at. S_OK, or what failed (the
    // sample then released).
    HRESULT ScaleIntoSample(SwsContext* scaler, const uint8_t* const from[4], const int fromStrides[4],
                            const VideoOutput& output, const BITMAPINFOHEADER& bitmap, IMediaSample*& out,
                            uint8_t* planes[4], int strides[4])
    {
        const int width = bitmap.biWidth;
        const int height = std::abs(bitmap.biHeight);
        // Waits for a free buffer. Decommitting the allocator on stop ends the wait with a
        // failure.
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        out->GetPointer(&data);
        const int stride = Stride(output, width);
        // Passing this test also keeps the spare room computed below from going negative.
        if (out->GetSize() < stride * height) {
            out->Release();
            return E_FAIL;
        }
        planes[0] = data;
        strides[0] = stride;
        // For bottom-up output the first plane pointer is the last row in memory. At 720 by 576 in
        // RGB32 the stride is 2880, so writing starts at byte 1656000 and goes back 2880 a row.
        if (output.bottomUp && bitmap.biHeight > 0) {
            planes[0] = data + static_cast<ptrdiff_t>(stride) * (height - 1);
            strides[0] = -stride;
        }
        const auto spare = static_cast<std::size_t>(out->GetSize() - stride * height);
        // The first figure promises kScaleSlack bytes beyond the source picture, so a caller must
        // pass a source that has them. DeliverTurnedPicture grows m_turned for this reason.
        if (!av::ScalePlanes(scaler, from, fromStrides, planes, strides, {av::kScaleSlack, spare})) {
            out->Release();
            return E_FAIL;
        }
        return S_OK;
    }

    // Takes over the caller's reference: the sample is released whether or not the delivery
    // succeeds.
    HRESULT DeliverSample(IMediaSample* out, LONG length, REFERENCE_TIME start, REFERENCE_TIME stop)
    {
        out->SetActualDataLength(length);
        out->SetTime(&start, &stop);
        // A decoded picture depends on no other, so each one is a sync point.
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(FALSE);
        HRESULT hr = m_pOutput->Deliver(out);
        out->Release();
        return hr;
    }

    // A picture of a stream stored on its side: scaled to its stored shape
    // as 32-bit pixels, turned, then converted to the output's format. Its
    // RGB is not remembered for an encoder: the decoded YUV it would encode
    // instead stands the other way.
    HRESULT DeliverTurnedPicture(const VideoOutput& output, const BITMAPINFOHEADER& bitmap, const AVFrame& picture,
                                 REFERENCE_TIME start, REFERENCE_TIME stop)
    {
        const int width = bitmap.biWidth;
        const int height = std::abs(bitmap.biHeight);
        const bool odd = m_quarterTurns % 2 != 0;
        // The stored shape is the output's with its sides swapped for an odd turn. For an output
        // of 1080 by 1920 turned once, the picture is first scaled to 1920 by 1080.
        const int storedWidth = odd ? height : width;
        const int storedHeight = odd ? width : height;
        if (!av::CacheScaler(m_scaler, picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                             storedWidth, storedHeight, AV_PIX_FMT_BGR0, SWS_BILINEAR) ||
            !av::CacheScaler(m_turnedScaler, width, height, AV_PIX_FMT_BGR0, width, height, output.pixels,
                             SWS_BILINEAR))
            return E_FAIL;
        // Room past the last row for the scaler's whole blocks.
        const size_t pixels = static_cast<size_t>(width) * height;
        // The slack is given in bytes, while the vectors count 32-bit pixels.
        const size_t slack = av::kScaleSlack / sizeof(uint32_t);
        m_stored.resize(pixels + slack);
        uint8_t* storedPlanes[4] = {reinterpret_cast<uint8_t*>(m_stored.data()), nullptr, nullptr, nullptr};
        int storedStrides[4] = {storedWidth * 4, 0, 0, 0};
        if (!av::ScalePlanes(m_scaler.get(), picture.data, picture.linesize, storedPlanes, storedStrides,
                             {av::kScaleSlack, av::kScaleSlack}))
            return E_FAIL;
        // Cut back to the picture's pixels alone before turning. The vector keeps its capacity, so
        // growing it again for the next frame costs no allocation.
        m_stored.resize(pixels);
        av::TurnPixels(m_stored, storedWidth, storedHeight, m_quarterTurns, m_turned);
        // The second scaler reads past the picture as well, so the slack is added after the turn.
        // The pointers are taken only afterwards, because growing may move the data.
        m_turned.resize(pixels + slack);
        const uint8_t* turnedPlanes[4] = {reinterpret_cast<const uint8_t*>(m_turned.data()), nullptr, nullptr, nullptr};
        const int turnedStrides[4] = {width * 4, 0, 0, 0};
        IMediaSample* out = nullptr;
        uint8_t* planes[4] = {};
        int strides[4] = {};
        HRESULT hr =
            ScaleIntoSample(m_turnedScaler.get(), turnedPlanes, turnedStrides, output, bitmap, out, planes, strides);
        if (hr != S_OK)
            return hr;
        return DeliverSample(out, Stride(output, width) * height, start, stop);
    }

    HRESULT DeliverSound()
    {
        const auto* format = reinterpret_cast<const WAVEFORMATEX*>(m_pOutput->CurrentMediaType().Format());
        int channels = format->nChannels;
        int rate = static_cast<int>(format->nSamplesPerSec);
        // The resampler is made again when the decoder's sample format, rate or channel count
        // changes in mid-stream. The output side is not compared, as it comes from the connected
        // type.
        if (!m_resampler || m_resamplerFormat != m_frame->format || m_resamplerRate != m_frame->sample_rate ||
            m_resamplerChannels != m_frame->ch_layout.nb_channels) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels);
            SwrContext* made = nullptr;
            if (swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_S16, rate, &m_frame->ch_layout,
                                    static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(made) < 0) {
                swr_free(&made);
                return E_FAIL;
            }
            m_resampler.reset(made);
            m_resamplerFormat = m_frame->format;
            m_resamplerRate = m_frame->sample_rate;
            m_resamplerChannels = m_frame->ch_layout.nb_channels;
        }
        // An upper bound that includes samples the resampler still holds from earlier frames, so
        // the conversion below cannot overrun m_pcm.
        int capacity = swr_get_out_samples(m_resampler.get(), m_frame->nb_samples);
        if (capacity <= 0)
            return S_OK;
        m_pcm.resize(static_cast<size_t>(capacity) * channels * 2);
        // One plane is enough because the S16 output is interleaved.
        uint8_t* out[1] = {m_pcm.data()};
        // The result counts samples per channel, hence the factors for channels and two bytes
        // further down. The extended_data array also covers planar sound with more channels than
        // the frame's data array has room for.
        int samples = swr_convert(m_resampler.get(), out, capacity, const_cast<const uint8_t**>(m_frame->extended_data),
                                  m_frame->nb_samples);
        if (samples <= 0)
            return S_OK;
        int64_t pts = m_frame->best_effort_timestamp;
        REFERENCE_TIME start = pts != AV_NOPTS_VALUE ? pts : m_nextAudioTime;
        size_t bytes = static_cast<size_t>(samples) * channels * 2;
        size_t offset = 0;
        int blockAlign = channels * 2;
        while (offset < bytes) {
            IMediaSample* sample = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            // Rounded down to whole blocks, so no sample frame is split between two buffers.
            size_t room = static_cast<size_t>(sample->GetSize()) / blockAlign * blockAlign;
            size_t part = std::min(room, bytes - offset);
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            std::memcpy(data, m_pcm.data() + offset, part);
            sample->SetActualDataLength(static_cast<LONG>(part));
            // The length follows from the data: 4096 bytes of stereo are 1024 blocks, which at
            // 48000 Hz last 213333 units.
            REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(part / blockAlign) * UNITS / rate;
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(TRUE);
            // A part that ends before the segment start is not delivered, but its time still
            // counts for the parts after it.
            hr = stop > 0 ? m_pOutput->Deliver(sample) : S_OK;
            sample->Release();
            if (hr != S_OK)
                return hr;
            start = stop;
            offset += part;
        }
        // Sound that comes next without a time carries on from here.
        m_nextAudioTime = start;
        return S_OK;
    }

    const DecoderKind& m_kind;
    int m_resolution = DVRESOLUTION_FULL;
    // Owned by the filter; null until an input type is set. SetMediaType replaces it and the
    // destructor frees it.
    AVCodecParameters* m_parameters = nullptr;
    REFERENCE_TIME m_frameDuration = 0;
    // Exists only between StartStreaming and StopStreaming, and its presence is what Receive,
    // EndOfStream and EndFlush test.
    av::CodecPtr m_decoder;
    av::FramePtr m_frame;
    av::PacketPtr m_packet;
    av::ScalerPtr m_scaler;
    // A stream stored on its side: its quarter turns (set as the input
    // connects, under m_csFilter), and the scaler and pictures that turn it.
    int m_quarterTurns = 0;
    av::ScalerPtr m_turnedScaler;
    // This picture and the turned one are members so that their memory is reused from frame to
    // frame.
    std::vector<uint32_t> m_stored;
    std::vector<uint32_t> m_turned;
    av::WidenedChroma m_widened;
    av::DecodedMemory m_remembered;
    av::ResamplerPtr m_resampler;
    // These three describe the sound m_resampler was built for.
    int m_resamplerFormat = -1;
    int m_resamplerRate = 0;
    int m_resamplerChannels = 0;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_pcm;
    // The end of the last picture, where one without a usable time starts.
    REFERENCE_TIME m_nextVideoTime = 0;
    REFERENCE_TIME m_lastVideoTime = 0;
    bool m_anyVideo = false;
    // Whether the first packet's images were looked at (Motion-JPEG only).
    bool m_imagesChecked = true;
    REFERENCE_TIME m_nextAudioTime = 0;
};

} // namespace

// The caller's kind must stay alive as long as the object made here.
HRESULT CreateAvDecoder(const DecoderKind& kind, REFIID riid, void** object)
{
    return CreateSystemObject<AvDecoder>(riid, object, kind);
}

} // namespace dshow
