/*
 * Encodes a production to MPEG through the GoMotion library, which writes the temporary file
 * itself. SetMpegParams turns the settings record into picture size, sound format and encoder
 * parameters, and has to run before the first Write, because that frame opens the encoder with
 * them. The same first frame fixes whether the encoder is opened with video and with sound. Each
 * later Write hands over the picture and then the sound. Close ends the encoder before the file is
 * finished or dropped. All calls go through one process-wide encoder state, so two writers cannot
 * encode at once.
 */
#include "Win32/Produce/MpegWriter.h"

#include <algorithm>
#include <cstring>

#include "Platform/Outside/GoMotion/GoMotion.h"
#include "Platform/Outside/Ipl/Ipl.h"
#include "Platform/Win/Base/Bitmap.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Produce/ProfiledWriter.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

IMPLEMENT_DYNAMIC(CAudioBuf, CObject)

namespace {

// The encoder's state, one per process.
struct EncoderState {
    void* context = nullptr;
    int hasVideo = 0;
    int hasAudio = 0;
    GoMotionAudioFrame audio{};
};
EncoderState g_encoder;

// Words of the parameter block the writer reads or sets.
constexpr int kRateCodeWord = 3;
constexpr int kFixedWord = 5;
constexpr int kAspectWord = 8;
constexpr int kFormatWord = 9;
constexpr int kStereoWord = 11;
constexpr int kSampleRateWord = 13;
constexpr int kTotalFramesWord = 22;
// The settings' words 0..6 come before the parameter words.
constexpr int kFirstParamWord = 7;

void LogError(LPCSTR text)
{
    if (CShellServices::Get().GetDebugLevel() > 0)
        CShellServices::Get().WriteDebugLog(text);
}

} // namespace

CAudioBuf::CAudioBuf(DWORD size)
{
    m_hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (m_hMem != nullptr)
        m_pData = static_cast<BYTE*>(GlobalLock(m_hMem));
    // Covers both failures: no block was allocated, or the block could not be locked.
    if (m_pData == nullptr)
        m_bAllocFailed = TRUE;
}

CAudioBuf::~CAudioBuf()
{
    if (m_hMem != nullptr) {
        // The lock is released before the block is freed, and only if locking had succeeded.
        if (m_pData != nullptr)
            GlobalUnlock(m_hMem);
        GlobalFree(m_hMem);
    }
}

MMpegWriter::MMpegWriter()
{
    m_nOutputType = 2;
    m_strExtension = ".mpg";
    m_nBitDepth = 24;
    m_nWidth = 352;
    m_nHeight = 240;
    // 16-bit stereo at 44100 Hz: 4 bytes a sample frame, so 44100 * 4 = 176400 bytes a second.
    m_wfAudio = PCMWAVEFORMAT{{WAVE_FORMAT_PCM, 2, 44100, 176400, 4}, 16};
    g_encoder.hasAudio = 0;
}

MMpegWriter::~MMpegWriter()
{
    if (!m_bClosed)
        Close(0);
}

int MMpegWriter::SetMpegParams(const INT32 words[kSettingsWords])
{
    m_nWidth = words[4];
    m_nHeight = words[5];
    // Parameter word n is settings word n + 7, so the rate code in parameter word 3 comes from
    // settings word 10.
    std::copy(words + kFirstParamWord, words + kFirstParamWord + kParamWords, m_params.begin());
    // Replaces the value just copied: format 1 gives 8, format 2 gives 12, anything else 1. The
    // settings' own word here has no effect.
    m_params[kAspectWord] = m_params[kFormatWord] == 1 ? 8 : m_params[kFormatWord] == 2 ? 12 : 1;
    // The stereo word is one less than the channel count: 0 gives mono, 1 stereo, and values
    // outside that are clamped to one of the two.
    const WORD channels = static_cast<WORD>(std::clamp(m_params[kStereoWord] + 1, 1, 2));
    const DWORD rate = static_cast<DWORD>(std::max(m_params[kSampleRateWord], 0));
    m_wfAudio.wf.wFormatTag = WAVE_FORMAT_PCM;
    m_wfAudio.wf.nChannels = channels;
    m_wfAudio.wf.nSamplesPerSec = rate;
    m_wfAudio.wBitsPerSample = 16;
    m_wfAudio.wf.nBlockAlign = static_cast<WORD>(channels * 2);
    m_wfAudio.wf.nAvgBytesPerSec = m_wfAudio.wf.nBlockAlign * rate;
    static const double rates[] = {23.97, 24.0, 25.0, 29.97, 30.0};
    const int code = m_params[kRateCodeWord];
    // The result is cut to whole microseconds: code 4 gives 1000000 / 29.97 = 33366.
    // GetFramePeriod keeps the exact fraction for timing that must not drift.
    if (code >= 1 && code <= 5)
        m_nFrameTime = static_cast<DWORD>(1000000.0 / rates[code - 1]);
    return kWriterOk;
}

