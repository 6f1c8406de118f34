/*
 * Feeds one production to the Windows Media writer, a frame at a time. The first Write opens the
 * output: it settles a temporary name, loads the system profile and lets CWMOutput declare its
 * inputs and begin writing. From then on a frame's sound and picture go out under one shared
 * running time, which moves on by one frame time per call. Close ends the writing, lets go of the
 * writer, has FinishFile deal with the temporary file and then indexes the result, in that order.
 */
#include "Win32/Produce/AsfWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/DShow/Api/Guids.h"
#include "Platform/Outside/Ipl/Ipl.h"
#include "Platform/Outside/WindowsMedia/WindowsMedia.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/Kernel/System.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"

namespace {

// Clears the caller's pointer as well, so releasing the same member twice does nothing the second
// time.
template <typename T>
void ReleaseOf(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

void LogTrace(LPCSTR text)
{
    if (CShellServices::Get().GetDebugLevel() > 3)
        CShellServices::Get().WriteDebugLog(text);
}

// Sets WMT_CLOSED's event; counted with interlocked operations because
// the indexer reports from a thread of its own.
class IndexStatus final : public wmf::StatusCallback {
public:
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_count)); }
    ULONG Release() override
    {
        // The count to act on is the one the decrement returned; reading m_count again could see
        // another thread's change, or an object already deleted.
        const LONG count = InterlockedDecrement(&m_count);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }
    // The context is the address of the event handle that IndexFile passed to StartIndexing, hence
    // the double step through the pointer. Other states than WMT_CLOSED are ignored.
    HRESULT OnStatus(wmf::WMT_STATUS status, HRESULT, wmf::WMT_ATTR_DATATYPE, BYTE*, void* context) override
    {
        if (status == wmf::WMT_CLOSED && context != nullptr)
            SetEvent(*static_cast<HANDLE*>(context));
        return S_OK;
    }

private:
    // Starts at one for the creator, who gives that reference back with Release instead of delete.
    LONG volatile m_count = 1;
};

} // namespace

// The Windows Media writer and its inputs.
class CWMOutput {
public:
    // The frame time is in 100 ns units here, while SetUp takes it in microseconds.
    explicit CWMOutput(ULONGLONG frameTime) : m_tFrame(frameTime) {}
    ~CWMOutput()
    {
        ReleaseOf(m_pAudioProps);
        ReleaseOf(m_pVideoProps);
        ReleaseOf(m_pWriter);
        FreeDib(m_pFrameDib);
    }
    CWMOutput(const CWMOutput&) = delete;
    CWMOutput& operator=(const CWMOutput&) = delete;

    HRESULT SetUp(const CString& path, wmf::Profile* profile, const WAVEFORMATEX* audioFormat, int width,
                  int height, DWORD frameTime);
    HRESULT WriteSamples(const CWaveBuffer* audio, const CIplImage* image);
    // Without a writer there is nothing to end, which counts as success. The answer is that of
    // EndWriting; Flush comes first so that samples still queued get through.
    HRESULT End()
    {
        if (m_pWriter == nullptr)
            return S_OK;
        m_pWriter->Flush();
        return m_pWriter->EndWriting();
    }

    // Set once BeginWriting has succeeded; Open refuses an output without it.
    int m_bReady = 0;
    wmf::Writer* m_pWriter = nullptr;
    wmf::InputProps* m_pAudioProps = nullptr;
    wmf::InputProps* m_pVideoProps = nullptr;
    // Input numbers as the profile orders them; SetUp finds them by media type, so sound need not
    // be input 0.
    DWORD m_nAudioInput = 0;
    DWORD m_nVideoInput = 0;
    // Time of the next samples in 100 ns units, shared by both inputs so that they cannot drift
    // apart.
    ULONGLONG m_tNext = 0;
    ULONGLONG m_tFrame;
    // One picture buffer reused for all frames; its size also sets the size incoming pictures are
    // scaled to.
    BITMAPINFOHEADER* m_pFrameDib = nullptr;

private:
    HRESULT WriteBytes(DWORD input, const BYTE* bytes, DWORD length);
};

