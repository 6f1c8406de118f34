/*
 * Turns each uncompressed input frame into one encoded output sample. StartStreaming asks the
 * derived class for its target, opens the encoder and allocates the one picture that Transform
 * refills for each frame; StopStreaming releases both and the scaler, after which Transform
 * answers VFW_E_WRONG_STATE. Each of the three holds m_codecLock throughout, so a stop cannot free
 * the encoder in the middle of a frame.
 */
#include "Platform/DShow/Filters/Writing/VideoEncoder.h"

#include "Platform/Av/Av.h"
#include "Platform/Av/DecodedPictures.h"
#include "Platform/DShow/Filters/Writing/DibPicture.h"
#include "Platform/DShow/Filters/Writing/Writing.h"

namespace dshow {

HRESULT VideoEncoder::CheckInputType(const CMediaType* in)
{
    return IsDibVideo(*in) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoEncoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return SetBuffers(allocator, request, 2, OutputBytes());
}

HRESULT VideoEncoder::StartStreaming()
{
    std::lock_guard<std::mutex> guard(m_codecLock);
    const Target target = EncodeTarget();
    m_encoder.reset();
    const int error = av::OpenEncoder(target.codec, m_encoder, [&](AVCodecContext& c) {
        c.width = target.width;
        c.height = target.height;
        c.pix_fmt = target.format;
        c.time_base = target.timeBase;
        if (target.setup)
            target.setup(c);
    });
    if (error < 0)
        return E_FAIL;
    m_picture = av::AllocatePicture(target.format, target.width, target.height);
    return m_picture ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoEncoder::StopStreaming()
{
    std::lock_guard<std::mutex> guard(m_codecLock);
    m_encoder.reset();
    m_picture.reset();
    m_scaler.reset();
    return S_OK;
}

HRESULT VideoEncoder::Transform(IMediaSample* in, IMediaSample* out)
{
    std::lock_guard<std::mutex> guard(m_codecLock);
    if (!m_encoder || !m_picture)
        return VFW_E_WRONG_STATE;
    DibPicture source;
    if (!DescribeSample(in, m_pInput->CurrentMediaType(), source))
        return E_INVALIDARG;
    AVFrame* picture = m_picture.get();
    // The encoder may still hold a reference to the previous frame's pixels, so the picture gets a
    // buffer of its own before they are overwritten.
    if (av_frame_make_writable(picture) < 0)
        return E_FAIL;
    // A picture as a decoder made it is encoded from the decoder's YUV; any
    // other is converted.
    const av::RgbRows rows{source.planes[0], source.strides[0], source.width, source.height, source.format};
    if (!av::ConvertFromDecoded(rows, picture) &&
        (!av::CacheScaler(m_scaler, source.width, source.height, source.format, picture->width, picture->height,
                          static_cast<AVPixelFormat>(picture->format), SWS_BILINEAR) ||
         !av::ScalePlanes(m_scaler.get(), source.planes, source.strides, picture->data, picture->linesize,
                          {source.spare, av::kScaleSlack})))
        return E_FAIL;
    BYTE* target = nullptr;
    out->GetPointer(&target);
    const LONG capacity = out->GetSize();
    LONG written = 0;
    // Stamps count the frames this encoder has taken, in units of the target's time base, and so
    // start over with each StartStreaming.
    m_picture->pts = m_encoder->frame_number;
    const int error = av::Encode(m_encoder.get(), m_picture.get(), [&](AVPacket* packet) {
        if (packet->size > capacity)
            return AVERROR(ENOSPC);
        std::copy(packet->data, packet->data + packet->size, target);
        written = packet->size;
        return 0;
    });
    // No packet is a failure too: a codec that holds frames back before its first output cannot be
    // used here.
    if (error < 0 || written == 0)
        return E_FAIL;
    out->SetActualDataLength(written);
    out->SetSyncPoint(TRUE);
    return S_OK;
}

} // namespace dshow
