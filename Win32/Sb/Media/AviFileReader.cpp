/*
 * Opens the first audio stream of a file through AVIFile and hands it out frame by frame in the
 * caller's PCM format. The constructor validates the format, then turns the stream's length and
 * the start offset into sample positions and times. SetFrameTime fixes how far one GetAudio call
 * moves m_tPosition, and SetInOut and Seek choose the range. GetAudio creates the klAudStreamSrc
 * when the first sound is due and deletes it when the position reaches the end of the range.
 * Failures during opening release the file and leave a code in m_nOpenError or m_nError.
 */
#include "Win32/Sb/Media/AviFileReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Win32/Sb/Audio/AudioProcessor.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Media/AudStreamSrc.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

namespace {

// Readers start with a frame time of a fifteenth of a second until the
// caller sets its own.
constexpr double kDefaultFrameMicroseconds = 1000000.0 / 15;

CMediaTime Microseconds(double microseconds) { return CMediaTime::FromMilliseconds(microseconds / 1000.0); }

} // namespace

CAviFileReader::CAviFileReader(LPCSTR path, INT open, INT startOffset, INT)
{
    if (AVIFileOpen(&m_pFile, path, OF_READ, nullptr) != AVIERR_OK) {
        m_pFile = nullptr;
        m_nOpenError = kNotOpened;
        return;
    }
    if (AVIFileInfo(m_pFile, &m_FileInfo, sizeof m_FileInfo) != AVIERR_OK) {
        m_nOpenError = kNoFileInfo;
        ReleaseFile();
        return;
    }
    if (AVIFileGetStream(m_pFile, &m_pStream, streamtypeAUDIO, 0) != AVIERR_OK) {
        m_pStream = nullptr;
        m_nOpenError = kNoAudioStream;
        ReleaseFile();
        return;
    }
    // Without its information the stream is of no use: stop here rather
    // than go on with a released file.
    if (AVIStreamInfo(m_pStream, &m_StreamInfo, sizeof m_StreamInfo) != AVIERR_OK) {
        m_nOpenError = kNoFileInfo;
        ReleaseFile();
        return;
    }
    LONG size = 0;
    // The call without a buffer asks for the format's size. A plain PCM header may be 16 bytes
    // long, without cbSize, so the test is against PCMWAVEFORMAT.
    if (AVIStreamReadFormat(m_pStream, 0, nullptr, &size) != AVIERR_OK || size < static_cast<LONG>(sizeof m_Format)) {
        m_nOpenError = kNoFormat;
        ReleaseFile();
        return;
    }
    // Zero-padded to at least a whole WAVEFORMATEX: a 16-byte format gets an 18-byte block, so the
    // later copy and the cast for acmFormatSuggest stay inside it.
    m_pFormatBlock.assign(static_cast<std::size_t>(std::max<LONG>(size, sizeof(WAVEFORMATEX))), 0);
    if (AVIStreamReadFormat(m_pStream, 0, m_pFormatBlock.data(), &size) != AVIERR_OK) {
        m_nOpenError = kNoFormat;
        ReleaseFile();
        return;
    }
    std::memcpy(&m_Format, m_pFormatBlock.data(), sizeof m_Format);
    // A rate no sound has is a damaged header: read at it, three seconds of
    // sound stamped 1 Hz would last a day and be resampled by the ratio.
    // The file opens without sound, as one of no sound format does.
    if (!CAudioProcessor::IsSoundRate(m_Format.wf.nSamplesPerSec)) {
        m_bOpen = open;
        return;
    }
    std::memcpy(&m_NativeFormat, m_pFormatBlock.data(), sizeof m_NativeFormat);
    if (size < static_cast<LONG>(sizeof(WAVEFORMATEX)))
        m_NativeFormat.cbSize = 0;
    // A compressed format is accepted only when the compression manager can name a PCM format to
    // convert it to.
    bool usable = m_Format.wf.wFormatTag == WAVE_FORMAT_PCM;
    if (!usable) {
        m_PcmSuggestion.wFormatTag = WAVE_FORMAT_PCM;
        usable = acmFormatSuggest(nullptr, reinterpret_cast<const WAVEFORMATEX*>(m_pFormatBlock.data()),
                                  &m_PcmSuggestion, sizeof m_PcmSuggestion, ACM_FORMATSUGGESTF_WFORMATTAG)
                 == MMSYSERR_NOERROR;
    }
    if (!usable) {
        // Goes into m_nError, the value Close() returns; the other failures of this constructor go
        // into m_nOpenError.
        m_nError = kNoPcmForm;
        ReleaseFile();
        return;
    }
    m_bHasAudio = 1;
    const LONG length = AVIStreamLength(m_pStream);
    if (length == -1) {
        m_nOpenError = kNoLength;
        ReleaseFile();
        return;
    }
    m_bOpen = open;
    m_bFailed = 0;
    LONG sampleBytes = 0;
    // Without a buffer the read only reports how many bytes one sample takes.
    AVIStreamRead(m_pStream, AVIStreamStart(m_pStream), 1, nullptr, 0, &sampleBytes, nullptr);
    m_nSampleBytes = sampleBytes;
    m_nStartSample = AVIStreamStart(m_pStream);
    // One past the last sample; SampleAt may return this value.
    m_nEndSample = m_nStartSample + length;
    m_nBytesPerSecond = static_cast<INT>(m_Format.wf.nAvgBytesPerSec);
    m_nSampleRate = static_cast<INT>(m_Format.wf.nSamplesPerSec);
    // The stream's time is in milliseconds, the members below are in microseconds: a 10 s stream
    // gives 10,000,000.
    const double duration = static_cast<double>(AVIStreamSampleToTime(m_pStream, length)) * 1000.0;
    // An offset past the end leaves nothing to play, never a negative length.
    const double start = std::clamp(static_cast<double>(startOffset), 0.0, duration);
    // With 10,000,000 of sound and an offset of 2,500,000, the start is 2,500,000 and the length
    // 7,500,000. A negative offset counts as 0.
    m_nStartUs = static_cast<INT>(start);
    m_nLengthUs = static_cast<INT>(duration - start);
    m_tLength = Microseconds(m_nLengthUs);
    m_tPosition = Microseconds(m_nStartUs);
    m_tStart = m_tPosition;
    m_tIn = m_tPosition;
    m_tSourceFrame = Microseconds(static_cast<INT>(kDefaultFrameMicroseconds));
    // Needs m_Format, m_nBytesPerSecond and m_nSampleRate, and SampleAt below needs the first and
    // last sample, so both come after those are set.
    SetFrameTime(Microseconds(static_cast<INT>(kDefaultFrameMicroseconds)));
    m_nInSample = SampleAt(m_tIn);
    m_nOutSample = m_nEndSample;
    m_nCurSample = m_nInSample;
}

