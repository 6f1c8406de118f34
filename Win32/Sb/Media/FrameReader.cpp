/*
 * Turns a position in time into finished output frames, for readers that supply only the decoding
 * through ReadVideo and ReadAudio. InitVideo or InitAudio sets the frame range and times first;
 * Seek then maps a time to a source frame index, and GetFrame or GetNativeFrame reads sound and
 * picture there, shapes the picture for the output and moves the position on. The decoded picture
 * stays in m_pSourceImage between calls, with m_nDecodedFrame telling which frame it holds, so a
 * read can see whether a new picture is needed. m_bFailed is shared by the whole path: while it is
 * set, both calls give an empty frame and report the failure. The rest are free helpers that
 * letterbox an image, build palettes and read DIB files.
 */
#include "Win32/Sb/Media/FrameReader.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "Platform/DShow/Api/FilterInterfaces.h"
#include "Platform/Mfc/File.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

namespace {

// The produce settings set it and the readers read it on the UI thread
// alone, so it takes no lock.
INT g_bHalfWidthOutput = 0;

constexpr BYTE kCubeLevels[7] = {0, 64, 128, 160, 192, 224, 255};
constexpr BYTE kCubeBlueLevels[5] = {0, 64, 128, 192, 255};
// Each row is red, green, blue; BuildColorCubePalette turns it round, because an RGBQUAD begins
// with blue.
constexpr BYTE kCubeFixed[11][3] = {
    {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164}, {96, 96, 96},  {160, 160, 160},
    {224, 224, 224}, {32, 32, 96},    {64, 64, 96},    {192, 192, 160}, {64, 128, 160},
};

constexpr WORD kBitmapFileType = 0x4D42;
constexpr DWORD kFileHeaderSize = sizeof(BITMAPFILEHEADER);
// A DIB file larger than this is not read into memory.
constexpr ULONGLONG kMaxDibFile = 256ull * 1024 * 1024;

CMediaTime FromSeconds(double seconds)
{
    CMediaTime time;
    time.SetSeconds(seconds);
    return time;
}

CMediaTime FromMicroseconds(double microseconds)
{
    return CMediaTime(0, 0, 0, microseconds, CMediaTime::kMicroseconds);
}

CGfxSize SizeOf(const CIplImage* image)
{
    // An image object may exist without pixels; it counts as 0 x 0 here, so it does not compare
    // equal to a real output size.
    const IplImage* ipl = image != nullptr ? image->GetImage() : nullptr;
    return ipl != nullptr ? CGfxSize(ipl->width, ipl->height) : CGfxSize(0, 0);
}

bool HasPixels(const CIplImage* image)
{
    return image != nullptr && image->GetImage() != nullptr;
}

// A new image that the caller owns, or null when none could be made.
CIplImage* Keep(CIplImage* image)
{
    // The object can be made while its pixels are not. Deleting the empty shell here leaves
    // callers one null test for both failures.
    if (image != nullptr && image->GetImage() == nullptr) {
        delete image;
        return nullptr;
    }
    return image;
}

CIplImage* CopyOf(const CIplImage* image)
{
    return Keep(new (std::nothrow) CIplImage(image));
}

CIplImage* BlackImage(const CGfxSize& size)
{
    return Keep(new (std::nothrow) CIplImage(size.cx, size.cy, 0));
}

// `image` scaled to `size`, or a copy when scaling gives nothing (the size
// is already right).
CIplImage* ResizedOrCopy(const CIplImage* image, const CGfxSize& size)
{
    if (CIplImage* resized = Keep(image->CreateResized(size.cx, size.cy)))
        return resized;
    return CopyOf(image);
}

// Shapes closer than this (as a ratio) count as the same.
constexpr double kSameShape = 0.01;

bool IsTelevisionSize(const CGfxSize& size)
{
    // Full and half-width frames of the two television systems, and the
    // Video CD sizes: all shown at 4:3.
    if (size.cx == 720 || size.cx == 704 || size.cx == 384 || size.cx == 352 || size.cx == 320)
        if (size.cy == 480 || size.cy == 576)
            return true;
    return size.cx == 352 && (size.cy == 240 || size.cy == 288);
}

// The shape an output of `size` is shown at, width over height.
double DisplayAspectOf(const CGfxSize& size)
{
    // The pixel counts alone would mislead: 720 x 576 is 1.25 to 1 and 720 x 480 is 1.5 to 1, yet
    // both are shown at 4:3.
    if (IsTelevisionSize(size))
        return 4.0 / 3.0;
    return size.cy > 0 ? static_cast<double>(size.cx) / size.cy : 4.0 / 3.0;
}

// `image` into `rect` of a black image of `size`.
CIplImage* PlaceOnBlack(const CGfxSize& size, const CIplImage* image, const RECT& rect)
{
    CIplImage* result = BlackImage(size);
    if (result == nullptr || rect.right <= rect.left || rect.bottom <= rect.top)
        return result;
    // The region confines the copy to `rect`, so the callers pass an image already of that size.
    // It is taken off again so that later users of the result reach the whole picture and not just
    // this part.
    result->SetRoi(&rect);
    result->CopyFrom(image);
    result->FreeRoi();
    return result;
}

bool ReadExactly(CFile& file, void* buffer, UINT count)
{
    return file.Read(buffer, count) == count;
}

} // namespace

