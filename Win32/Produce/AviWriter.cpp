/*
 * Writes a production as an AVI file through Video for Windows. The setters fill the stream
 * records, and the first Write uses them to open the temporary file and create its streams, so
 * settings belong before it. Pictures are converted into one reused DIB and written at once, or
 * held in a ring of delayed frames when the sound is to run ahead; sound gathers in a buffer and
 * goes out in interleaved chunks. The count of frames written drives both paths. Close writes what
 * is still held, releases the streams and then the file, and leaves the result to FinishFile.
 */
#include "Win32/Produce/AviWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Imaging/SharedPalette.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

namespace {

constexpr FOURCC kDibHandler = mmioFOURCC('D', 'I', 'B', ' ');
constexpr int kPaletteEntries = 256;
// Bounds the ring: slots are picked by frame number modulo the delay, so the index into m_pDelayed
// stays within 0 to 29.
constexpr DWORD kMaxHeldFrames = 30;
constexpr int kVideoWriteTries = 3;

struct AudioIndexFormat {
    DWORD rate;
    WORD channels;
    WORD bits;
};
// Audio index 2..13.
constexpr AudioIndexFormat kAudioIndexFormats[] = {
    {11025, 1, 8},  {11025, 2, 8},  {11025, 1, 16}, {11025, 2, 16}, {22050, 1, 8},  {22050, 2, 8},
    {22050, 1, 16}, {22050, 2, 16}, {44100, 1, 8},  {44100, 2, 8},  {44100, 1, 16}, {44100, 2, 16},
};

// Bytes in a picture row, rounded up to a multiple of four as DIBs require: 322 pixels at 24 bits
// take 966 bytes and become 968.
DWORD Stride(int bits, int width) { return static_cast<DWORD>(((bits * width / 8) + 3) & ~3); }

// The kind AllocDib expects; depths other than 8 and 16 are taken as 24-bit.
int DibKind(int bits) { return bits == 8 ? 0 : bits == 16 ? 1 : 3; }

} // namespace

// The options keep a pointer to the header passed in, so it must live as long as they are used.
// Rate over scale gives 1000000 / 66667, about 15 frames a second, and 230400 is 320 * 240 * 3.
void SetDefaultAviVideoRecords(AVISTREAMINFO& info, BITMAPINFOHEADER& header, AVICOMPRESSOPTIONS& options)
{
    header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 320, 240, 1, 24, BI_RGB, 230400, 0, 0, 0, 0};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = kDibHandler;
    info.dwScale = 66667;
    info.dwRate = 1000000;
    info.dwQuality = 10000;
    info.rcFrame = RECT{0, 0, 160, 120};
    options = AVICOMPRESSOPTIONS{streamtypeVIDEO, kDibHandler, 7, 10000, 153000, 14, &header,
                                 sizeof header,   nullptr,     0, 0};
}

AviWriter::AviWriter()
{
    m_strExtension = ".avi";
    m_nOutputType = 1;
    SetDefaultVideoFormat();
    SetDefaultAudioFormat();
    SetDefaultAviVideoRecords(m_videoInfo, m_bih, m_videoOptions);
    m_audioInfo.fccType = streamtypeAUDIO;
    m_audioInfo.dwScale = 1;
    // Read from m_wfAudio, so the default sound format must be in place before this line.
    m_audioInfo.dwRate = m_wfAudio.wf.nSamplesPerSec;
    m_audioInfo.dwSuggestedBufferSize = 1470;
    m_audioInfo.dwQuality = 10000;
    m_audioInfo.dwSampleSize = 1;
    m_audioOptions = AVICOMPRESSOPTIONS{streamtypeAUDIO, 0, 0, 10000, 0, 9, &m_wfAudio, sizeof m_wfAudio, nullptr,
                                        0,               1};
    m_pPalette = std::make_unique<CSharedPalette>(new CPaletteData(kPaletteEntries));
    m_pPalette->BuildStandard();
}

AviWriter::~AviWriter()
{
    // A file still open here was not closed by its owner and is given up unfinished. Close leaves
    // the DIB alone, hence the separate FreeDib.
    if (m_pFile != nullptr)
        Close(0);
    FreeDib(m_pDib);
}