CAviFileReader::~CAviFileReader()
{
    // The source reads from m_pStream, so it goes before the stream is released.
    delete m_pSource;
    m_pSource = nullptr;
    ReleaseFile();
}

// Clears both pointers, so that the destructor may call it again after a failed opening, and
// IsOpen and SampleAt can tell that the stream is gone.
void CAviFileReader::ReleaseFile()
{
    if (m_pStream != nullptr)
        AVIStreamRelease(m_pStream);
    if (m_pFile != nullptr)
        AVIFileRelease(m_pFile);
    m_pStream = nullptr;
    m_pFile = nullptr;
}

INT CAviFileReader::SampleAt(const CMediaTime& time) const
{
    if (m_pStream == nullptr)
        return 0;
    // Works in whole milliseconds: 1.5 s of a 44100 Hz stream starting at sample 0 is sample
    // 66150. The -1 of a failed conversion is clamped to the first sample.
    const LONG sample = AVIStreamTimeToSample(m_pStream, static_cast<LONG>(time.GetMilliseconds()));
    return std::clamp<INT>(sample, m_nStartSample, m_nEndSample);
}

void CAviFileReader::SetInOut(CMediaTime in, CMediaTime out)
{
    // An empty or reversed range is ignored and the old one stays.
    if (!(out.GetSeconds() > in.GetSeconds()))
        return;
    m_tLength = out - in;
    m_tIn = in;
    m_nInSample = SampleAt(in);
    m_nOutSample = SampleAt(out);
    m_nCurSample = m_nInSample;
}

// Moves the window without changing its length: in a 10 s file with a length of 4 s, a seek to 8 s
// puts the out sample at the stream's end, not at 12 s. Also clears the end mark that GetAudio
// sets.
CMediaTime CAviFileReader::Seek(CMediaTime time)
{
    m_nInSample = SampleAt(time);
    m_nOutSample = std::clamp<INT>(SampleAt(time + m_tLength), m_nStartSample, m_nEndSample);
    m_nCurSample = m_nInSample;
    m_tPosition = time;
    m_bAtEnd = 0;
    return m_tPosition;
}

CMediaTime CAviFileReader::SetFrameTime(CMediaTime frameTime)
{
    m_tFrame = frameTime;
    const double microseconds = frameTime.GetTotalMicroseconds();
    // At least 1, because a format that was never read or has no block size would divide by zero
    // below.
    const INT align = std::max<INT>(m_Format.wf.nBlockAlign, 1);
    const auto bytes = static_cast<LONGLONG>(static_cast<double>(m_nBytesPerSecond) * microseconds / 1000000.0);
    // Rounded up to whole blocks, while the sample count is cut down. At 176400 bytes per second,
    // 4-byte blocks and 66,666 microseconds, 11759 bytes become 11760; at 44100 Hz the samples are
    // 2939.
    m_nFrameBytes = static_cast<INT>((bytes + align - 1) / align * align);
    m_nFrameSamples = static_cast<INT>(static_cast<double>(m_nSampleRate) * microseconds / 1000000.0);
    return m_tFrame;
}