INT GetHalfWidthOutput()
{
    return g_bHalfWidthOutput;
}

void SetHalfWidthOutput(INT halfWidth)
{
    g_bHalfWidthOutput = halfWidth;
}

CFrameReader::CFrameReader() = default;

CFrameReader::~CFrameReader()
{
    if (m_pPalette != nullptr) {
        m_pPalette->Release();
        delete m_pPalette;
    }
    // The source image belongs to the reader to the end. TakeOutputImage keeps to this by putting
    // another image in its place before it gives the picture away.
    delete m_pSourceImage;
}

namespace {

// The index of the last of `count` frames from `first`, held within an
// INT (a damaged count must not overflow).
INT LastFrameOf(INT first, INT count)
{
    // The sum is formed in 64 bits before it is clamped: first 2147483000 with count 1000 gives
    // 2147483999, which is held at 2147483647. A count of 0 gives the frame before `first`.
    const LONGLONG last = static_cast<LONGLONG>(first) + count - 1;
    return static_cast<INT>(std::clamp<LONGLONG>(last, std::numeric_limits<INT>::min(), std::numeric_limits<INT>::max()));
}

} // namespace

void CFrameReader::InitVideo(INT first, INT count, DWORD frameTime, INT width, INT height, INT bitCount)
{
    // A frame time of 0 means not known and leaves the value already held; dividing by a zero
    // frame time is guarded against again in Seek.
    if (frameTime != 0)
        m_tSourceFrame = FromMicroseconds(frameTime);
    m_nFirstFrame = first;
    m_nCurFrame = first;
    // -1 stands for no picture held, so the first read cannot mistake the source image for a
    // decoded frame.
    m_nDecodedFrame = -1;
    m_nLastFrame = LastFrameOf(first, count);
    // Depths below 8 are raised to 8, so 4 becomes 8 while 24 stays. Only the low byte is tested.
    m_nBitCount = static_cast<BYTE>(bitCount) < 8 ? 8 : bitCount;
    m_tSourceFrame2 = m_tSourceFrame;
    m_nSourceWidth = static_cast<WORD>(width);
    m_nSourceHeight = static_cast<WORD>(height);
    m_tPosition = CMediaTime();
    // Output time and size start out as the source's own, so frames come back unscaled and at the
    // source's rate until other values are set.
    m_tFrame = m_tSourceFrame;
    m_nOutWidth = m_nSourceWidth;
    m_nOutHeight = m_nSourceHeight;
    m_tStart = CMediaTime();
    m_bAtEnd = 0;
}

// Sets the same range, times and position as InitVideo, so when both are called the later call
// decides them. The picture's sizes and depth are left alone.
void CFrameReader::InitAudio(INT first, INT count, DWORD frameTime, INT channels, INT rate, INT bits)
{
    if (frameTime != 0)
        m_tSourceFrame = FromMicroseconds(frameTime);
    m_nFirstFrame = first;
    m_nCurFrame = first;
    m_nDecodedFrame = -1;
    m_nLastFrame = LastFrameOf(first, count);
    m_tSourceFrame2 = m_tSourceFrame;
    m_tPosition = CMediaTime();
    m_tFrame = m_tSourceFrame;
    m_tStart = CMediaTime();
    m_bAtEnd = 0;
    m_nChannels = channels;
    m_nSampleRate = rate;
    m_nBitsPerSample = bits;
}