// Writes when the debug level is greater than the given one: 0 for failures, 3 for step-by-step
// traces.
void AviWriter::Log(LPCSTR text, int above) const
{
    if (CShellServices::Get().GetDebugLevel() > above)
        CShellServices::Get().WriteDebugLog(text);
}

// A DIB's height is negative when its rows run top down, so the absolute value is used.
DWORD AviWriter::ImageSize() const { return Stride(m_bih.biBitCount, m_bih.biWidth) * std::abs(m_bih.biHeight); }

// The handler code is compared byte for byte, so upper and lower case are tested separately.
bool AviWriter::IsMotionJpeg() const
{
    return m_videoOptions.fccHandler == mmioFOURCC('M', 'J', 'P', 'G')
           || m_videoOptions.fccHandler == mmioFOURCC('m', 'j', 'p', 'g');
}

// Refused once the file is open, because its temporary file has been made by then.
int AviWriter::SetOutputName(LPCSTR name)
{
    if (m_pFile != nullptr)
        return kWriterOpenFailed;
    return MediaWriter::SetOutputName(name);
}

int AviWriter::SetFrameSize(int width, int height)
{
    // With a multiple of four pixels, rows at 8, 16 and 24 bits need no padding bytes.
    if (width % 4 != 0)
        return kWriterBadWidth;
    m_nWidth = width;
    m_nHeight = height;
    m_videoInfo.rcFrame.right = width;
    m_videoInfo.rcFrame.bottom = height;
    m_bih.biWidth = width;
    m_bih.biHeight = height;
    // Worked out from the header, so the new width and height must be stored first.
    m_bih.biSizeImage = ImageSize();
    return kWriterOk;
}

int AviWriter::SetFrameTime(DWORD microseconds)
{
    const int result = MediaWriter::SetFrameTime(microseconds);
    // A time the base class refuses leaves the stream's rate as it was.
    if (result == kWriterOk) {
        // The stream's rate is the frame's exact period: 30000/1001 for
        // 29.97 frames a second, so that the file's clock is the
        // production's.
        const FramePeriod period = GetFramePeriod();
        m_videoInfo.dwScale = static_cast<DWORD>(period.units);
        m_videoInfo.dwRate = static_cast<DWORD>(period.perSecond);
    }
    return result;
}

// Leaves out lpFormat and cbFormat, which CreateVideoStream points at the writer's own data. The
// lpParms pointer is copied without its bytes, so the caller's block has to last until the
// compressed stream has been made.
void AviWriter::SetCompressOptions(const AVICOMPRESSOPTIONS& options)
{
    m_videoOptions.fccType = options.fccType;
    m_videoOptions.fccHandler = options.fccHandler;
    m_videoOptions.dwKeyFrameEvery = options.dwKeyFrameEvery;
    m_videoOptions.dwQuality = options.dwQuality;
    m_videoOptions.dwBytesPerSecond = options.dwBytesPerSecond;
    m_videoOptions.dwFlags = options.dwFlags;
    m_videoOptions.lpParms = options.lpParms;
    m_videoOptions.cbParms = options.cbParms;
    m_videoOptions.dwInterleaveEvery = options.dwInterleaveEvery;
}

int AviWriter::SetBitDepth(int bits)
{
    const int result = MediaWriter::SetBitDepth(bits);
    // Compares and stores the depth the base class settled on, not the argument. Colour count and
    // image size depend on it and are renewed together with it.
    if (result == kWriterOk && m_bih.biBitCount != m_nBitDepth) {
        m_bih.biBitCount = static_cast<WORD>(m_nBitDepth);
        m_bih.biClrUsed = m_nBitDepth == 8 ? kPaletteEntries : 0;
        m_bih.biSizeImage = ImageSize();
    }
    return result;
}