FramePeriod MMpegWriter::GetFramePeriod() const
{
    static constexpr FramePeriod kPeriods[] = {{1001, 24000}, {1, 24}, {1, 25}, {1001, 30000}, {1, 30}};
    const int code = m_params[kRateCodeWord];
    return code >= 1 && code <= 5 ? kPeriods[code - 1] : MediaWriter::GetFramePeriod();
}

int MMpegWriter::Open(bool hasVideo, bool hasAudio)
{
    if (m_strTempName.IsEmpty()) {
        if (const int made = MakeTempFileName(); made != kWriterOk)
            return made;
    }
    g_encoder.context = GoMotionCreateContext();
    // The total must have been set before the first Write, since the encoder gets it only here.
    m_params[kTotalFramesWord] = m_nTotalFrames;
    // The library gets a copy, so the fixed word set below does not alter m_params.
    std::array<INT32, kParamWords> params = m_params;
    params[kFixedWord] = 20;

    BITMAPINFOHEADER picture{40, m_nWidth, m_nHeight, 1, 24, BI_RGB,
                             static_cast<DWORD>(m_nWidth) * static_cast<DWORD>(m_nHeight) * 3, 0, 0, 0, 0};
    WAVEFORMATEX sound{m_wfAudio.wf.wFormatTag, m_wfAudio.wf.nChannels, m_wfAudio.wf.nSamplesPerSec,
                       m_wfAudio.wf.nAvgBytesPerSec, m_wfAudio.wf.nBlockAlign, m_wfAudio.wBitsPerSample, 0};
    // The record carries addresses of locals and of the temporary name's text, so it must not be
    // kept beyond this function.
    INT_PTR record[GOMOTION_OPEN_WORDS] = {};
    record[GOMOTION_OPEN_VIDEO_FORMAT] = reinterpret_cast<INT_PTR>(&picture);
    record[GOMOTION_OPEN_AUDIO_FORMAT] = reinterpret_cast<INT_PTR>(&sound);
    record[GOMOTION_OPEN_HAS_VIDEO] = hasVideo ? 1 : 0;
    record[GOMOTION_OPEN_HAS_AUDIO] = hasAudio ? 1 : 0;
    record[GOMOTION_OPEN_PATH] = reinterpret_cast<INT_PTR>(static_cast<LPCSTR>(m_strTempName));
    // On failure the context stays allocated and m_bEncoderReady stays 0; Close then deletes the
    // context without closing an encoder.
    if (OpenGoMotionEncoder(g_encoder.context, record, params.data()) < 0) {
        LogError("The MPEG encoder could not be opened\r\n");
        return kWriterOpenFailed;
    }
    m_bEncoderReady = 1;
    return kWriterOk;
}

int MMpegWriter::PassAudio(const BYTE* bytes, DWORD length)
{
    // A block larger than the staging buffer goes in pieces of whole sample
    // frames.
    const DWORD align = std::max<DWORD>(m_wfAudio.wf.nBlockAlign, 1);
    // Rounded down to whole sample frames. With 4-byte frames a piece is 61440 bytes, so a block
    // of 100000 goes as 61440 and then 38560.
    const DWORD piece = CAudioBuf::kSize / align * align;
    for (DWORD done = 0; done < length;) {
        const DWORD count = std::min(piece, length - done);
        std::memcpy(m_pAudioBuf->m_pData, bytes + done, count);
        g_encoder.audio = {m_pAudioBuf->m_pData, count};
        DWORD out = 0;
        if (CompressAudioFrame(g_encoder.context, &g_encoder.audio, &out) < 0)
            return kWriterStreamFailed;
        done += count;
    }
    return kWriterOk;
}