void CFrameReader::SetStretch(INT stretch)
{
    m_bStretch = stretch;
}

CMediaTime CFrameReader::Seek(CMediaTime time)
{
    // Times are media times: the reader's stretch ends at m_tIn + m_tLength. A time at or before
    // zero goes to the first frame and to position zero.
    const double t = time.GetSeconds();
    double index = 0.0;
    CMediaTime position;
    if (t > 0.0) {
        const double end = (m_tLength + m_tIn).GetSeconds();
        const double frame = m_tSourceFrame2.GetSeconds();
        // A production shows in each frame the source frame whose interval
        // holds the frame's middle (PictureTime), up to rounding; at the
        // source's own rate, where every frame shows the next source frame
        // (GetFrame), the first frame shows the one holding its start.
        // Elsewhere a time goes to the frame it mostly falls in.
        const double bias = m_bReadsOnward ? kOnwardSlack : kSeekBias;
        if (t < end) {
            const double shown = m_bReadsOnward ? PictureTimeAt(time).GetSeconds() : t;
            index = frame > 0.0 ? std::floor((shown + frame * bias) / frame) : 0.0;
            // The position keeps the exact time asked for and not the start of the frame found, so
            // stepping by m_tFrame does not gather a rounding error from each frame.
            position = time;
        } else {
            // A time at or past the end is brought back to the frame boundary at the end. With 40
            // ms frames and an end at 1 s, a seek to 5 s gives index 25 and position 1 s, as long
            // as the bias is less than a whole frame.
            index = frame > 0.0 ? std::floor((end + frame * bias) / frame) : 0.0;
            position = FromSeconds(frame * index);
        }
    }
    const double current = static_cast<double>(m_nFirstFrame) + index;
    m_nCurFrame = current < std::numeric_limits<INT>::max() ? static_cast<INT>(current) : std::numeric_limits<INT>::max();
    // A seek takes back the end mark, so GetNativeFrame sets it only on the branch that does not
    // seek.
    m_bAtEnd = 0;
    m_tPosition = position;
    return position;
}

INT CFrameReader::IsOpen()
{
    return IsOpenImpl();
}

INT CFrameReader::GetAudioFormat(WAVEFORMATEX* format)
{
    if (format == nullptr || !HasAudio())
        return 0;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<WORD>(m_nChannels);
    format->nSamplesPerSec = static_cast<DWORD>(m_nSampleRate);
    format->wBitsPerSample = static_cast<WORD>(m_nBitsPerSample);
    // Sample bits are rounded up to whole bytes: 12 bits take 2 bytes, and 16-bit stereo gives a
    // block of 4 bytes, or 192000 bytes a second at 48 kHz.
    format->nBlockAlign = static_cast<WORD>((m_nBitsPerSample + 7) / 8 * m_nChannels);
    format->nAvgBytesPerSec = DWORD{format->nBlockAlign} * format->nSamplesPerSec;
    return 1;
}

void CFrameReader::SetEffects(const EffectList* effects)
{
    if (effects != nullptr)
        m_Effects.CopyFrom(*effects);
}

// The block is the first one that begins at or after the position. With 40 ms frames, 80 ms gives
// block 2, while 90 ms is 2.25 frames in and gives block 3. The small amount taken off keeps a
// position a rounding error past a boundary from skipping a block.
INT CFrameReader::AudioBlockIndex() const
{
    const double position = m_tPosition.GetSeconds();
    const double frame = m_tFrame.GetSeconds();
    if (position <= 0.0 || frame <= 0.0)
        return 0;
    // A position on a frame boundary, up to rounding, reads that frame's
    // block.
    const double blocks = std::ceil(position / frame - 1e-6);
    return blocks < std::numeric_limits<INT>::max() ? static_cast<INT>(blocks) : std::numeric_limits<INT>::max();
}

// Gives a block the caller owns, or null with m_bFailed set. A block that exists but has no usable
// data is deleted, so callers need to test only the pointer and the flag.
CWaveBuffer* CFrameReader::MakeSilentBlock(const WAVEFORMATEX* format)
{
    CWaveBuffer* block = MakeSoundBlock(format);
    if (block == nullptr || !block->m_bValid || block->m_pData == nullptr) {
        delete block;
        m_bFailed = 1;
        return nullptr;
    }
    return block;
}