// Code 0 leaves the format open for SetAudioFormat, 1 means no sound, and 2 to 13 pick a row of
// the table; any other code gives 44100 Hz at 8 bits, stereo when odd. Code 13 is the last row:
// 44100 Hz, two channels, 16 bits, so 4 bytes a sample and 176400 a second.
void AviWriter::SetAudioIndex(int code)
{
    m_bNoAudio = 0;
    m_bAudioFormatLocked = 1;
    if (code == 0) {
        m_bAudioFormatLocked = 0;
        return;
    }
    if (code == 1) {
        m_bNoAudio = 1;
        return;
    }
    AudioIndexFormat format{44100, static_cast<WORD>(code % 2 != 0 ? 2 : 1), 8};
    if (code >= 2 && code <= 13)
        format = kAudioIndexFormats[code - 2];
    const WORD align = static_cast<WORD>(format.channels * format.bits / 8);
    m_wfAudio = PCMWAVEFORMAT{{WAVE_FORMAT_PCM, format.channels, format.rate, align * format.rate, align}, format.bits};
    m_audioInfo.dwRate = format.rate;
    m_audioInfo.dwSampleSize = align;
    // Choosing a format drops the preload, so SetInterleave has to be called afterwards.
    m_audioInfo.dwInitialFrames = 0;
    m_bAudioFormatSet = 1;
}

// Turns a preload in seconds into frames at the stream's current rate, so the frame time must be
// set first. The rate is cut to a whole number: 30000 / 1001 counts as 29, and half a second of
// preload becomes 14 frames.
void AviWriter::SetInterleave(int every, double preload)
{
    const DWORD fps = m_videoInfo.dwScale != 0 ? m_videoInfo.dwRate / m_videoInfo.dwScale : 0;
    m_audioInfo.dwInitialFrames = static_cast<DWORD>(static_cast<double>(fps) * preload);
    m_audioOptions.dwInterleaveEvery = static_cast<DWORD>(every);
}

int AviWriter::SetAudioFormat(PCMWAVEFORMAT format)
{
    // A format fixed by SetAudioIndex wins and the offered one is dropped without an error.
    if (!m_bAudioFormatLocked) {
        m_wfAudio = format;
        m_audioInfo.dwRate = format.wf.nSamplesPerSec;
        m_audioInfo.dwSampleSize = format.wf.nBlockAlign;
    }
    m_bAudioFormatSet = 1;
    return kWriterOk;
}

int AviWriter::Write(MediaFrame& frame, int)
{
    CString text;
    if (m_pFile == nullptr) {
        if (!m_bNameSet)
            return kWriterNoName;
        if (const int opened = OpenFile(frame); opened != 0) {
            text.Format("AviWriter::Write header failed %d\r\n", opened);
            Log(text, 0);
            return opened;
        }
    }
    // With a preload the sound is written ahead of the picture in each call; otherwise the picture
    // goes first.
    const bool preload = m_audioInfo.dwInitialFrames != 0;
    auto writeAudio = [&]() {
        const int written = WriteAudio(frame.m_pAudio);
        if (written != 0) {
            text.Format("AviWriter::WriteAudio failed %d\r\n", written);
            Log(text, 0);
        }
        return written;
    };
    if (preload && m_pAudio != nullptr && frame.m_pAudio != nullptr)
        if (const int written = writeAudio(); written != 0)
            return written;
    if (m_pVideo != nullptr && frame.m_pImage != nullptr) {
        if (const int written = WriteVideo(frame.m_pImage); written != 0) {
            text.Format("AviWriter::WriteVideo failed %d\r\n", written);
            Log(text, 0);
            return written;
        }
    }
    if (!preload && m_pAudio != nullptr && frame.m_pAudio != nullptr)
        if (const int written = writeAudio(); written != 0)
            return written;
    // Counted last, because WriteVideo and AudioDue take the count as the zero-based number of the
    // frame in hand.
    ++m_nFramesWritten;
    Log("Frame Written\r\n", 3);
    return kWriterOk;
}

