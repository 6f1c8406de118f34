/*
 * A DirectShow filter that takes captured video and sound on two input pins and has the GoMotion
 * encoder write them to a file. Leaving the stopped state calls OpenEncoder, which sets up the
 * encoder context and starts a thread running EncodeLoop. The pins copy their samples into a
 * bounded queue under m_queueLock, and the thread takes them out, converts and places the pictures
 * by time, and encodes. Stop ends the thread after the queue is worked off and closes the file.
 * File name and parameters can change only while the filter is stopped, since OpenEncoder reads
 * them.
 */
#include "Platform/Outside/MpegCapture/MpegCapture.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Com/CreatorFactory.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/Outside/GoMotion/GoMotion.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Platform/Win/Kernel/Files.h"

namespace outside {
namespace {

constexpr int kParamWords = 24;
constexpr int kStreamTypeWord = 2;
// Besides the frame rate, this word decides the picture height of a Video CD stream.
constexpr int kRateCodeWord = 3;
constexpr int kVideoCd = 2;
// What waits for the encoder thread at most: about a quarter of a second
// of pictures, a few seconds of sound. A picture that finds the queue full
// holds its capture pin back, so the device drops (and counts) the frames
// it cannot hand on; nothing queues without bound.
constexpr size_t kMaxQueuedPictures = 8;
// Sound has a limit of its own, so a backlog of pictures does not hold the audio pin back.
constexpr size_t kMaxQueuedSound = 64;
// The most pictures one captured picture stands for when the capture
// skipped some (at the stream's rate): beyond that the timing starts anew.
constexpr int64_t kMaxRepeats = 60;

// The stream's frame rate of a frame-rate code (1..5; 4 for others).
void FrameRateOf(INT32 code, int64_t& numerator, int64_t& denominator)
{
    static const int64_t rates[][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}};
    // Code 3 gives index 2, which is 25/1; code 0 or 9 falls back to index 3, which is 30000/1001.
    const int index = code >= 1 && code <= 5 ? code - 1 : 3;
    numerator = rates[index][0];
    denominator = rates[index][1];
}

// A captured sample waiting for the encoder: a picture as captured with
// its start time, or a block of sound.
struct Job {
    bool video = false;
    std::vector<BYTE> bytes;
    // start counts only when this is set; EncodePicture puts an untimed picture straight after the
    // previous one.
    bool timed = false;
    REFERENCE_TIME start = 0;
};

// ConvertPicture and CaptureBytes treat whatever is not RGB24 as two bytes a pixel, and
// ConvertPicture reads whatever is not UYVY in YUY2 order. A new entry here needs a branch in
// both.
const GUID kSubtypes[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_RGB24};

// One converted picture row set: 24-bit BGR, bottom row first, at the
// stream's size, sampled from the captured picture (nearest pixel).
void ConvertPicture(const GUID& subtype, const BITMAPINFOHEADER& in, const BYTE* bits, int width, int height,
                    std::vector<BYTE>& out)
{
    const int inWidth = in.biWidth;
    const int inHeight = std::abs(in.biHeight);
    out.resize(static_cast<size_t>(width) * height * 3);
    const bool rgb = subtype == MEDIASUBTYPE_RGB24;
    // RGB rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16.
    // CaptureBytes has to use the same rule, as it decides how many bytes are there to read.
    const int inStride = rgb ? (inWidth * 3 + 3) & ~3 : inWidth * 2;
    // The YUV formats are stored top row first, RGB bottom row first (for
    // a positive height).
    const bool inBottomUp = rgb && in.biHeight > 0;
    // UYVY stores U Y V Y and YUY2 stores Y U Y V, so only these two offsets differ.
    const int yAt = subtype == MEDIASUBTYPE_UYVY ? 1 : 0;
    const int uAt = subtype == MEDIASUBTYPE_UYVY ? 0 : 1;
    for (int row = 0; row < height; ++row) {
        // Output row `row` counts from the bottom.
        const int fromTop = (height - 1 - row) * inHeight / height;
        // Scaling 240 rows to 120, output row 0 has fromTop = 119 * 240 / 120 = 238, which is row
        // 1 of a bottom-up input.
        const int inRow = inBottomUp ? inHeight - 1 - fromTop : fromTop;
        const BYTE* line = bits + static_cast<size_t>(inRow) * inStride;
        BYTE* to = out.data() + static_cast<size_t>(row) * width * 3;
        for (int x = 0; x < width; ++x, to += 3) {
            const int sx = x * inWidth / width;
            if (rgb) {
                std::memcpy(to, line + sx * 3, 3);
                continue;
            }
            // Two neighbouring pixels share four bytes and one U and V. Pixel 5 uses the group at
            // byte 8, and its own Y is the second one there.
            const BYTE* pair = line + (sx & ~1) * 2;
            const int y = pair[(sx & 1) * 2 + yAt] - 16;
            const int u = pair[uAt] - 128;
            const int v = pair[uAt + 2] - 128;
            // The factors are scaled by 256, with 128 added for rounding. Y = 235 without colour
            // gives (219 * 298 + 128) >> 8 = 255, and Y = 16 gives 0; strong colours leave that
            // range, hence the clamping.
            const int c = 298 * y;
            to[0] = static_cast<BYTE>(std::clamp((c + 516 * u + 128) >> 8, 0, 255));
            to[1] = static_cast<BYTE>(std::clamp((c - 100 * u - 208 * v + 128) >> 8, 0, 255));
            to[2] = static_cast<BYTE>(std::clamp((c + 409 * v + 128) >> 8, 0, 255));
        }
    }
}

class MpegCaptureFilter;

// Checks formats and passes samples on; the copying and queueing is done by the filter that owns
// the pin.
class CaptureInputPin final : public CBaseInputPin {
public:
    CaptureInputPin(MpegCaptureFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool video);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;

private:
    // A plain back pointer: the filter owns its pins through unique_ptr, so it outlives them.
    MpegCaptureFilter* m_owner;
    bool m_video;
};

// Three kinds of thread meet here: callers of the interfaces, who use m_lock, the capture threads
// that enter through Receive, and the encoder thread. The last two share the queue fields under
// m_queueLock; the encoder context and the stream's settings are written before the thread starts
// and released after it has been joined.
class MpegCaptureFilter final : public CBaseFilter, public IFileSinkFilter, public IMpegCaptureParams {
public:
    // The parameters not listed start as zero. The defaults have stream type 0 and rate code 4,
    // which is 30000/1001 frames a second.
    MpegCaptureFilter()
        : CBaseFilter(NAME("MPEG capture encoder"), nullptr, &m_lock, CLSID_MpegCaptureEncoder),
          m_params{12, 3, 0, 4, 1843200, 3, 4, 8, 12, 2, 0, 1, 3, 44100}
    {
        HRESULT hr = S_OK;
        m_video = std::make_unique<CaptureInputPin>(this, &m_lock, &hr, u"Video", true);
        m_audio = std::make_unique<CaptureInputPin>(this, &m_lock, &hr, u"Audio", false);
    }
    // The thread uses this object's members, so it has to be joined before they are destroyed. A
    // file still open at this point is not finished.
    ~MpegCaptureFilter() override { CloseEncoder(false); }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IFileSinkFilter)
            return GetInterface(static_cast<IFileSinkFilter*>(this), object);
        if (riid == IID_IMpegCaptureParams)
            return GetInterface(static_cast<IMpegCaptureParams*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(riid, object);
    }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override
    {
        return index == 0 ? m_video.get() : index == 1 ? static_cast<CBasePin*>(m_audio.get()) : nullptr;
    }

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        CAutoLock guard(&m_lock);
        // The encoder must be ready before the base class lets samples in, because Queue turns
        // them away while m_running is false. Pausing from the running state keeps the open
        // encoder.
        if (m_State == State_Stopped) {
            HRESULT hr = OpenEncoder();
            if (FAILED(hr))
                return hr;
        }
        return CBaseFilter::Pause();
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        // The base class stops first so that no new samples are let in while the queue drains.
        // This method does not take m_lock itself, and the join in CloseEncoder can last as long
        // as encoding the rest of the queue.
        HRESULT hr = CBaseFilter::Stop();
        CloseEncoder(true);
        return hr;
    }

    // IFileSinkFilter
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE*) override
    {
        CheckPointer(file, E_POINTER);
        CAutoLock guard(&m_lock);
        if (m_State != State_Stopped)
            return VFW_E_WRONG_STATE;
        // A name in a folder that cannot take a new file is refused now.
        const std::string narrow = win::PathFromUtf16(file);
        if (narrow.empty())
            return E_INVALIDARG;
        if (const DWORD error = win::NewFileFolderError(narrow.c_str()); error != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(error);
        // Kept as UTF-16 for GetCurFile; OpenEncoder converts it again when the capture starts.
        m_path = file;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* type) override
    {
        CheckPointer(file, E_POINTER);
        CAutoLock guard(&m_lock);
        *file = nullptr;
        if (m_path.empty())
            return E_FAIL;
        // Counts the terminating zero: a name of 10 units takes 22 bytes. The caller frees the
        // block with CoTaskMemFree.
        const size_t bytes = (m_path.size() + 1) * sizeof(WCHAR);
        *file = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*file)
            return E_OUTOFMEMORY;
        std::memcpy(*file, m_path.c_str(), bytes);
        if (type)
            *type = AM_MEDIA_TYPE{};
        return S_OK;
    }

    // IMpegCaptureParams
    HRESULT STDMETHODCALLTYPE GetParams(void* block) override
    {
        CheckPointer(block, E_POINTER);
        CAutoLock guard(&m_lock);
        // The caller's block must have room for all 24 words, 96 bytes.
        std::memcpy(block, m_params, sizeof m_params);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetParams(void* block) override
    {
        CheckPointer(block, E_POINTER);
        CAutoLock guard(&m_lock);
        if (m_State != State_Stopped)
            return VFW_E_WRONG_STATE;
        // Reads 96 bytes from the caller; the values take effect the next time OpenEncoder runs.
        std::memcpy(m_params, block, sizeof m_params);
        return S_OK;
    }

    HRESULT ReceiveVideo(IMediaSample* sample)
    {
        BYTE* bits = nullptr;
        sample->GetPointer(&bits);
        const CMediaType& type = m_video->CurrentMediaType();
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        // The size follows from the connected format, not from the sample: 720 x 480 in YUY2 needs
        // 691200 bytes. A shorter sample is refused, and extra bytes are not copied.
        const long needed = CaptureBytes(*type.Subtype(), info->bmiHeader);
        if (!bits || sample->GetActualDataLength() < needed)
            return E_INVALIDARG;
        Job job;
        job.video = true;
        // The sample's buffer goes back to its allocator once Receive is done, while the encoder
        // thread may get to the picture much later.
        job.bytes.assign(bits, bits + needed);
        REFERENCE_TIME stop = 0;
        job.timed = SUCCEEDED(sample->GetTime(&job.start, &stop));
        return Queue(std::move(job));
    }

    HRESULT ReceiveAudio(IMediaSample* sample)
    {
        BYTE* bits = nullptr;
        sample->GetPointer(&bits);
        const long length = sample->GetActualDataLength();
        // Cuts the block to whole sample frames: with 4 bytes a frame, 1023 bytes become 1020. A
        // block with nothing left is skipped and reported as success, so the stream goes on.
        const long whole = m_audioFormat.nBlockAlign ? length - length % m_audioFormat.nBlockAlign : 0;
        if (!bits || whole <= 0)
            return S_OK;
        Job job;
        job.bytes.assign(bits, bits + whole);
        return Queue(std::move(job));
    }

    static long CaptureBytes(const GUID& subtype, const BITMAPINFOHEADER& header)
    {
        const long height = std::abs(header.biHeight);
        if (subtype == MEDIASUBTYPE_RGB24)
            return ((header.biWidth * 3 + 3) & ~3) * height;
        return header.biWidth * 2 * height;
    }

private:
    // Hands a sample to the encoder thread, waiting while its queue is full.
    HRESULT Queue(Job job)
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        // Pictures and sound are counted apart. With 8 pictures and 2 sound blocks queued, the
        // next picture waits while the next sound block goes in.
        const size_t limit = job.video ? kMaxQueuedPictures : kMaxQueuedSound;
        m_queueChanged.wait(lock, [&] {
            return !m_running || m_failed || (job.video ? m_queuedPictures : m_queue.size() - m_queuedPictures) < limit;
        });
        // Closing or a failed encoder also ends the wait; S_FALSE then tells the sender to stop
        // delivering.
        if (!m_running || m_failed)
            return S_FALSE;
        m_queuedPictures += job.video ? 1 : 0;
        m_queue.push_back(std::move(job));
        // Both pins and the encoder thread wait on the same condition variable, so waking just one
        // could pick a waiter that has nothing to do.
        m_queueChanged.notify_all();
        return S_OK;
    }

    // The encoder thread: encodes what is queued until the encoder closes,
    // then what is left when the capture stopped cleanly.
    void EncodeLoop()
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        while (true) {
            m_queueChanged.wait(lock, [&] { return !m_running || !m_queue.empty(); });
            // An empty queue here means the encoder is closing, as the wait lets it through only
            // then. Without m_drain, jobs still queued are left unencoded.
            if (m_queue.empty() || (!m_running && !m_drain) || m_failed)
                break;
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedPictures -= job.video ? 1 : 0;
            m_queueChanged.notify_all();
            // Encoding runs without the lock so that the pins can go on queueing meanwhile.
            lock.unlock();
            const int result = job.video ? EncodePicture(job) : EncodeSound(job);
            lock.lock();
            // Only a negative result counts as failure. m_failed makes Queue turn later samples
            // away, and clearing the queue with its counter frees a pin that is waiting for room.
            if (result < 0) {
                // The capture stops on this; the part written is dropped.
                m_failed = true;
                m_queue.clear();
                m_queuedPictures = 0;
                m_queueChanged.notify_all();
                lock.unlock();
                NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
                lock.lock();
                break;
            }
        }
    }

    // A captured picture at the stream's size, placed at the stream's
    // rate by its time: a picture that falls where the stream already has
    // one is left out, one that follows a gap stands for the pictures the
    // gap lacks, so the timing of the capture is kept.
    int EncodePicture(const Job& job)
    {
        const CMediaType& type = m_video->CurrentMediaType();
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        ConvertPicture(*type.Subtype(), info->bmiHeader, job.bytes.data(), m_width, m_height, m_picture);
        // m_pictures is the number written and so also the next free place in the stream.
        int64_t slot = m_pictures;
        if (job.timed) {
            if (!m_haveFirstTime) {
                m_firstTime = job.start;
                m_haveFirstTime = true;
            }
            const int64_t elapsed = job.start - m_firstTime;
            // Times are in units of 100 ns, and the added half rounds to the nearest place. At 25
            // frames a second, 1000000 units (0.1 s) give (25000000 + 5000000) / 10000000 = 3.
            slot = (elapsed * m_rateNumerator + m_rateDenominator * 5000000) / (m_rateDenominator * 10000000);
            // With 10 pictures written, place 70 is still filled by repeats and 71 is a jump. The
            // start time then moves by the skipped places, so later pictures are measured from the
            // new point.
            if (slot > m_pictures + kMaxRepeats) {
                // A jump in time: go on from here.
                m_firstTime += (slot - m_pictures) * m_rateDenominator * 10000000 / m_rateNumerator;
                slot = m_pictures;
            }
        }
        // With 3 pictures written, place 5 writes this one three times and leaves m_pictures at 6;
        // place 2 is already taken, so nothing is written.
        for (; m_pictures <= slot; ++m_pictures) {
            const int result = CompressVideoFrame(m_context, m_picture.data(), 0, nullptr);
            if (result < 0)
                return result;
        }
        return 0;
    }

    int EncodeSound(const Job& job)
    {
        // The frame points into the job's own bytes, which live until this call returns.
        GoMotionAudioFrame frame{const_cast<BYTE*>(job.bytes.data()), static_cast<DWORD>(job.bytes.size())};
        return CompressAudioFrame(m_context, &frame, nullptr);
    }

    HRESULT OpenEncoder()
    {
        // Ends a thread and context left from an earlier start before their fields are set anew.
        CloseEncoder(false);
        if (m_path.empty())
            return E_FAIL;
        m_hasVideo = m_video->IsConnected();
        m_hasAudio = m_audio->IsConnected();
        if (!m_hasVideo && !m_hasAudio)
            return VFW_E_NOT_CONNECTED;
        BITMAPINFOHEADER picture{};
        if (m_hasVideo) {
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_video->CurrentMediaType().pbFormat);
            // Both sides are rounded down to even: 353 becomes 352. CheckMediaType asks for at
            // least 2, so neither can become zero. The height may be negative for a top-down
            // picture.
            m_width = info->bmiHeader.biWidth & ~1;
            m_height = std::abs(info->bmiHeader.biHeight) & ~1;
            if (m_params[kStreamTypeWord] == kVideoCd) {
                // Video CD pictures are 352 x 288 at 25 frames a second, else 352 x 240.
                m_width = 352;
                m_height = m_params[kRateCodeWord] == 3 ? 288 : 240;
            }
            // A positive height marks the picture as bottom-up, which is the order ConvertPicture
            // writes.
            picture.biSize = sizeof picture;
            picture.biWidth = m_width;
            picture.biHeight = m_height;
            picture.biPlanes = 1;
            picture.biBitCount = 24;
            picture.biCompression = BI_RGB;
        }
        if (m_hasAudio)
            m_audioFormat = *reinterpret_cast<const WAVEFORMATEX*>(m_audio->CurrentMediaType().pbFormat);
        const std::string path = win::PathFromUtf16(m_path);
        if (path.empty())
            return E_INVALIDARG;
        // The record carries addresses of the locals picture and path, which are valid only until
        // this function returns. Both format addresses are passed in any case; the two flags say
        // which streams exist.
        INT_PTR record[GOMOTION_OPEN_WORDS] = {};
        record[GOMOTION_OPEN_VIDEO_FORMAT] = reinterpret_cast<INT_PTR>(&picture);
        record[GOMOTION_OPEN_AUDIO_FORMAT] = reinterpret_cast<INT_PTR>(&m_audioFormat);
        record[GOMOTION_OPEN_HAS_VIDEO] = m_hasVideo;
        record[GOMOTION_OPEN_HAS_AUDIO] = m_hasAudio;
        record[GOMOTION_OPEN_PATH] = reinterpret_cast<INT_PTR>(path.c_str());
        INT32 params[GOMOTION_PARAM_WORDS] = {};
        std::copy(m_params, m_params + kParamWords, params);
        m_context = GoMotionCreateContext();
        // On failure the context is cleared and no thread starts, so a later CloseEncoder finds
        // nothing to release.
        if (OpenGoMotionEncoder(m_context, record, params) != GOMOTION_OK) {
            GoMotionDeleteContext(m_context);
            m_context = nullptr;
            return E_FAIL;
        }
        FrameRateOf(m_params[kRateCodeWord], m_rateNumerator, m_rateDenominator);
        m_pictures = 0;
        m_haveFirstTime = false;
        {
            // This must come before the thread starts: with m_running still false and an empty
            // queue, EncodeLoop would end at once.
            std::lock_guard<std::mutex> guard(m_queueLock);
            m_failed = false;
            m_running = true;
            m_drain = false;
            m_queue.clear();
            m_queuedPictures = 0;
        }
        m_thread = std::thread([this] { EncodeLoop(); });
        return S_OK;
    }

    void CloseEncoder(bool finish)
    {
        // The encoder thread ends, after what is queued when the capture
        // stopped cleanly.
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            // Wakes the pins waiting in Queue, which then give up, as well as the encoder thread.
            m_running = false;
            m_drain = finish;
            m_queueChanged.notify_all();
        }
        // The thread uses m_context without a lock, so it has to be gone before the context is
        // closed or deleted. If it was not started, there is nothing to join.
        if (m_thread.joinable())
            m_thread.join();
        if (!m_context)
            return;
        // A failed file is dropped by deleting the context unfinished.
        if (finish && !m_failed && CloseGoMotionEncoder(m_context) != GOMOTION_OK)
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        // Reached with or without a finished file; clearing the pointer lets CloseEncoder be
        // called again without effect.
        GoMotionDeleteContext(m_context);
        m_context = nullptr;
    }

    CCritSec m_lock{LockRank::FilterState, "MPEG capture state"};
    std::unique_ptr<CaptureInputPin> m_video;
    std::unique_ptr<CaptureInputPin> m_audio;
    std::u16string m_path;
    // Read by OpenEncoder, and only replaced while the filter is stopped.
    INT32 m_params[kParamWords];
    // Set from a successful OpenEncoder until CloseEncoder.
    void* m_context = nullptr;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    // The stream's picture size, which may differ from the captured one; ConvertPicture scales
    // between them.
    int m_width = 0;
    int m_height = 0;
    WAVEFORMATEX m_audioFormat{};
    // The encoder thread's own: the converted picture, the stream's rate,
    // the pictures written and the time of the first one.
    std::vector<BYTE> m_picture;
    int64_t m_rateNumerator = 30000;
    int64_t m_rateDenominator = 1001;
    int64_t m_pictures = 0;
    bool m_haveFirstTime = false;
    REFERENCE_TIME m_firstTime = 0;
    // The queue between the capture pins and the encoder thread.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Job> m_queue;
    // The number of video jobs in m_queue, changed together with it under m_queueLock. The rest of
    // the queue is sound.
    size_t m_queuedPictures = 0;
    bool m_running = false;
    // Matters only once m_running is false: whether the jobs still queued are to be encoded.
    bool m_drain = false;
    // Set by the encoder thread and reset by the next OpenEncoder.
    bool m_failed = false;
    std::thread m_thread;
};

