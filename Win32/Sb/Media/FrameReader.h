#pragma once
// CFrameReader: the base of the readers that deliver pictures. It keeps the
// decoded source image (decoded once per source frame index), turns it into
// an image of the output size (stretched, or fitted with its aspect ratio
// kept, field by field for field-based material), draws the scene's effects
// onto it with times relative to the in point, and fetches audio in the
// caller's format. A concrete reader supplies ReadVideo and ReadAudio for
// frame n and audio block n.
//
// Also here: the small DIB and palette functions the readers and the
// document share.
//
// Threads: like every CMediaSource, a frame reader is called on the UI
// thread alone, under no lock, and so is the half-width output flag below.

#include "Platform/Mfc/Forward.h"
#include "Platform/Win/Base/Bitmap.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Imaging/SharedPalette.h"
#include "Win32/Sb/Media/MediaSource.h"

class CIplImage;

// The application's half-width output flag: set by the produce settings for
// the 320 x 480 and 384 x 576 frame sizes, read when output images are
// made, both on the UI thread, so it takes no lock.
INT GetHalfWidthOutput();
void SetHalfWidthOutput(INT halfWidth);

class CFrameReader : public CMediaSource {
public:
    // The bias that rounds a seek time to the frame it mostly falls in.
    static constexpr double kSeekBias = 0.4347826086956522;
    // For a reader that reads onward: a time within a millionth of a frame
    // of a frame's start is that frame's.
    static constexpr double kOnwardSlack = 1e-6;

    CFrameReader();
    ~CFrameReader() override;

    void SetStretch(INT stretch) override;
    CMediaTime Seek(CMediaTime time) override;
    MediaFrame* GetFrame(INT* failed, INT wantVideo, INT wantAudio, WAVEFORMATEX* format) override;
    MediaFrame* GetNativeFrame(INT* failed, INT wantVideo, INT wantAudio) override;
    INT IsOpen() override;
    INT GetAudioFormat(WAVEFORMATEX* format) override;
    void SetEffects(const EffectList* effects) override;

    // Fills the frame's audio block with block `block` of the source.
    virtual void ReadAudio(INT block, INT ignored, MediaFrame* frame) = 0;
    // Decodes source frame `frameIndex` into the frame's image, or puts a
    // new image in its place (the base deletes the one it replaced);
    // `heldIndex` is the frame the image holds now (-1 for none).
    virtual void ReadVideo(INT frameIndex, INT heldIndex, MediaFrame* frame) = 0;
    virtual INT IsOpenImpl() = 0;
    // 1 lets the base allocate the source image itself.
    virtual INT CanAllocateImage() = 0;
    // Whether the next frame's picture is read afresh, whatever the source
    // image holds, when the frame index moves on by one: then the source
    // image can go to the frame itself instead of a copy. No by default.
    virtual bool ReadsEachFrameAfresh() const { return false; }
    // Whether the source's pictures ended before the reader's length (its
    // sound runs on): GetFrame then gives frames without a picture, and
    // the caller shows the last one it had. Only a reader of a clip's
    // streams can run out of pictures first; every other reader (stills,
    // colours, titles) has a picture for its whole length, so "no" is its
    // answer.
    virtual bool PicturesEnded() const { return false; }

    // `image` (of size `source`) on a black image of size `out`: centred
    // when it fits, else scaled into the middle with its aspect ratio kept.
    // A new image owned by the caller, or null when memory is short.
    CIplImage* FitImage(const CGfxSize& out, const CIplImage* image, const CGfxSize& source) const;

    INT m_nFirstFrame = 0;
    INT m_nLastFrame = 0;
    INT m_nCurFrame = 0;
    INT m_nBitCount = 8;
    INT m_nDecodedFrame = -1;
    CMediaTime m_tSourceFrame2;
    INT m_nChannels = 0;
    INT m_nSampleRate = 0;
    INT m_nBitsPerSample = 0;
    CIplImage* m_pSourceImage = nullptr;
    // The source image is a stand-in for one handed to a frame: its pixels
    // are no picture, and black if the next read leaves them.
    bool m_bSourceGone = false;
    CSharedPalette* m_pPalette = nullptr;

protected:
    // Whether the output frame is the source's own (to a microsecond).
    bool AtOwnRate() const;
    // The time on the source whose picture a frame at `position` shows. A
    // production's frame shows the source at its middle, so that a scene
    // beginning between two frames gives its pictures no lag; at the
    // source's own rate every frame is the next source frame and the time
    // is the position itself. Elsewhere the position.
    CMediaTime PictureTimeAt(const CMediaTime& position) const;
    CMediaTime PictureTime() const { return PictureTimeAt(m_tPosition); }

    // A still picture keeps its own shape when stretched into an output of
    // another shape: it fills the frame one way and lies on black the other.
    INT m_bKeepShape = 0;

    // Called from the readers' constructors; a zero frame time keeps the
    // source frame time the reader set.
    void InitVideo(INT first, INT count, DWORD frameTime, INT width, INT height, INT bitCount);
    void InitAudio(INT first, INT count, DWORD frameTime, INT channels, INT rate, INT bits);

private:
    CIplImage* MakeOutputImage(const CIplImage* source) const;
    // The frame's picture: the source image itself where the output would be
    // a plain copy of it and nothing will show it again, else a new image
    // from MakeOutputImage.
    CIplImage* TakeOutputImage();
    CIplImage* ScaleToOutput(const CGfxSize& out, const CIplImage* image, const CGfxSize& source) const;
    // `image` (of size `source`, square pixels) as large as it fits in an
    // `out`-sized part of the output at its own shape, centred on black;
    // resized to fill `out` when the output's display shape is its own.
    CIplImage* ShapedImage(const CGfxSize& out, const CIplImage* image, const CGfxSize& source) const;
    // The block index for the position: ceil(position / output frame).
    INT AudioBlockIndex() const;
    // A silent block of one output frame in `format`; sets the failure flag
    // when it cannot be made.
    CWaveBuffer* MakeSilentBlock(const WAVEFORMATEX* format);
    // Makes the source image on first use; 0 when there is none.
    INT EnsureSourceImage();
    void ReadSourceImage(MediaFrame* result, bool takeSample);
};

// A new image of size `out`: `image` (of size `source`, square pixels) as
// large as it fits at its own shape, centred on black; null without memory.
CIplImage* LetterboxedImage(const CGfxSize& out, const CIplImage* image, const CGfxSize& source);

// The preview colour cube: 245 entries (red + 7 x green + 49 x blue over
// levels 0, 64, 128, 160, 192, 224, 255 and, for blue, 0, 64, 128, 192,
// 255), then 11 fixed colours.
void BuildColorCubePalette(RGBQUAD* entries);
// Version 0x300, the count and one entry per colour with flags 0; nothing
// for a zero count or a null palette.
void ColorsToLogPalette(const RGBQUAD* colours, LOGPALETTE* palette, INT count);
// From a 40-byte BITMAPINFOHEADER or a 12-byte BITMAPCOREHEADER.
LONG DibWidth(const BITMAPINFOHEADER* header);
LONG DibHeight(const BITMAPINFOHEADER* header);
// The file after its 14-byte "BM" header, in a zero-filled movable global
// block of the file's length; null on a short read or a bad header.
HGLOBAL LoadDibFile(CFile& file);
// The 40-byte info header behind the "BM" file header, in a new record the
// caller deletes; null on a short read or a bad header.
BITMAPINFOHEADER* ReadDibHeader(CFile& file);