int MMpegWriter::Write(MediaFrame& frame, int)
{
    if (m_bClosed)
        return kWriterClosed;
    const CWaveBuffer* audio = frame.m_pAudio;
    const bool carriesAudio = audio != nullptr && audio->m_pData != nullptr && audio->m_nLength > 0;
    const CIplImage* image = frame.m_pImage;
    const bool carriesImage = image != nullptr && image->GetImage() != nullptr;
    if (!m_bOpened) {
        // Set before the attempt, so a failed opening is not tried again: later frames stop at the
        // m_bEncoderReady test.
        m_bOpened = 1;
        g_encoder.audio = {};
        g_encoder.hasAudio = carriesAudio ? 1 : 0;
        if (g_encoder.hasAudio) {
            m_pAudioBuf = std::make_unique<CAudioBuf>(CAudioBuf::kSize);
            if (m_pAudioBuf->m_bAllocFailed)
                return kWriterOutOfMemory;
        }
        g_encoder.hasVideo = carriesImage ? 1 : 0;
        if (const int opened = Open(carriesImage, carriesAudio); opened != kWriterOk)
            return opened;
    }
    if (!m_bEncoderReady)
        return kWriterOpenFailed;

    g_encoder.hasVideo = carriesImage ? 1 : 0;
    if (carriesImage) {
        // A picture of another size is scaled to the encoder's.
        std::unique_ptr<CIplImage> scaled;
        const CIplImage* sized = ImageOfSize(image, m_nWidth, m_nHeight, scaled);
        if (sized == nullptr)
            return kWriterFrameFailed;
        const IplImage* picture = sized->GetImage();
        if (picture->nChannels != 3 || picture->depth != IPL_DEPTH_8U || picture->imageData == nullptr)
            return kWriterFrameFailed;
        // The top-down picture read from its last row up is the bottom-up
        // picture the encoder takes.
        const BYTE* bottom = reinterpret_cast<const BYTE*>(picture->imageData) +
                             static_cast<ptrdiff_t>(m_nHeight - 1) * picture->widthStep;
        DWORD out = 0;
        if (CompressVideoRows(g_encoder.context, bottom, -picture->widthStep, &out) < 0)
            return kWriterFrameFailed;
    }

    g_encoder.hasAudio = carriesAudio ? 1 : 0;
    if (carriesAudio) {
        // The staging buffer exists only if the first frame had sound, so its absence marks an
        // encoder without a sound stream. The frame still succeeds and its picture is kept.
        if (!m_pAudioBuf) {
            // The encoder was opened without sound: it has no stream to take
            // this block.
            if (!m_bAudioRefused)
                LogError("Sound after a first frame without sound is not encoded\r\n");
            m_bAudioRefused = 1;
        } else if (const int passed = PassAudio(audio->m_pData, audio->m_nLength); passed != kWriterOk) {
            return passed;
        }
    }
    return kWriterOk;
}

int MMpegWriter::Close(int finish)
{
    int result = kWriterOk;
    if (!m_bClosed) {
        // Encoder shutdown runs once, but FinishFile below runs on every call: the producer calls
        // Close(0) after a failed Close(1).
        m_bClosed = 1;
        if (m_bOpened && g_encoder.context != nullptr) {
            // The encoder is closed before its context is deleted, and both come before
            // FinishFile, because the library writes the file itself.
            if (m_bEncoderReady && CloseGoMotionEncoder(g_encoder.context) < 0)
                result = kWriterOpenFailed;
            GoMotionDeleteContext(g_encoder.context);
            g_encoder.context = nullptr;
        }
    }
    m_pAudioBuf.reset();
    if (finish && (!m_bEncoderReady || result != kWriterOk)) {
        // Nothing complete to put in the target's place.
        FinishFile(0);
        return kWriterOpenFailed;
    }
    return FinishFile(finish && m_bEncoderReady);
}

int MMpegWriter::HandleNotify(long)
{
    // CProducer::ForwardGraphEvent turns this 0 into a result of 1.
    return 0;
}

int MMpegWriter::SetAudioFormat(PCMWAVEFORMAT)
{
    // The offered format is dropped but reported as accepted; for MPEG the producer then takes the
    // writer's own format as its mixing format.
    return kWriterOk;
}