// Returns a new frame that the reader keeps no pointer to, or null when memory runs out. A failed
// reader returns an empty frame and does not move on.
MediaFrame* CAviFileReader::GetAudio(INT* failed, WAVEFORMATEX* format, INT want)
{
    auto* frame = new (std::nothrow) MediaFrame;
    if (failed != nullptr)
        *failed = m_bFailed;
    if (frame == nullptr || m_bFailed)
        return frame;
    if (want && format != nullptr) {
        auto* block = MakeSoundBlock(format);
        frame->m_pAudio = block;
        if (m_pSource == nullptr) {
            const double delay = m_tDelay.GetSeconds();
            const double frameSeconds = m_tFrame.GetSeconds();
            // The delay shrinks before it is tested, so the call that uses up the rest already
            // carries sound. A delay of 100 ms with 40 ms frames leaves 60, 20 and 0: two silent
            // blocks, then sound.
            m_tDelay = delay >= frameSeconds ? m_tDelay - m_tFrame : CMediaTime();
            // Still waiting: a silent block, and the position stays.
            if (m_tDelay.GetSeconds() > 0.0)
                return frame;
        }
        if (m_pSource == nullptr && block != nullptr && block->m_pBlock != nullptr && format->nBlockAlign != 0
            && m_pStream != nullptr) {
            // The largest block the frames' shares of sound make, so that
            // none is filled short.
            const DWORD most = std::max<DWORD>(block->m_nCapacity / format->nBlockAlign,
                                               MostSoundSamples(format->nSamplesPerSec));
            // Built for the format of this call and kept until the end of the range, so the caller
            // has to stay with one format while playing.
            m_pSource = new (std::nothrow) klAudStreamSrc(m_pStream, format, static_cast<INT>(most));
            if (m_pSource != nullptr && m_pSource->IsValid()) {
                m_pSource->SetReadPosition(SampleAt(m_tPosition));
                m_pSource->SetRewindPosition(m_nInSample);
            } else {
                // An unusable source is dropped; the next call that wants sound tries again.
                delete m_pSource;
                m_pSource = nullptr;
            }
        }
        if (m_pSource != nullptr && block != nullptr && block->m_pBlock != nullptr)
            m_pSource->Read(block);
    }
    // The position also advances when no sound was wanted or no source could be made, so time
    // keeps running for the caller.
    m_tPosition = m_tPosition + m_tFrame;
    // The small tolerance absorbs rounding in the summed frame times. With a range of 1 s from 0
    // and frames of 0.25 s, the fourth call reaches the end and still returns its sound.
    if (m_tPosition.GetSeconds() >= (m_tIn + m_tLength).GetSeconds() - 1e-9) {
        m_bAtEnd = 1;
        m_nCurSample = m_nInSample;
        // Sound wanted after this needs a new source, which starts at m_tPosition.
        delete m_pSource;
        m_pSource = nullptr;
        m_bFadeInDue = 0;
        m_bFadeOutDue = 0;
    }
    return frame;
}

MediaFrame* CAviFileReader::GetNativeFrame(INT* failed, INT, INT)
{
    if (failed != nullptr)
        *failed = m_bFailed;
    // The frame is empty: this reader delivers its sound through GetAudio.
    return new (std::nothrow) MediaFrame;
}

INT CAviFileReader::IsOpen() { return m_bOpen && m_pFile != nullptr && m_pStream != nullptr ? 1 : 0; }

INT CAviFileReader::HasVideo() { return 0; }

INT CAviFileReader::HasAudio() { return m_bHasAudio; }

INT CAviFileReader::GetAudioFormat(WAVEFORMATEX* format)
{
    // Copies the 16 bytes of PCMWAVEFORMAT, so the caller's cbSize keeps its old value.
    if (format != nullptr)
        std::memcpy(format, &m_Format, sizeof m_Format);
    return 1;
}

// Points into the reader and is valid only as long as it lives. For a compressed format cbSize may
// count extra bytes; those are in m_pFormatBlock, not behind this structure.
WAVEFORMATEX* CAviFileReader::GetNativeAudioFormat() { return &m_NativeFormat; }

// Releases nothing; the destructor does that.
SHORT CAviFileReader::Close() { return static_cast<SHORT>(m_nError); }
