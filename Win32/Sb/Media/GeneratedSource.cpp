/*
 * Supplies frames of one solid colour, with an optional sound block, without reading a media file.
 * The constructor fixes size, frame time and length, and allocates a picture and a sound block
 * whose success decides what the source reports having. Both frame getters go through MakeFrame,
 * which builds a new picture for each call, and then move the shared position on by one frame.
 * Effects are drawn in GetFrame but not in GetNativeFrame.
 */
#include "Win32/Sb/Media/GeneratedSource.h"

#include <new>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

namespace {

// 22050 samples a second of one 8-bit channel make 1 byte per sample block and 22050 bytes a
// second.
constexpr WAVEFORMATEX kDefaultFormat = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};

CMediaTime FromMicroseconds(double microseconds)
{
    return CMediaTime(0, 0, 0, microseconds, CMediaTime::kMicroseconds);
}

} // namespace

CGeneratedSource::CGeneratedSource(COLORREF fillColor, INT width, INT height, DWORD frameTime, INT frameCount,
                                   const WAVEFORMATEX* format, INT withAudio)
    : m_nFillColor(fillColor), m_AudioFormat(kDefaultFormat), m_NativeFormat(kDefaultFormat)
{
    m_nSourceWidth = width;
    m_nSourceHeight = height;
    m_nOutWidth = width;
    m_nOutHeight = height;
    m_tSourceFrame = FromMicroseconds(frameTime);
    m_tFrame = m_tSourceFrame;
    Seek(CMediaTime());
    // Copies the position, so the seek to zero has to come first.
    m_tStart = m_tPosition;
    // The out point is frame time times count: 40000 microseconds and 250 frames give 10 seconds.
    SetInOut(CMediaTime(), m_tSourceFrame * frameCount);

    m_pImage = new (std::nothrow) CIplImage(m_nOutWidth, m_nOutHeight, m_nFillColor);
    // An image object without pixels counts as a failure, so a non-null m_pImage means a usable
    // picture.
    if (m_pImage != nullptr && m_pImage->GetImage() == nullptr) {
        delete m_pImage;
        m_pImage = nullptr;
    }
    m_bHasVideo = m_pImage != nullptr;

    if (withAudio) {
        if (format != nullptr) {
            m_AudioFormat = *format;
            // The assignment copies the fixed structure but not extra bytes behind it, so the copy
            // must not claim to have some.
            m_AudioFormat.cbSize = 0;
        }
        m_pAudioBlock = new (std::nothrow) CWaveBuffer(m_tFrame, &m_AudioFormat);
        if (m_pAudioBlock != nullptr && (!m_pAudioBlock->m_bValid || m_pAudioBlock->m_pBlock == nullptr)) {
            delete m_pAudioBlock;
            m_pAudioBlock = nullptr;
        }
    }
    m_bHasAudio = m_pAudioBlock != nullptr;
}

CGeneratedSource::~CGeneratedSource()
{
    delete m_pImage;
    delete m_pAudioBlock;
}

// Returns null only when the frame itself cannot be allocated; a picture or sound block that fails
// is left null in the frame.
MediaFrame* CGeneratedSource::MakeFrame(INT wantVideo, const WAVEFORMATEX* format)
{
    auto* frame = new (std::nothrow) MediaFrame;
    if (frame == nullptr)
        return nullptr;
    if (wantVideo) {
        frame->m_pImage = new (std::nothrow) CIplImage(m_nOutWidth, m_nOutHeight, m_nFillColor);
        if (frame->m_pImage != nullptr && frame->m_pImage->GetImage() == nullptr) {
            delete frame->m_pImage;
            frame->m_pImage = nullptr;
        }
    }
    if (format != nullptr) {
        frame->m_pAudio = MakeSoundBlock(format);
        if (frame->m_pAudio != nullptr && !frame->m_pAudio->m_bValid) {
            delete frame->m_pAudio;
            frame->m_pAudio = nullptr;
        }
    }
    return frame;
}

MediaFrame* CGeneratedSource::GetFrame(INT* failed, INT wantVideo, INT wantAudio, WAVEFORMATEX* format)
{
    MediaFrame* frame = MakeFrame(wantVideo, wantAudio ? format : nullptr);
    if (frame != nullptr && frame->m_pImage != nullptr) {
        // The in point of a generated scene is always 0, so the position is
        // the time within the scene.
        CIplImage* drawn = m_Effects.RenderFrame(frame->m_pImage, frame->m_pAudio, m_tPosition, m_tFrame);
        // The effects may hand back the same image, which must then not be deleted; a different
        // one replaces it.
        if (drawn != nullptr && drawn != frame->m_pImage) {
            delete frame->m_pImage;
            frame->m_pImage = drawn;
        }
    }
    // Moves on only after drawing, so the effects see this frame's own time.
    m_tPosition += m_tFrame;
    if (failed != nullptr)
        *failed = 0;
    return frame;
}

MediaFrame* CGeneratedSource::GetNativeFrame(INT* failed, INT wantVideo, INT wantAudio)
{
    MediaFrame* frame = MakeFrame(wantVideo, wantAudio ? &m_AudioFormat : nullptr);
    Seek(m_tPosition + m_tFrame);
    if (failed != nullptr)
        *failed = 0;
    return frame;
}

INT CGeneratedSource::IsOpen()
{
    // Depends on the picture alone: a source whose sound block failed is still open.
    return m_pImage != nullptr;
}

INT CGeneratedSource::HasVideo()
{
    return m_bHasVideo;
}

INT CGeneratedSource::HasAudio()
{
    return m_bHasAudio;
}

INT CGeneratedSource::GetAudioFormat(WAVEFORMATEX* format)
{
    if (!m_bHasAudio || format == nullptr)
        return 0;
    // The caller's cbSize survives the copy.
    const WORD extra = format->cbSize;
    *format = m_AudioFormat;
    format->cbSize = extra;
    return 1;
}

WAVEFORMATEX* CGeneratedSource::GetNativeAudioFormat()
{
    return m_bHasAudio ? &m_NativeFormat : nullptr;
}

BITMAPINFOHEADER* CGeneratedSource::GetVideoHeader()
{
    return nullptr;
}

void CGeneratedSource::SetEffects(const EffectList* effects)
{
    // Null keeps the effects already set.
    if (effects != nullptr)
        m_Effects.CopyFrom(*effects);
}