// The order matters: the profile creates the inputs, the inputs get their formats, and
// BeginWriting comes last. On failure it just returns, and the destructor releases whatever was
// gathered so far.
HRESULT CWMOutput::SetUp(const CString& path, wmf::Profile* profile, const WAVEFORMATEX* audioFormat, int width,
                         int height, DWORD frameTime)
{
    HRESULT hr = wmf::CreateWriter(&m_pWriter);
    if (FAILED(hr) || FAILED(hr = m_pWriter->SetProfile(profile)))
        return hr;
    DWORD inputs = 0;
    if (FAILED(hr = m_pWriter->GetInputCount(&inputs)))
        return hr;
    for (DWORD i = 0; i < inputs; ++i) {
        wmf::InputProps* props = nullptr;
        if (FAILED(hr = m_pWriter->GetInputProps(i, &props)))
            return hr;
        GUID type{};
        props->GetType(&type);
        if (type == MEDIATYPE_Audio) {
            m_pAudioProps = props;
            m_nAudioInput = i;
        } else if (type == MEDIATYPE_Video) {
            m_pVideoProps = props;
            m_nVideoInput = i;
        } else {
            // These properties are not yet held by a member, so the destructor would miss them.
            props->Release();
            return E_FAIL;
        }
    }
    // Sound is required, whereas a profile without a picture input is accepted and simply leaves
    // m_pVideoProps null.
    if (m_pAudioProps == nullptr)
        return E_FAIL;
    const std::u16string widePath = win::PathToUtf16(static_cast<LPCSTR>(path));
    if (FAILED(hr = m_pWriter->SetOutputFilename(widePath.c_str())))
        return hr;

    WAVEFORMATEX wave{};
    // The 16 bytes run up to and including wBitsPerSample, the part a plain PCM format has; cbSize
    // lies beyond them and is set by hand to zero.
    std::memcpy(&wave, audioFormat, 16);
    wave.cbSize = 0;
    wmf::WM_MEDIA_TYPE audioType{};
    audioType.majortype = MEDIATYPE_Audio;
    audioType.subtype = MEDIASUBTYPE_PCM;
    audioType.bFixedSizeSamples = TRUE;
    audioType.lSampleSize = wave.nBlockAlign;
    audioType.formattype = FORMAT_WaveFormatEx;
    audioType.cbFormat = sizeof wave;
    audioType.pbFormat = reinterpret_cast<BYTE*>(&wave);
    if (FAILED(hr = m_pAudioProps->SetMediaType(&audioType)) ||
        FAILED(hr = m_pWriter->SetInputProps(m_nAudioInput, m_pAudioProps)))
        return hr;

    if (m_pVideoProps != nullptr) {
        if (m_pFrameDib == nullptr)
            m_pFrameDib = AllocDib(3, width, height);
        if (m_pFrameDib == nullptr)
            return E_OUTOFMEMORY;
        VIDEOINFOHEADER info{};
        info.rcSource = {0, 0, width, height};
        info.rcTarget = info.rcSource;
        // Bytes a frame times 8 bits, times a million microseconds, over the frame time: 230400
        // bytes at 66667 us give 27647861 bits a second. The product needs 64 bits, and a zero
        // frame time is divided as one.
        info.dwBitRate = static_cast<DWORD>(
            static_cast<ULONGLONG>(m_pFrameDib->biSizeImage) * 8 * 1000000 / (frameTime != 0 ? frameTime : 1));
        // Microseconds to 100 ns units.
        info.AvgTimePerFrame = static_cast<REFERENCE_TIME>(frameTime) * 10;
        info.bmiHeader = *m_pFrameDib;
        wmf::WM_MEDIA_TYPE videoType{};
        videoType.majortype = MEDIATYPE_Video;
        videoType.subtype = MEDIASUBTYPE_RGB24;
        videoType.bFixedSizeSamples = TRUE;
        videoType.formattype = FORMAT_VideoInfo;
        videoType.cbFormat = sizeof info;
        videoType.pbFormat = reinterpret_cast<BYTE*>(&info);
        if (FAILED(hr = m_pVideoProps->SetMediaType(&videoType)) ||
            FAILED(hr = m_pWriter->SetInputProps(m_nVideoInput, m_pVideoProps)))
            return hr;
    }
    hr = m_pWriter->BeginWriting();
    m_bReady = SUCCEEDED(hr) ? 1 : 0;
    return hr;
}