INT CFrameReader::EnsureSourceImage()
{
    if (m_pSourceImage == nullptr && CanAllocateImage()) {
        m_pSourceImage = BlackImage(CGfxSize(m_nSourceWidth, m_nSourceHeight));
        // The new image is plain black and holds no source frame, whatever index was noted before.
        m_nDecodedFrame = -1;
    }
    return m_pSourceImage != nullptr;
}

// Brings m_pSourceImage to the current frame. With `takeSample` a compressed sample that came with
// it goes to `result`; without, it is released. The caller must have made the source image first,
// through EnsureSourceImage.
void CFrameReader::ReadSourceImage(MediaFrame* result, bool takeSample)
{
    if (m_tLength.GetSeconds() <= 0.0) {
        m_pSourceImage->FillColor(0);
        m_bSourceGone = false;
    } else {
        // The work frame carries the image only: a reader that also reads
        // sound must not see the audio block here.
        MediaFrame work;
        work.m_pImage = m_pSourceImage;
        ReadVideo(m_nCurFrame, m_nDecodedFrame, &work);
        // A read may draw into the image it was handed or put another in its place. In the second
        // case the old one is deleted here, so ReadVideo must not delete it itself. A replacement
        // without pixels is dropped and the old picture stays.
        if (work.m_pImage != m_pSourceImage && HasPixels(work.m_pImage)) {
            delete m_pSourceImage;
            m_pSourceImage = work.m_pImage;
            m_bSourceGone = false;
        } else if (work.m_pImage != m_pSourceImage) {
            delete work.m_pImage;
        }
        work.m_pImage = nullptr;
        // A stand-in that the read left as it was shows black, as the source
        // image made for a reader that has read nothing yet does.
        if (m_bSourceGone) {
            m_pSourceImage->FillColor(0);
            m_bSourceGone = false;
        }
        if (takeSample) {
            // The reference passes to the result as it is, without an AddRef, so whoever holds the
            // result must release it once.
            result->m_pSample = work.m_pSample;
            result->m_bSample = work.m_bSample;
        } else if (work.m_pSample != nullptr) {
            work.m_pSample->Release();
        }
        // Image and sample now have other holders; both are taken out of the work frame so that
        // its destruction cannot touch them.
        work.m_pSample = nullptr;
    }
    // Noted even when the read brought no new picture: the image then stands for this frame, and
    // the next read gets its index as the one held.
    m_nDecodedFrame = m_nCurFrame;
}

MediaFrame* CFrameReader::GetFrame(INT* failed, INT wantVideo, INT wantAudio, WAVEFORMATEX* format)
{
    INT ignored = 0;
    if (failed == nullptr)
        failed = &ignored;
    auto* frame = new (std::nothrow) MediaFrame;
    if (frame == nullptr) {
        m_bFailed = 1;
        *failed = 1;
        return nullptr;
    }
    *failed = m_bFailed;
    if (m_bFailed)
        return frame;

    // Sound is read before the picture is drawn on, because the effects below are handed the
    // filled sound block together with the image.
    if (wantAudio) {
        if (static_cast<LONGLONG>(m_tFrame.GetTotalMicroseconds()) != 0)
            frame->m_pAudio = MakeSilentBlock(format);
        if (m_bFailed)
            *failed = 1;
        const INT block = AudioBlockIndex();
        if (frame->m_pAudio != nullptr && HasAudio())
            ReadAudio(block, -1, frame);
    }

    if (wantVideo && HasVideo()) {
        if (!EnsureSourceImage()) {
            m_bFailed = 1;
            *failed = 1;
        } else {
            ReadSourceImage(frame, true);
            // A compressed sample goes out in place of a picture, and after the last picture there
            // is none to give. Neither is a failure, so the frame simply has no image.
            if (!frame->m_bSample && !PicturesEnded()) {
                frame->m_pImage = TakeOutputImage();
                if (frame->m_pImage == nullptr) {
                    m_bFailed = 1;
                    *failed = 1;
                }
            }
            frame->m_bFieldBased = m_bFieldBased;
        }
    }

    if (!frame->m_bSample && frame->m_pImage != nullptr) {
        // Effects count time from the in point and not from the start of the file. They may draw
        // in place, give nothing, or return a new image; only a new one replaces the frame's
        // image, which is then deleted.
        CIplImage* drawn = m_Effects.RenderFrame(frame->m_pImage, frame->m_pAudio, m_tPosition - m_tIn, m_tFrame);
        if (drawn != nullptr && drawn != frame->m_pImage) {
            delete frame->m_pImage;
            frame->m_pImage = drawn;
        }
    }

    // Remembered before Seek overwrites m_nCurFrame. If frame 10 was shown and the seek lands on
    // 10 again, the step below makes it 11.
    const INT shownIndex = m_nCurFrame;
    // A first frame with a lead-in begins that much before the position, so the next one comes
    // sooner: position 1.000 s, 40 ms frames and a lead-in of 10 ms give 1.030 s.
    const CMediaTime next = m_tPosition + m_tFrame - m_tLeadIn;
    // Must be cleared before the Seek, which reads it through PictureTimeAt and would take it off
    // the next frame as well. A lead-in thus counts for one frame only.
    m_tLeadIn = CMediaTime();
    Seek(next);
    // At the source's own rate each frame shows the next source frame,
    // whatever the times say: a first frame that begins before the scene
    // would otherwise show the in point's frame twice, and every frame of
    // the scene after it the frame before its own.
    if (m_bReadsOnward && AtOwnRate() && next.GetSeconds() < (m_tLength + m_tIn).GetSeconds())
        m_nCurFrame = std::max(m_nCurFrame, shownIndex + 1);
    return frame;
}