// The first frame decides what the file contains: without a picture no video stream is created,
// and without sound or a chosen format no audio stream.
int AviWriter::OpenFile(MediaFrame& frame)
{
    if (const int made = MakeTempFileName(); made != 0)
        return made;
    const HRESULT opened = AVIFileOpen(&m_pFile, m_strTempName, OF_WRITE | OF_CREATE, nullptr);
    if (opened != AVIERR_OK || m_pFile == nullptr) {
        CString text;
        text.Format("AVIFileOpen: Unable to open %s ERROR(%d)\r\n", static_cast<LPCSTR>(m_strTempName),
                    static_cast<int>(opened));
        Log(text, 0);
        m_pFile = nullptr;
        return opened == AVIERR_MEMORY ? kWriterOutOfMemory : kWriterOpenFailed;
    }
    if (frame.m_pImage != nullptr && frame.m_pImage->GetImage() != nullptr) {
        const IplImage* image = frame.m_pImage->GetImage();
        // The first picture's real size overrides the one set earlier, and must do so before the
        // stream takes its format.
        if (image->width != m_bih.biWidth || image->height != m_bih.biHeight) {
            m_bih.biWidth = image->width;
            m_bih.biHeight = image->height;
            m_bih.biSizeImage = ImageSize();
        }
        if (CreateVideoStream() != 0)
            return kWriterStreamFailed;
        FreeDib(m_pDib);
        // Allocated after the stream is created, since the search for a codec format may have
        // lowered the bit depth.
        m_pDib = AllocDib(DibKind(m_bih.biBitCount), m_bih.biWidth, m_bih.biHeight);
        if (m_pDib != nullptr && m_bih.biBitCount == 8)
            m_pPalette->GetEntries(0, kPaletteEntries, reinterpret_cast<RGBQUAD*>(m_pDib + 1));
    }
    if (m_bNoAudio || (frame.m_pAudio == nullptr && !m_bAudioFormatSet))
        return kWriterOk;
    m_bAudioFormatSet = 1;
    return CreateAudioStream() != 0 ? kWriterStreamFailed : kWriterOk;
}

// The format as a stream expects it: the header, followed at 8 bits by the colour table, 40 + 256
// * 4 = 1064 bytes.
std::vector<BYTE> AviWriter::FormatCopy() const
{
    const size_t entries = m_bih.biBitCount == 8 ? kPaletteEntries : 0;
    std::vector<BYTE> copy(sizeof m_bih + entries * sizeof(RGBQUAD));
    std::memcpy(copy.data(), &m_bih, sizeof m_bih);
    if (entries != 0)
        m_pPalette->GetEntries(0, kPaletteEntries, reinterpret_cast<RGBQUAD*>(copy.data() + sizeof m_bih));
    return copy;
}

// Asks the codec what it would produce from our pictures, trying 24, then 16, then 8 bits from the
// current depth downwards. On success the input holds the accepted format and the writer has
// changed to its depth; on failure the compressed format is left empty.
bool AviWriter::QueryCompressedFormat(std::vector<BYTE>& input)
{
    Log("QueryCompressedFormat\r\n", 3);
    HIC hic = ICOpen(ICTYPE_VIDEO, m_videoOptions.fccHandler, ICMODE_COMPRESS);
    if (hic == nullptr)
        hic = ICOpen(ICTYPE_VIDEO, m_videoOptions.fccHandler, ICMODE_FASTCOMPRESS);
    if (hic == nullptr)
        return false;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(input.data());
    auto ask = [&]() {
        const LRESULT size = ICCompressGetFormatSize(hic, header);
        // Codec errors come back as negative numbers, so this catches them along with sizes too
        // small for a header.
        if (size < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)))
            return false;
        m_pCompressedFormat.assign(static_cast<size_t>(size), 0);
        return ICCompressGetFormat(hic, header, reinterpret_cast<BITMAPINFOHEADER*>(m_pCompressedFormat.data()))
               == ICERR_OK;
    };
    auto setDepth = [&](WORD bits) {
        header->biBitCount = bits;
        header->biClrUsed = bits == 8 ? kPaletteEntries : 0;
        header->biSizeImage = Stride(bits, header->biWidth) * std::abs(header->biHeight);
    };
    bool found = ask();
    if (!found && header->biBitCount == 24) {
        Log("Query 16 bit\r\n", 3);
        setDepth(16);
        found = ask();
    }
    // Also reached by 24-bit input, whose header the step above has already turned to 16 bits.
    if (!found && header->biBitCount == 16) {
        Log("Query 256 colour\r\n", 3);
        setDepth(8);
        input.resize(sizeof(BITMAPINFOHEADER) + kPaletteEntries * sizeof(RGBQUAD));
        // The resize may have moved the bytes. The lambdas hold the pointer by reference, so
        // renewing it here is enough for them.
        header = reinterpret_cast<BITMAPINFOHEADER*>(input.data());
        m_pPalette->GetEntries(0, kPaletteEntries, reinterpret_cast<RGBQUAD*>(input.data() + sizeof(BITMAPINFOHEADER)));
        found = ask();
    }
    ICClose(hic);
    if (!found) {
        m_pCompressedFormat.clear();
        return false;
    }
    // Brings the writer's header into line with the accepted depth, so that the DIB allocated
    // later and the sizes written match the stream.
    if (header->biBitCount != m_bih.biBitCount)
        SetBitDepth(header->biBitCount);
    return true;
}