// Copies the bytes into a buffer of the writer's and submits it at m_tNext. The time is not moved
// here, because sound and picture of one frame must carry the same one.
HRESULT CWMOutput::WriteBytes(DWORD input, const BYTE* bytes, DWORD length)
{
    wmf::Buffer* sample = nullptr;
    HRESULT hr = m_pWriter->AllocateSample(length, &sample);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    DWORD size = 0;
    sample->GetBufferAndLength(&data, &size);
    std::memcpy(data, bytes, length);
    sample->SetLength(length);
    hr = m_pWriter->WriteSample(input, m_tNext, 0, sample);
    // Our own reference goes whether or not the sample was accepted.
    sample->Release();
    return hr;
}

// Sound goes first, and a failure there skips the picture. Missing sound or a missing picture is
// passed over, but the time still advances, so later frames keep their places.
HRESULT CWMOutput::WriteSamples(const CWaveBuffer* audio, const CIplImage* image)
{
    HRESULT hr = S_OK;
    if (audio != nullptr && audio->m_pData != nullptr && audio->m_nLength > 0)
        hr = WriteBytes(m_nAudioInput, audio->m_pData, audio->m_nLength);
    // A profile without pictures takes none.
    if (SUCCEEDED(hr) && m_pVideoProps != nullptr && image != nullptr && image->GetImage() != nullptr) {
        // Declared outside the call so that an image handed over through it lives until ToDib has
        // filled the frame buffer.
        std::unique_ptr<CIplImage> scaled;
        const CIplImage* picture = ImageOfSize(image, m_pFrameDib->biWidth, m_pFrameDib->biHeight, scaled);
        if (picture == nullptr || !picture->ToDib(m_pFrameDib))
            return E_FAIL;
        hr = WriteBytes(m_nVideoInput, GetDibBits(m_pFrameDib), m_pFrameDib->biSizeImage);
    }
    // With 66667 us a frame the times run 0, 666670, 1333340.
    m_tNext += m_tFrame;
    return hr;
}

MASFWriter::MASFWriter(HWND notifyWindow) : m_hNotifyWindow(notifyWindow)
{
    m_nOutputType = 4;
    m_strExtension = ".wmv";
    SetDefaultVideoFormat();
    SetDefaultAudioFormat();
}

MASFWriter::~MASFWriter()
{
    if (!m_bClosed)
        Close(0);
}

// The index is merely stored; one the system does not have shows up at the first Write, when Open
// loads the profile.
int MASFWriter::SetStreamProfile(const INT32 record[kProfileWords])
{
    m_nProfileIndex = record[0];
    TakeProfileFrame(record);
    return kWriterOk;
}

// Needs frame.m_pAudio to be set, since its format declares the sound input; Write puts silence
// there beforehand.
int MASFWriter::Open(const MediaFrame& frame)
{
    if (m_strTempName.IsEmpty()) {
        if (const int made = MakeTempFileName(); made != kWriterOk)
            return made;
    }
    wmf::Profile* profile = nullptr;
    const HRESULT loaded = wmf::LoadSystemProfile(static_cast<DWORD>(m_nProfileIndex), &profile);
    if (FAILED(loaded)) {
        std::printf("Could not load profile hr = %x\n", static_cast<unsigned>(loaded));
        return kWriterOpenFailed;
    }
    m_pOutput = std::make_unique<CWMOutput>(static_cast<ULONGLONG>(m_nFrameTime) * 10);
    const HRESULT hr =
        m_pOutput->SetUp(m_strTempName, profile, frame.m_pAudio->GetFormat(), m_nWidth, m_nHeight, m_nFrameTime);
    profile->Release();
    // Dropping the output keeps "m_pOutput is set" equal to "writing has begun", which Write,
    // Close and NextSampleTime rely on.
    if (FAILED(hr) || !m_pOutput->m_bReady) {
        m_pOutput.reset();
        return kWriterOpenFailed;
    }
    return kWriterOk;
}