bool CFrameReader::AtOwnRate() const
{
    // Less than one microsecond apart counts as equal: 33366.67 against 33366 is the same rate,
    // 40000 against 33366 is not. A source without a frame time has no rate of its own to match.
    const double frame = m_tFrame.GetTotalMicroseconds();
    const double source = m_tSourceFrame2.GetTotalMicroseconds();
    // A file's frame time is whole microseconds (33,366 for 29.97 frames a
    // second), the output's exact.
    return source > 0.0 && std::abs(frame - source) < 1.0;
}

// Gives the time whose source frame is to be shown. For position 1.000 s, 40 ms frames and a
// lead-in of 10 ms, the frame runs from 0.990 s and its middle is 1.010 s.
CMediaTime CFrameReader::PictureTimeAt(const CMediaTime& position) const
{
    if (!m_bReadsOnward || AtOwnRate())
        return position;
    // The frame's middle: a frame that begins before the reader's position
    // (its lead-in) has its middle that much sooner.
    return FromSeconds(position.GetSeconds() + m_tFrame.GetSeconds() * 0.5 - m_tLeadIn.GetSeconds());
}

// Like GetFrame, but the sound keeps the source's own format, no effects are drawn, and the end of
// the range is reported through m_bAtEnd. A compressed sample is not passed on; the picture always
// comes from the source image.
MediaFrame* CFrameReader::GetNativeFrame(INT* failed, INT wantVideo, INT wantAudio)
{
    INT ignored = 0;
    if (failed == nullptr)
        failed = &ignored;
    auto* frame = new (std::nothrow) MediaFrame;
    if (frame == nullptr) {
        m_bFailed = 1;
        *failed = 1;
        return nullptr;
    }
    *failed = m_bFailed;
    if (m_bFailed)
        return frame;

    if (wantVideo && HasVideo()) {
        if (!EnsureSourceImage()) {
            m_bFailed = 1;
            *failed = 1;
        } else {
            ReadSourceImage(frame, false);
            frame->m_pImage = MakeOutputImage(m_pSourceImage);
            if (frame->m_pImage == nullptr) {
                m_bFailed = 1;
                *failed = 1;
            }
            frame->m_bFieldBased = m_bFieldBased;
        }
    }

    if (wantAudio && static_cast<LONGLONG>(m_tFrame.GetTotalMicroseconds()) != 0) {
        WAVEFORMATEX native{};
        native.wFormatTag = WAVE_FORMAT_PCM;
        native.nChannels = static_cast<WORD>(m_nChannels);
        native.nSamplesPerSec = static_cast<DWORD>(m_nSampleRate);
        native.wBitsPerSample = static_cast<WORD>(m_nBitsPerSample);
        native.nBlockAlign = static_cast<WORD>(m_nBitsPerSample / 8 * m_nChannels);
        native.nAvgBytesPerSec = DWORD{native.nBlockAlign} * native.nSamplesPerSec;
        frame->m_pAudio = MakeSilentBlock(&native);
        if (m_bFailed)
            *failed = 1;
        const INT block = AudioBlockIndex();
        if (frame->m_pAudio != nullptr && HasAudio())
            ReadAudio(block, -1, frame);
    }

    // On the last frame the position stays where it is and the end is marked. A source of one
    // frame is therefore at its end after the first call.
    if (m_nCurFrame < m_nLastFrame)
        Seek(m_tPosition + m_tFrame);
    else
        m_bAtEnd = 1;
    return frame;
}