// The file's stream is written directly for uncompressed pictures and wrapped in a compressing one
// otherwise; either way later code sees just m_pVideo.
int AviWriter::CreateVideoStream()
{
    Log("CreateVideoStream\r\n", 3);
    m_nFramesWritten = 0;
    m_nNextVideoFrame = 0;
    PAVISTREAM raw = nullptr;
    const HRESULT created = AVIFileCreateStream(m_pFile, &raw, &m_videoInfo);
    if (created != AVIERR_OK || raw == nullptr) {
        CString text;
        text.Format("CVS:AVIFileCreateStream(%x) FCC(%x) Scale(%d) Rate(%d) Quality (%d)\r\n",
                    static_cast<unsigned>(created), static_cast<unsigned>(m_videoInfo.fccHandler),
                    static_cast<int>(m_videoInfo.dwScale), static_cast<int>(m_videoInfo.dwRate),
                    static_cast<int>(m_videoInfo.dwQuality));
        Log(text, 0);
        return kWriterStreamFailed;
    }
    std::vector<BYTE> format = FormatCopy();
    m_videoOptions.lpFormat = &m_bih;
    m_videoOptions.cbFormat = sizeof m_bih;
    int result = kWriterOk;
    if (m_videoOptions.fccHandler == kDibHandler || m_videoOptions.fccHandler == 0) {
        m_pVideo = raw;
        // The second reference makes up for the release of raw below, which runs for both kinds of
        // stream.
        AVIStreamAddRef(m_pVideo);
    } else if (!QueryCompressedFormat(format)) {
        result = kWriterStreamFailed;
    } else {
        m_videoOptions.lpFormat = m_pCompressedFormat.data();
        m_videoOptions.cbFormat = static_cast<DWORD>(m_pCompressedFormat.size());
        if (AVIMakeCompressedStream(&m_pVideo, raw, &m_videoOptions, nullptr) != AVIERR_OK || m_pVideo == nullptr) {
            CString text;
            text.Format("MakeCompressedStream(%x)\r\n", static_cast<unsigned>(m_videoOptions.fccHandler));
            Log(text, 0);
            m_pVideo = nullptr;
            result = kWriterStreamFailed;
        }
    }
    // This is the format of the pictures handed in, not of the compressed result, and it must be
    // set before the first frame is written.
    if (result == kWriterOk
        && AVIStreamSetFormat(m_pVideo, 0, format.data(), static_cast<LONG>(format.size())) != AVIERR_OK)
        result = kWriterStreamFailed;
    AVIStreamRelease(raw);
    // A stream without a valid format must not stay behind, because Write takes a non-null
    // m_pVideo as ready.
    if (result != kWriterOk && m_pVideo != nullptr) {
        AVIStreamRelease(m_pVideo);
        m_pVideo = nullptr;
    }
    return result;
}