CaptureInputPin::CaptureInputPin(MpegCaptureFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool video)
    : CBaseInputPin(NAME("MPEG capture input"), filter, lock, hr, name), m_owner(filter), m_video(video)
{
}

HRESULT CaptureInputPin::CheckMediaType(const CMediaType* type)
{
    if (m_video) {
        // The format block is checked for type and size before its header is read. ReceiveVideo,
        // EncodePicture and OpenEncoder cast the same block without checking again.
        if (*type->Type() != MEDIATYPE_Video || *type->FormatType() != FORMAT_VideoInfo ||
            type->cbFormat < sizeof(VIDEOINFOHEADER) || !type->pbFormat)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const bool known = std::any_of(std::begin(kSubtypes), std::end(kSubtypes),
                                       [&](const GUID& subtype) { return *type->Subtype() == subtype; });
        const auto& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
        return known && header.biWidth >= 2 && std::abs(header.biHeight) >= 2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (*type->Type() != MEDIATYPE_Audio || *type->FormatType() != FORMAT_WaveFormatEx ||
        type->cbFormat < 16 || !type->pbFormat)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    // Accepts 16-bit PCM in mono or stereo, with frames of 2 or 4 bytes.
    return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 && wave->nChannels >= 1 &&
                   wave->nChannels <= 2 && wave->nBlockAlign == wave->nChannels * 2
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT STDMETHODCALLTYPE CaptureInputPin::Receive(IMediaSample* sample)
{
    // The base class checks the state and the sample first. Whatever is not S_OK, such as S_FALSE
    // during a flush, goes back without queueing anything.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_video ? m_owner->ReceiveVideo(sample) : m_owner->ReceiveAudio(sample);
}

HRESULT CreateMpegCaptureFilter(REFIID riid, void** object)
{
    CheckPointer(object, E_POINTER);
    *object = nullptr;
    auto* filter = new MpegCaptureFilter;
    // The object starts with a count of zero. This temporary reference keeps it alive during the
    // query; the release below deletes it if the interface was not found, and otherwise leaves the
    // caller's reference.
    filter->NonDelegatingAddRef();
    HRESULT hr = filter->NonDelegatingQueryInterface(riid, object);
    filter->NonDelegatingRelease();
    return hr;
}

const com::BuiltinClass kClasses[] = {
    {&CLSID_MpegCaptureEncoder, &com::GetBuiltinClassObject<&CreateMpegCaptureFilter>},
};

} // namespace

void RegisterMpegCaptureClasses()
{
    // Ties the class ID to CreateMpegCaptureFilter; the table is static, so it stays valid after
    // this call.
    com::RegisterBuiltinClasses(kClasses);
}

} // namespace outside