// Gives the source image itself when it already has the output's form, which saves copying a whole
// picture each frame. This is done only when the next read brings a fresh picture; otherwise the
// reader still needs the image and a copy is made.
CIplImage* CFrameReader::TakeOutputImage()
{
    const bool halfWidth = GetHalfWidthOutput() && !m_bIgnoreHalfWidth;
    const bool plainCopy = !halfWidth && !m_bFieldBased && HasPixels(m_pSourceImage) &&
                           SizeOf(m_pSourceImage) == CGfxSize(m_nOutWidth, m_nOutHeight);
    // A frame that begins before the reader's position is followed by one
    // that may show the same picture again: that one keeps it.
    if (!plainCopy || !m_bReadsOnward || !ReadsEachFrameAfresh() || m_nCurFrame >= m_nLastFrame
        || m_tLeadIn.GetSeconds() > 0.0)
        return MakeOutputImage(m_pSourceImage);
    // The next read replaces the source image: a stand-in of its size, its
    // pixels left unwritten, holds its place meanwhile, and holds no frame.
    auto standIn = std::make_unique<CIplImage>();
    standIn->Attach(CreateIplRgbImage(m_nOutWidth, m_nOutHeight, false));
    if (!HasPixels(standIn.get()))
        return MakeOutputImage(m_pSourceImage);
    CIplImage* given = m_pSourceImage;
    m_pSourceImage = standIn.release();
    m_bSourceGone = true;
    m_nDecodedFrame = -1;
    return given;
}

CIplImage* CFrameReader::MakeOutputImage(const CIplImage* source) const
{
    if (!HasPixels(source))
        return nullptr;
    auto* picture = const_cast<CIplImage*>(source);
    const CGfxSize sourceSize = SizeOf(source);
    const CGfxSize out(m_nOutWidth, m_nOutHeight);
    const CGfxSize halfOut(out.cx, out.cy / 2);
    const CGfxSize field(sourceSize.cx, sourceSize.cy / 2);
    const bool halfWidth = GetHalfWidthOutput() && !m_bIgnoreHalfWidth;

    if (!halfWidth && !m_bFieldBased)
        return ScaleToOutput(out, source, sourceSize);

    // Only one field is used and scaled to the full output: a 720 x 576 source gives a 720 x 288
    // field, so lines taken at two different moments are not mixed.
    if (!halfWidth) {
        std::unique_ptr<CIplImage> first(BlackImage(field));
        if (!first)
            return nullptr;
        ExtractField(picture, first.get());
        return ScaleToOutput(out, first.get(), field);
    }

    if (m_bFieldBased) {
        CIplImage* result = BlackImage(out);
        // At equal sizes the lines already lie where they belong, so the picture is copied whole
        // with both fields intact.
        if (result == nullptr || sourceSize == out) {
            if (result != nullptr)
                result->CopyFrom(source);
            return result;
        }
        std::unique_ptr<CIplImage> first(BlackImage(field));
        std::unique_ptr<CIplImage> second(BlackImage(field));
        if (!first || !second) {
            delete result;
            return nullptr;
        }
        // Each field is scaled by itself and the two are woven together afterwards; scaling the
        // woven picture would blend lines of different moments. From 720 x 576 to 352 x 480, each
        // 720 x 288 field becomes 352 x 240.
        SplitFields(picture, first.get(), second.get());
        std::unique_ptr<CIplImage> firstScaled(ScaleToOutput(halfOut, first.get(), field));
        std::unique_ptr<CIplImage> secondScaled(ScaleToOutput(halfOut, second.get(), field));
        if (!firstScaled || !secondScaled) {
            delete result;
            return nullptr;
        }
        InterleaveFields(result, firstScaled.get(), secondScaled.get());
        return result;
    }

    // The picture is scaled to half the output's height and then stretched back to all of it: for
    // 720 x 480 it passes through 720 x 240.
    CIplImage* half = ScaleToOutput(halfOut, source, sourceSize);
    if (half != nullptr)
        half->Resize(out.cx, out.cy);
    return half;
}