int AviWriter::CreateAudioStream()
{
    Log("CreateAudioStream\r\n", 3);
    m_nSamplesWritten = 0;
    // Taken again from the sound format, which may have changed since the record was filled. The
    // sample size is at least one byte.
    m_audioInfo.dwRate = m_wfAudio.wf.nSamplesPerSec;
    m_audioInfo.dwSampleSize = std::max<WORD>(m_wfAudio.wf.nBlockAlign, 1);
    // One sound chunk for each second of pictures, rounded up: 30000 / 1001 gives 30 frames.
    if (m_nOutputType == 6 && m_videoInfo.dwScale != 0)
        m_audioOptions.dwInterleaveEvery = static_cast<DWORD>(
            std::ceil(static_cast<double>(m_videoInfo.dwRate) / m_videoInfo.dwScale));
    if (IsMotionJpeg())
        m_videoInfo.dwInitialFrames = 0;
    if (AVIFileCreateStream(m_pFile, &m_pAudio, &m_audioInfo) != AVIERR_OK || m_pAudio == nullptr) {
        CString text;
        text.Format("AVIFileCreateStream(%d) rate(%d) SampleSize(%d)\r\n", 0, static_cast<int>(m_audioInfo.dwRate),
                    static_cast<int>(m_audioInfo.dwSampleSize));
        Log(text, 0);
        m_pAudio = nullptr;
        return kWriterStreamFailed;
    }
    if (AVIStreamSetFormat(m_pAudio, 0, &m_wfAudio, sizeof m_wfAudio) != AVIERR_OK) {
        CString text;
        text.Format("AVIStreamSetFormat(%d): FormatTag(%d) Channels(%d) SamplesPerSec(%d) BytesPerSec(%d) Align(%d)\r\n",
                    0, m_wfAudio.wf.wFormatTag, m_wfAudio.wf.nChannels, static_cast<int>(m_wfAudio.wf.nSamplesPerSec),
                    static_cast<int>(m_wfAudio.wf.nAvgBytesPerSec), m_wfAudio.wf.nBlockAlign);
        Log(text, 0);
        AVIStreamRelease(m_pAudio);
        m_pAudio = nullptr;
        return kWriterStreamFailed;
    }
    return kWriterOk;
}

// Tries the same frame number up to three times, logging each failure. The bits must hold
// biSizeImage bytes.
int AviWriter::WriteVideoFrame(const BYTE* bits, LONG frameNumber)
{
    int result = kWriterFrameFailed;
    for (int attempt = 0; attempt < kVideoWriteTries && result != kWriterOk; ++attempt) {
        const HRESULT written = AVIStreamWrite(m_pVideo, frameNumber, 1, bits, static_cast<LONG>(m_bih.biSizeImage),
                                               AVIIF_KEYFRAME, nullptr, nullptr);
        if (written == AVIERR_OK) {
            result = kWriterOk;
        } else {
            CString text;
            text.Format("ERROR (%x) in AVIStreamWrite: Frame %d, Frame(%d, %d) %d depth\r\n",
                        static_cast<unsigned>(written), static_cast<int>(frameNumber), static_cast<int>(m_bih.biWidth),
                        static_cast<int>(m_bih.biHeight), m_bih.biBitCount);
            Log(text, 0);
        }
    }
    // Remembered so that FlushHeldFrames can tell which held frames are already in the file.
    if (result == kWriterOk)
        m_nNextVideoFrame = frameNumber + 1;
    return result;
}

// With a delay of 3, frames 0 and 1 are only stored; frame 2 fills the ring and frame 0 is
// written, frame 3 then reuses slot 0 and frame 1 is written. The file thus lags two frames behind
// until the announced last frame, which writes out the whole ring.
int AviWriter::WriteVideo(const CIplImage* image)
{
    Log("AviWriter::WriteVideo\r\n", 3);
    DWORD delay = std::min(m_audioInfo.dwInitialFrames, kMaxHeldFrames);
    // Beyond the announced total there is no later frame to empty the ring, so pictures are
    // written straight away.
    if (m_nFramesWritten >= m_nTotalFrames)
        delay = 0;
    if (image == nullptr || m_pDib == nullptr || !image->ToDib(m_pDib)) {
        Log("No Video frame to write!\r\n", 0);
        return kWriterStreamFailed;
    }
    const BYTE* bits = GetDibBits(m_pDib);
    const LONG frame = m_nFramesWritten;
    if (delay == 0)
        return WriteVideoFrame(bits, frame);
    m_nHeldDelay = delay;
    BYTE*& slot = m_pDelayed[static_cast<size_t>(frame % delay)];
    if (slot == nullptr)
        slot = new BYTE[m_bih.biSizeImage];
    // A copy is needed because the next picture overwrites the DIB.
    std::memcpy(slot, bits, m_bih.biSizeImage);
    // The next slot holds the oldest frame; while it is empty the ring has not filled up yet.
    if (m_pDelayed[static_cast<size_t>((frame + 1) % delay)] == nullptr)
        return kWriterOk;
    const LONG count = m_nTotalFrames == frame + 1 ? static_cast<LONG>(delay) : 1;
    for (LONG i = 1; i <= count; ++i) {
        const BYTE* held = m_pDelayed[static_cast<size_t>((frame + i) % delay)];
        if (held == nullptr)
            return kWriterOk;
        if (const int written = WriteVideoFrame(held, frame + i - static_cast<LONG>(delay)); written != kWriterOk)
            return written;
    }
    return kWriterOk;
}