int MASFWriter::Write(MediaFrame& frame, int)
{
    if (m_bClosed)
        return kWriterClosed;
    if (frame.m_pAudio == nullptr || frame.m_pAudio->m_pBlock == nullptr) {
        // The frame's share of sound in silence, so that the sound keeps
        // pace with the frames.
        const WAVEFORMATEX format = FormatExOf(m_wfAudio);
        const DWORD samples = GetFramePeriod().SamplesOf(format.nSamplesPerSec, m_nFramesWritten);
        delete frame.m_pAudio;
        frame.m_pAudio = new CWaveBuffer(&format, nullptr, samples * format.nBlockAlign);
    }
    if (!m_pOutput) {
        if (const int opened = Open(frame); opened != kWriterOk)
            return opened;
    }
    const HRESULT hr = m_pOutput->WriteSamples(frame.m_pAudio, frame.m_pImage);
    // The profile's sound input had to be fed even for a production without sound; the frame goes
    // back without the block, also after a failed write.
    if (m_bNoAudio) {
        delete frame.m_pAudio;
        frame.m_pAudio = nullptr;
    }
    if (FAILED(hr))
        return kWriterFrameFailed;
    ++m_nFramesWritten;
    LogTrace("Frame Written\r\n");
    return kWriterOk;
}

// Failures are printed and not returned: the file is already complete and named, so Close still
// reports success.
void MASFWriter::IndexFile()
{
    const std::u16string widePath = win::PathToUtf16(static_cast<LPCSTR>(m_strOutputName));
    wmf::Indexer* indexer = nullptr;
    HRESULT hr = wmf::CreateIndexer(&indexer);
    if (FAILED(hr)) {
        std::fprintf(stderr, "failed to create Indexer: hr = %x\n", static_cast<unsigned>(hr));
        return;
    }
    // Manual reset and unsignalled, so a report that arrives before the wait begins is not lost.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        std::printf("Failed to create event object\n");
        indexer->Release();
        return;
    }
    auto* status = new IndexStatus;
    hr = indexer->StartIndexing(widePath.c_str(), status, &event);
    if (FAILED(hr))
        std::printf("StartIndex returned failure: hr = %x\n", static_cast<unsigned>(hr));
    else if (WaitForSingleObject(event, kIndexWaitMs) != WAIT_OBJECT_0)
        std::printf("Indexing did not finish in time\n");
    status->Release();
    indexer->Release();
    CloseHandle(event);
}

int MASFWriter::Close(int finish)
{
    LogTrace("MASFWriter::Close\r\n");
    // Set first, so that later Writes are refused and the destructor does not close a second time.
    m_bClosed = 1;
    bool complete = true;
    if (m_pOutput) {
        complete = SUCCEEDED(m_pOutput->End());
        // End must come before this, and this before FinishFile, so that the writer has let go of
        // the temporary file.
        m_pOutput.reset();
    } else {
        complete = false;
    }
    // Nothing written or a failed ending cannot be finished, so the file is treated as abandoned
    // even though finishing was asked for.
    if (finish && !complete) {
        FinishFile(0);
        return kWriterOpenFailed;
    }
    const int result = FinishFile(finish);
    if (finish && result == kWriterOk)
        IndexFile();
    return result;
}

// Falls back to 0 after Close too, since the output is gone by then.
ULONGLONG MASFWriter::NextSampleTime() const
{
    return m_pOutput ? m_pOutput->m_tNext : 0;
}