CIplImage* CFrameReader::ScaleToOutput(const CGfxSize& out, const CIplImage* image, const CGfxSize& source) const
{
    // Equal sizes are copied before the stretch settings are looked at. Otherwise stretching fills
    // the output, with bars if the shape is to be kept, and without stretching a picture is never
    // enlarged.
    if (source == out)
        return CopyOf(image);
    if (m_bStretch)
        return m_bKeepShape ? ShapedImage(out, image, source) : ResizedOrCopy(image, out);
    return FitImage(out, image, source);
}

CIplImage* CFrameReader::ShapedImage(const CGfxSize& out, const CIplImage* image, const CGfxSize& source) const
{
    if (source.cx <= 0 || source.cy <= 0 || out.cx <= 0 || out.cy <= 0)
        return ResizedOrCopy(image, out);
    // The output's shape as it is shown, and the width of one of its pixels
    // (in the part `out` describes) over its height.
    const double display = DisplayAspectOf(CGfxSize(m_nOutWidth, m_nOutHeight));
    // `out` may be only a half-height part of the output, so the pixel shape is worked out for it.
    // Source pixels are taken as square. For 1920 x 1080 into 720 x 576, shown at 4:3, a pixel is
    // 1.067 wide and the height becomes 720 x 1.067 / 1.778 = 432, with 72 lines of black above
    // and below. A part of 720 x 288 gets 216 lines, the same shape.
    const double pixel = display * out.cy / out.cx;
    const double picture = static_cast<double>(source.cx) / source.cy;
    if (std::abs(picture / display - 1.0) < kSameShape)
        return ResizedOrCopy(image, out);
    LONG width = out.cx, height = out.cy;
    if (picture < display)
        width = std::clamp<LONG>(std::lround(picture * out.cy / pixel), 1, out.cx);
    else
        height = std::clamp<LONG>(std::lround(out.cx * pixel / picture), 1, out.cy);
    const RECT rect{(out.cx - width) / 2, (out.cy - height) / 2, (out.cx - width) / 2 + width,
                    (out.cy - height) / 2 + height};
    std::unique_ptr<CIplImage> placed(ResizedOrCopy(image, CGfxSize(width, height)));
    if (!placed)
        return nullptr;
    return PlaceOnBlack(out, placed.get(), rect);
}

CIplImage* CFrameReader::FitImage(const CGfxSize& out, const CIplImage* image, const CGfxSize& source) const
{
    if (!HasPixels(image))
        return nullptr;
    // Room both ways: the picture is centred at its own size, so 320 x 240 in 720 x 576 starts at
    // 200, 168. If either side is too long it is shrunk to fit.
    if (out.cx >= source.cx && out.cy >= source.cy) {
        const LONG left = (out.cx - source.cx) / 2;
        const LONG top = (out.cy - source.cy) / 2;
        return PlaceOnBlack(out, image, RECT{left, top, left + source.cx, top + source.cy});
    }
    return LetterboxedImage(out, image, source);
}

CIplImage* LetterboxedImage(const CGfxSize& out, const CIplImage* image, const CGfxSize& source)
{
    if (source.cx <= 0 || source.cy <= 0 || out.cx <= 0 || out.cy <= 0)
        return BlackImage(out);
    const double sourceRatio = static_cast<double>(source.cy) / source.cx;
    const double outRatio = static_cast<double>(out.cy) / out.cx;
    if (sourceRatio == outRatio)
        return ResizedOrCopy(image, out);
    RECT rect;
    if (sourceRatio > outRatio) {
        const LONG width = static_cast<LONG>(static_cast<LONGLONG>(source.cx) * out.cy / source.cy);
        rect = RECT{(out.cx - width) / 2, 0, (out.cx - width) / 2 + width, out.cy};
    } else {
        const LONG height = static_cast<LONG>(static_cast<LONGLONG>(source.cy) * out.cx / source.cx);
        rect = RECT{0, (out.cy - height) / 2, out.cx, (out.cy - height) / 2 + height};
    }
    // A very thin source can round down to nothing: 10000 x 10 into 720 x 576 gets a height of 0,
    // and the result is black only.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return BlackImage(out);
    std::unique_ptr<CIplImage> placed(ResizedOrCopy(image, CGfxSize(rect.right - rect.left, rect.bottom - rect.top)));
    if (!placed)
        return nullptr;
    return PlaceOnBlack(out, placed.get(), rect);
}