// Writes the frames still in the ring, also for a production too short to have filled it. With a
// delay of 3 and an early end after 5 frames, 0 to 2 are in the file, so 3 and 4 follow from slots
// 0 and 1. After a regular last frame the loop finds nothing to do.
int AviWriter::FlushHeldFrames()
{
    if (m_pVideo == nullptr || m_nHeldDelay == 0)
        return kWriterOk;
    for (LONG frame = std::max<LONG>(m_nNextVideoFrame, m_nFramesWritten - static_cast<LONG>(m_nHeldDelay));
         frame < m_nFramesWritten; ++frame) {
        const BYTE* held = m_pDelayed[static_cast<size_t>(frame % m_nHeldDelay)];
        if (held == nullptr)
            continue;
        if (const int written = WriteVideoFrame(held, frame); written != kWriterOk)
            return written;
    }
    return kWriterOk;
}

// Decides whether the gathered sound goes out with the current frame. Normally that is once per
// interval, for an interval of 30 at frames 29, 59 and so on, and at the announced last frame.
// "pending" says whether sound was waiting before this frame's block was added.
bool AviWriter::AudioDue(bool pending) const
{
    const DWORD interval = std::max<DWORD>(m_audioOptions.dwInterleaveEvery, 1);
    const bool last = m_nTotalFrames == m_nFramesWritten + 1;
    if (!IsMotionJpeg() || m_nOutputType == 6)
        return (m_nFramesWritten + 1) % static_cast<int>(interval) == 0 || last;
    if (m_nFramesWritten >= m_nTotalFrames - 1)
        return true;
    const double fps = m_videoInfo.dwScale != 0 ? static_cast<double>(m_videoInfo.dwRate) / m_videoInfo.dwScale : 0;
    const int e = static_cast<int>(fps);
    // Below one frame a second there is no half second to count in, so sound goes out with each
    // frame.
    if (e <= 0)
        return true;
    // Two chunks a second: half the frame rate apart.
    const int half = std::max(e / 2, 1);
    const int k = m_nFramesWritten % e;
    // At 30 frames a second, chunks fall on frames 14 and 29 of the second, the latter if sound
    // was waiting.
    if (e % 2 == 0)
        return k + 1 == half || (k + 1 == e && pending);
    // An odd count does not halve evenly: 29 gives a half of 14, so chunks fall on frames 13 and
    // 28, and on frame 0 of a second if something was left over.
    const int target = k < static_cast<int>(fps / 2) ? half : 2 * half + 1;
    return k + 1 == target || (k == 0 && pending);
}

int AviWriter::WriteAudio(const CWaveBuffer* block)
{
    Log("WriteAudio\r\n", 3);
    if (block == nullptr) {
        Log("WriteAudio -- no wave data\r\n", 0);
        return kWriterStreamFailed;
    }
    // Room for a second of sound, and at least one sample block; settled at the first block from
    // the format then in force.
    if (m_nAccumCapacity == 0) {
        m_nAccumCapacity = std::max<DWORD>(m_wfAudio.wf.nAvgBytesPerSec, m_wfAudio.wf.nBlockAlign);
        m_pAudioAccum.reserve(m_nAccumCapacity);
    }
    const bool pending = !m_pAudioAccum.empty();
    const BYTE* bytes = block->m_pData;
    const size_t length = bytes != nullptr ? block->m_nLength : 0;
    // The inner minimum keeps the unsigned subtraction from wrapping when leftovers already exceed
    // the capacity. With 176400 bytes of room and 176000 taken, a block of 1000 puts 400 in the
    // buffer and 600 in the overflow.
    const size_t fits = std::min(length, m_nAccumCapacity - std::min(m_nAccumCapacity, m_pAudioAccum.size()));
    m_pAudioAccum.insert(m_pAudioAccum.end(), bytes, bytes + fits);
    m_overflow.insert(m_overflow.end(), bytes + fits, bytes + length);
    if (!AudioDue(pending))
        return kWriterOk;
    const WORD align = std::max<WORD>(m_wfAudio.wf.nBlockAlign, 1);
    // Whole sample blocks only: 10 bytes at 4 a block make 2 samples, and the other 2 bytes wait.
    const LONG samples = static_cast<LONG>(m_pAudioAccum.size() / align);
    LONG written = 0;
    if (samples > 0) {
        const HRESULT result = AVIStreamWrite(m_pAudio, m_nSamplesWritten, samples, m_pAudioAccum.data(),
                                              samples * align, AVIIF_KEYFRAME, &written, nullptr);
        if (result != AVIERR_OK) {
            CString text;
            text.Format("Audio: AVIStreamWrite(%x)\r\n", static_cast<unsigned>(result));
            Log(text, 0);
            // A file that cannot take more (a full disk) is the failed write
            // it is for the pictures too, whichever stream meets it first.
            return result == AVIERR_FILEWRITE ? kWriterFrameFailed : kWriterStreamFailed;
        }
    }
    // The position in the stream counts samples, not bytes, and moves by what the stream reports
    // as written.
    m_nSamplesWritten += std::min(samples, written);
    // Partial samples and what did not fit wait for the next chunk.
    std::vector<BYTE> rest(m_pAudioAccum.begin() + static_cast<std::ptrdiff_t>(samples) * align, m_pAudioAccum.end());
    // The overflow came in later than the leftover bytes, so it is appended behind them to keep
    // the sound in order.
    rest.insert(rest.end(), m_overflow.begin(), m_overflow.end());
    m_overflow.clear();
    m_pAudioAccum.swap(rest);
    return kWriterOk;
}

int AviWriter::Close(int finish)
{
    Log("AviWriter::Close\r\n", 3);
    int result = kWriterOk;
    // A production that ends before its announced last frame still gets
    // the frames held behind the audio.
    if (finish && m_pFile != nullptr)
        result = FlushHeldFrames();
    // Sound that was not yet due is written as a last, shorter chunk; an incomplete sample block
    // at its end is dropped.
    if (finish && m_pFile != nullptr && m_pAudio != nullptr && !m_pAudioAccum.empty()) {
        const WORD align = std::max<WORD>(m_wfAudio.wf.nBlockAlign, 1);
        const LONG samples = static_cast<LONG>(m_pAudioAccum.size() / align);
        if (samples > 0)
            AVIStreamWrite(m_pAudio, m_nSamplesWritten, samples, m_pAudioAccum.data(), samples * align, AVIIF_KEYFRAME,
                           nullptr, nullptr);
    }
    m_pAudioAccum.clear();
    m_overflow.clear();
    // The streams belong to the file and are released before it.
    if (m_pVideo != nullptr) {
        AVIStreamRelease(m_pVideo);
        m_pVideo = nullptr;
    }
    if (m_pAudio != nullptr) {
        AVIStreamRelease(m_pAudio);
        m_pAudio = nullptr;
    }
    m_nSamplesWritten = 0;
    // With no file open there is nothing to finish, so a repeated Close does no harm.
    if (m_pFile == nullptr)
        return kWriterOk;
    // Releasing the file closes it, which has to happen before FinishFile takes over the temporary
    // file.
    AVIFileRelease(m_pFile);
    m_pFile = nullptr;
    // The slots were sized for this file's pictures; emptying them also makes the ring of a next
    // file start unfilled.
    for (BYTE*& slot : m_pDelayed) {
        delete[] slot;
        slot = nullptr;
    }
    m_nHeldDelay = 0;
    // If held frames could not be written, the file is not finished even when asked, and the
    // caller gets that first error.
    const int finished = FinishFile(result == kWriterOk ? finish : 0);
    return result != kWriterOk ? result : finished;
}