// `entries` must have room for 256 colours. The cube takes 7 x 7 x 5 = 245 of them with red
// changing fastest, so red 1, green 2, blue 3 is entry 1 + 14 + 147 = 162; the eleven fixed
// colours fill 245 to 255.
void BuildColorCubePalette(RGBQUAD* entries)
{
    if (entries == nullptr)
        return;
    for (int blue = 0; blue < 5; ++blue) {
        for (int green = 0; green < 7; ++green) {
            for (int red = 0; red < 7; ++red)
                entries[red + 7 * green + 49 * blue] = RGBQUAD{kCubeBlueLevels[blue], kCubeLevels[green], kCubeLevels[red], 0};
        }
    }
    for (int i = 0; i < 11; ++i)
        entries[245 + i] = RGBQUAD{kCubeFixed[i][2], kCubeFixed[i][1], kCubeFixed[i][0], 0};
}

void ColorsToLogPalette(const RGBQUAD* colours, LOGPALETTE* palette, INT count)
{
    if (count == 0 || palette == nullptr || colours == nullptr)
        return;
    // LOGPALETTE declares a single entry, so the caller must have allocated room for `count`.
    // Colours are moved by field name because RGBQUAD starts with blue and PALETTEENTRY with red.
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    PALETTEENTRY* entries = palette->palPalEntry;
    for (INT i = 0; i < count; ++i)
        entries[i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
}

LONG DibWidth(const BITMAPINFOHEADER* header)
{
    if (header == nullptr)
        return 0;
    // A 12-byte header is the old core header, with 16-bit sizes side by side. Read as biWidth, a
    // 640 x 480 one would give 640 + 480 x 65536.
    if (header->biSize == 12) {
        WORD width;
        std::memcpy(&width, reinterpret_cast<const BYTE*>(header) + 4, sizeof width);
        return width;
    }
    return header->biWidth;
}

LONG DibHeight(const BITMAPINFOHEADER* header)
{
    if (header == nullptr)
        return 0;
    if (header->biSize == 12) {
        WORD height;
        std::memcpy(&height, reinterpret_cast<const BYTE*>(header) + 6, sizeof height);
        return height;
    }
    // Returned with its sign: a negative height marks a DIB stored from the top line down.
    return header->biHeight;
}

// Gives the DIB without its file header, in movable global memory that the caller frees with
// GlobalFree. The file must stand at its start, since the count still to read is worked out from
// the whole length; a short read gives null. The block is as long as the file, so its last bytes,
// as many as the file header has, stay zero.
HGLOBAL LoadDibFile(CFile& file)
{
    HGLOBAL block = nullptr;
    try {
        BITMAPFILEHEADER header;
        if (!ReadExactly(file, &header, kFileHeaderSize) || header.bfType != kBitmapFileType)
            return nullptr;
        const ULONGLONG length = file.GetLength();
        if (length < kFileHeaderSize || length > kMaxDibFile)
            return nullptr;
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(length));
        if (block == nullptr)
            return nullptr;
        void* bytes = GlobalLock(block);
        const bool read = bytes != nullptr && ReadExactly(file, bytes, static_cast<UINT>(length - kFileHeaderSize));
        GlobalUnlock(block);
        if (!read) {
            GlobalFree(block);
            return nullptr;
        }
        return block;
    } catch (CFileException* error) {
        // MFC throws its exceptions by pointer, so the handler must delete the object. `block` is
        // declared outside the try so that it can be freed here too.
        error->Delete();
        if (block != nullptr)
            GlobalFree(block);
        return nullptr;
    }
}

BITMAPINFOHEADER* ReadDibHeader(CFile& file)
{
    try {
        BITMAPFILEHEADER fileHeader;
        if (!ReadExactly(file, &fileHeader, kFileHeaderSize) || fileHeader.bfType != kBitmapFileType)
            return nullptr;
        // Held by a smart pointer so that a short or throwing read frees it; on success the caller
        // owns it and must delete it. The file is left just behind the bytes read.
        auto header = std::make_unique<BITMAPINFOHEADER>();
        if (!ReadExactly(file, header.get(), sizeof(BITMAPINFOHEADER)))
            return nullptr;
        return header.release();
    } catch (CFileException* error) {
        error->Delete();
        return nullptr;
    }
}
