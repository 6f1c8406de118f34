#include "Platform/DShow/Filters/Splitter/AvSplitter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Av/AviIndex.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/DShow/Filters/SystemFilters.h"
#include "Platform/DShow/Filters/Splitter/DeliveryQueue.h"
#include "Platform/DShow/Filters/Splitter/StreamTimes.h"
#include "Platform/Win/Kernel/EndRequest.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

namespace dshow {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr size_t kHeadBytes = 64 * 1024;
constexpr int64_t kProbeBytes = 5 * 1024 * 1024;
constexpr REFERENCE_TIME kTimeSlack = 100;
// The most channels and the lowest and highest rates a sound format may
// name: no sound is recorded at 1 Hz.
constexpr int kMostChannels = 8;
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 192000;
// The fewest bits a second any stream of sound or pictures takes (a
// picture stream's headers alone take more): a file whose declared length
// needs fewer for its bytes declares more than it holds.
constexpr int64_t kSlowestBitRate = 8000;
// The most bytes opening a file reads (its headers, its index, the packets
// its streams' formats are found from), and the most a program stream's
// stamps are measured over: a file whose headers send the demuxer through
// gigabytes of nothing (a length or an index that lies) fails to open, or
// is measured in part, within moments rather than minutes.
constexpr int64_t kMostOpeningBytes = 64 * 1024 * 1024;
constexpr int64_t kMostMeasuredBytes = 512 * 1024 * 1024;
// The most bytes a packet still being read when the stream is stopped may
// take: a packet's read ends within a few megabytes, and a demuxer that
// reads on past that looks for a packet through nothing (a file whose
// headers lie), which would hold the stop for minutes.
constexpr int64_t kMostBytesAfterStop = 16 * 1024 * 1024;

const char* DemuxerFor(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_Avi)
        return "avi";
    if (subtype == MEDIASUBTYPE_WAVE)
        return "wav";
    if (subtype == MEDIASUBTYPE_MPEG1System || subtype == MEDIASUBTYPE_MPEG2_PROGRAM ||
        subtype == MEDIASUBTYPE_MPEG1VideoCD)
        return "mpeg";
    if (subtype == MEDIASUBTYPE_MPEG1Video || subtype == MEDIASUBTYPE_MPEG2_VIDEO)
        return "mpegvideo";
    if (subtype == MEDIASUBTYPE_MPEG1Audio)
        return "mp3";
    if (subtype == MEDIASUBTYPE_QTMovie)
        return "mov";
    if (subtype == MEDIASUBTYPE_DVSD)
        return "dv";
    return nullptr;
}

// Whether an AVI file carries an index of all its chunks: an 'idx1' chunk
// among the file's top-level chunks, or the OpenDML 'indx' of its stream
// headers. Without one, the demuxer's index holds only what it has read so
// far. `read` reads `size` bytes at `offset`, false when it cannot.
template <class Read>
bool HasWholeIndex(const std::vector<uint8_t>& head, int64_t total, Read read)
{
    static const uint8_t kIndx[4] = {'i', 'n', 'd', 'x'};
    if (std::search(head.begin(), head.end(), std::begin(kIndx), std::end(kIndx)) != head.end())
        return true;
    int64_t at = 12; // past "RIFF", its size and "AVI "
    for (int chunk = 0; chunk < 64 && at + 8 <= total; ++chunk) {
        uint8_t header[8];
        if (!read(at, header, 8))
            return false;
        if (std::memcmp(header, "idx1", 4) == 0)
            return true;
        const uint32_t size = header[4] | header[5] << 8 | header[6] << 16 | uint32_t{header[7]} << 24;
        at += 8 + int64_t{size} + (size & 1);
    }
    return false;
}

// Whether a sound stream's format is one sound can have: not thousands of
// channels, not a rate of 1 Hz. Its readers leave other sound out.
bool UsableSound(const AVCodecParameters& codec)
{
    return codec.ch_layout.nb_channels >= 1 && codec.ch_layout.nb_channels <= kMostChannels &&
           codec.sample_rate >= kLowestRate && codec.sample_rate <= kHighestRate;
}

// The length of what an AVI stream's index really holds, in 100 ns units:
// its sound bytes at the sound's sample rate for PCM, the span of its
// entries and one frame more for pictures, whose stamps count in `base`;
// -1 when that is not known (no index, compressed sound, another
// container, whose indexes are only what was read so far).
LONGLONG IndexedLength(const AVFormatContext& context, AVStream& stream, AVRational base, bool wholeIndex)
{
    if (!wholeIndex || std::strcmp(context.iformat->name, "avi") != 0)
        return -1;
    const int count = avformat_index_get_entries_count(&stream);
    if (count <= 0)
        return -1;
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        const int64_t frameBytes = int64_t{av_get_bits_per_sample(codec.codec_id)} / 8 * codec.ch_layout.nb_channels;
        if (frameBytes <= 0 || codec.sample_rate <= 0)
            return -1;
        int64_t bytes = 0;
        for (int i = 0; i < count; ++i)
            bytes += avformat_index_get_entry(&stream, i)->size;
        return av_rescale(bytes / frameBytes, UNITS, codec.sample_rate);
    }
    if (codec.codec_type != AVMEDIA_TYPE_VIDEO || base.num <= 0 || base.den <= 0)
        return -1;
    const AVRational rate = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0 ? stream.avg_frame_rate
                                                                                          : stream.r_frame_rate;
    int64_t frame = 1;
    if (rate.num > 0 && rate.den > 0)
        frame = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), base));
    const int64_t span = avformat_index_get_entry(&stream, count - 1)->timestamp -
                         avformat_index_get_entry(&stream, 0)->timestamp + frame;
    return span > 0 ? av_rescale_q(span, base, {1, UNITS}) : -1;
}

// How long a file's material lasts, in 100 ns units, at most `declared`
// (the container's own figure): the longest of its streams, each counting
// for what it declares but never more than its index holds, so that a
// damaged AVI sound header declaring a minute of sound beside three seconds
// of pictures gives a clip of three seconds. Streams that merely end a few
// frames apart keep the longer: the length of a stream the container only
// estimates (a program stream's sound) is no reason to cut real pictures.
// Each stream's stamps count in its entry of `bases`.
LONGLONG MaterialDuration(const AVFormatContext& context, const std::vector<int>& pinOfStream,
                          const std::vector<AVRational>& bases, bool wholeIndex, LONGLONG declared)
{
    LONGLONG longest = -1;
    for (size_t i = 0; i < pinOfStream.size(); ++i) {
        AVStream& stream = *context.streams[i];
        if (pinOfStream[i] < 0)
            continue;
        // A sound format no sound can have gives no length to hold to.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !UsableSound(*stream.codecpar))
            continue;
        LONGLONG length = stream.duration != AV_NOPTS_VALUE && stream.duration > 0
                              ? av_rescale_q(stream.duration, bases[i], {1, UNITS})
                              : declared;
        const LONGLONG indexed = IndexedLength(context, stream, bases[i], wholeIndex);
        if (indexed >= 0 && (length <= 0 || indexed < length))
            length = indexed;
        longest = std::max(longest, length);
    }
    if (longest <= 0)
        return declared;
    return declared > 0 ? std::min(declared, longest) : longest;
}

// The DVINFO of a type-1 DV AVI: found when a stream header of type
// 'iavs' leads the file, from the stream format that follows it.
bool FindInterleavedDv(const std::vector<uint8_t>& head, DVINFO& info)
{
    for (size_t i = 0; i + 12 <= head.size(); ++i) {
        if (std::memcmp(&head[i], "strh", 4) != 0 || std::memcmp(&head[i + 8], "iavs", 4) != 0)
            continue;
        info = DVINFO{};
        for (size_t j = i + 12; j + 8 + sizeof(DVINFO) <= head.size() && j < i + 256; ++j) {
            if (std::memcmp(&head[j], "strf", 4) == 0) {
                std::memcpy(&info, &head[j + 8], sizeof(DVINFO));
                break;
            }
        }
        return true;
    }
    return false;
}

// A DVINFO made from the streams FFmpeg found, for a file whose own is
// missing: the 50/60 system and the audio rate (48, 44.1 or 32 kHz).
void CompleteDvInfo(DVINFO& info, const AVFormatContext& context)
{
    if (info.dwDVVAuxSrc || info.dwDVAAuxSrc)
        return;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVCodecParameters& codec = *context.streams[i]->codecpar;
        if (codec.codec_type == AVMEDIA_TYPE_VIDEO && codec.height > 480)
            info.dwDVVAuxSrc |= 0x20u << 16;
        if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
            DWORD rate = codec.sample_rate == 44100 ? 1 : codec.sample_rate == 32000 ? 2 : 0;
            info.dwDVAAuxSrc |= (rate << 3) << 24;
        }
    }
}

// What a sample carries besides its data.
struct SampleMarks {
    bool timed = false;
    REFERENCE_TIME begin = 0;
    REFERENCE_TIME end = 0;
    bool sync = false;
    bool discontinuity = false;
};

void FillSample(IMediaSample* sample, const AVPacket& packet, const SampleMarks& marks)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG size = std::min<LONG>(packet.size, sample->GetSize());
    std::memcpy(data, packet.data, static_cast<size_t>(std::max<LONG>(size, 0)));
    sample->SetActualDataLength(size);
    if (marks.timed) {
        REFERENCE_TIME begin = marks.begin;
        REFERENCE_TIME end = marks.end;
        sample->SetTime(&begin, &end);
        sample->SetPreroll(end <= 0);
    }
    sample->SetSyncPoint(marks.sync);
    sample->SetDiscontinuity(marks.discontinuity);
}

// A queued pin takes at most this many entries ahead of its thread, unless
// another pin has nothing queued: then the reading goes on, so that streams
// stored far apart in a file (sound chunks long after the pictures they go
// with) still reach every pin. All queues together hold at most this many
// bytes, whatever the file.
constexpr size_t kQueueEntries = 8;
constexpr size_t kQueueBytes = 64u << 20;
// Once a pin's queue is full, the reading thread waits until it has fallen
// below these, and then reads several packets in a row: waking it for
// every entry a pin takes cost a hand-over for each packet read.
constexpr size_t kRefillEntries = kQueueEntries / 2;
constexpr size_t kRefillBytes = kQueueBytes / 2;

class AvSplitter;

class SplitterInputPin final : public CBasePin {
public:
    SplitterInputPin(AvSplitter* splitter, CCritSec* lock, HRESULT* result);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

private:
    AvSplitter* m_splitter;
};

// Threads: IMediaSeeking comes on the thread that seeks the graph and the
// splitter answers it; the samples go out on the splitter's reading thread,
// or on the pin's DeliveryQueue thread when more than one pin is connected;
// m_ended is the reading thread's alone.
class SplitterOutputPin final : public CBaseOutputPin, public IMediaSeeking, public IKLPictureTurn {
public:
    SplitterOutputPin(AvSplitter* splitter, CCritSec* lock, HRESULT* result, LPCWSTR name, const CMediaType& type,
                      long bufferSize, long buffers, int quarterTurns);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IMediaSeeking)
            return GetInterface(static_cast<IMediaSeeking*>(this), object);
        if (riid == IID_IKLPictureTurn)
            return GetInterface(static_cast<IKLPictureTurn*>(this), object);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
    }

    // IKLPictureTurn: fixed as the file is opened.
    HRESULT STDMETHODCALLTYPE GetQuarterTurns(int* turns) override
    {
        CheckPointer(turns, E_POINTER);
        *turns = m_quarterTurns;
        return S_OK;
    }

    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return *type->Type() == *m_type.Type() && *type->Subtype() == *m_type.Subtype() &&
                       (*type->FormatType() == GUID_NULL || *type->FormatType() == *m_type.FormatType())
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = m_type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        return SetBuffers(allocator, request, m_buffers, m_bufferSize);
    }

    // IMediaSeeking, answered by the splitter.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override
    {
        CheckPointer(format, E_POINTER);
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override { return GetTimeFormat(format); }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override
    {
        CheckPointer(format, E_POINTER);
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override
    {
        CheckPointer(format, E_POINTER);
        return *format == TIME_FORMAT_MEDIA_TIME || *format == GUID_NULL ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override
    {
        CheckPointer(target, E_POINTER);
        auto media = [](const GUID* f) { return !f || *f == TIME_FORMAT_MEDIA_TIME || *f == GUID_NULL; };
        if (!media(targetFormat) || !media(sourceFormat))
            return E_INVALIDARG;
        *target = source;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override
    {
        HRESULT hr = current ? GetCurrentPosition(current) : S_OK;
        if (SUCCEEDED(hr) && stop)
            hr = GetStopPosition(stop);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override
    {
        if (earliest)
            *earliest = 0;
        return latest ? GetDuration(latest) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override { return rate == 1.0 ? S_OK : E_INVALIDARG; }
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override
    {
        CheckPointer(rate, E_POINTER);
        *rate = 1.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override
    {
        CheckPointer(preroll, E_POINTER);
        *preroll = 0;
        return S_OK;
    }

    long BufferSize() const { return m_bufferSize; }
    DeliveryQueue& Queue() { return m_queue; }
    bool m_ended = false; // on the streaming thread only

private:
    AvSplitter* m_splitter;
    CMediaType m_type;
    long m_bufferSize;
    long m_buffers;
    int m_quarterTurns;
    DeliveryQueue m_queue{*this};
};

// Threads: Load, the connection calls and the state changes come on the
// application's thread under m_lock, the filter's state lock (its pins share
// it), which guards the pins, the demuxer and the reader; Pause starts the
// reading thread (m_thread, Stream), and Stop ends it after letting go of
// m_lock. Seek comes on the thread that seeks the graph under m_seekLock,
// never held with m_lock, which serialises the seeks: it stops the reading
// thread before it changes the range (m_start, m_stop, m_stopSet), which
// Stream reads as it starts; a stop alone changes m_stop and m_stopSet
// without stopping it. Stream reads the file and delivers on its own
// thread, or through each pin's DeliveryQueue when more than one pin is
// connected, waiting on m_room under m_roomLock (taken before a queue's lock)
// for room; m_quit and m_delivered are atomics.
class AvSplitter final : public CBaseFilter, public IFileSourceFilter {
public:
    explicit AvSplitter(const SplitterKind& kind)
        : CBaseFilter(NAME("Splitter"), nullptr, &m_lock, *kind.clsid), m_kind(kind)
    {
        if (kind.inputSubtypes) {
            HRESULT hr = S_OK;
            m_input = new SplitterInputPin(this, &m_lock, &hr);
        }
    }
    ~AvSplitter() override
    {
        StopStreaming();
        Close();
        for (SplitterOutputPin* pin : m_retired)
            delete pin;
        delete m_input;
    }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IFileSourceFilter && !m_kind.inputSubtypes)
            return GetInterface(static_cast<IFileSourceFilter*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(riid, object);
    }

    int GetPinCount() override { return (m_input ? 1 : 0) + static_cast<int>(m_outputs.size()); }
    CBasePin* GetPin(int index) override
    {
        if (index < 0)
            return nullptr;
        if (m_input) {
            if (index == 0)
                return m_input;
            --index;
        }
        return index < static_cast<int>(m_outputs.size()) ? m_outputs[index] : nullptr;
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        m_quit = true;
        HRESULT hr = CBaseFilter::Stop();
        StopStreaming();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        CAutoLock lock(&m_lock);
        bool wasStopped = m_State == State_Stopped;
        HRESULT hr = CBaseFilter::Pause();
        if (SUCCEEDED(hr) && wasStopped && m_context)
            StartStreaming();
        return hr;
    }

    // IFileSourceFilter, for the registrations that read files themselves.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR file, const AM_MEDIA_TYPE*) override
    {
        CheckPointer(file, E_POINTER);
        CAutoLock lock(&m_lock);
        if (m_context)
            return E_UNEXPECTED;
        std::string path = com::WideToPath(file);
        // A pipe's open would wait for its writer: only ordinary files.
        if (!win::IsOrdinaryFile(path.c_str()))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        std::ifstream probe(path, std::ios::binary);
        if (!probe)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        std::vector<uint8_t> head(kHeadBytes);
        probe.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(probe.gcount()));
        probe.clear();
        probe.seekg(0, std::ios::end);
        const auto readAt = [&probe](int64_t offset, uint8_t* bytes, size_t size) {
            probe.clear();
            probe.seekg(offset);
            return static_cast<bool>(probe.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size)));
        };
        const int64_t total = static_cast<int64_t>(probe.tellg());
        // OpenInput reads an AVI file past an index that cannot be trusted.
        m_wholeIndex = av::UntrustedAviIndex(readAt, total).begin < 0 && HasWholeIndex(head, total, readAt);
        av::InputPtr input;
        const AVIOInterruptCB interrupt{&Interrupted, this};
        if (av::OpenInput(path, input, nullptr, &interrupt) < 0 || !Accepts(input->iformat->name))
            return VFW_E_INVALID_FILE_FORMAT;
        HRESULT hr = Prepare(std::move(input), head);
        if (SUCCEEDED(hr))
            m_file = file;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* type) override
    {
        CheckPointer(file, E_POINTER);
        *file = nullptr;
        CAutoLock lock(&m_lock);
        if (m_file.empty())
            return E_FAIL;
        if (type) {
            std::memset(type, 0, sizeof *type);
            type->majortype = MEDIATYPE_Stream;
        }
        return com::CopyToTaskMemory(m_file, file);
    }

    const SplitterKind& Kind() const { return m_kind; }

    // The input's reader is connected: open the stream through it.
    HRESULT OpenReader(IAsyncReader* reader, const GUID& subtype);
    void Close();

    HRESULT Seek(SplitterOutputPin* pin, LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    LONGLONG Duration() const { return m_duration; }
    LONGLONG StopPosition() const { return m_stop; }
    LONGLONG CurrentPosition() const { return m_start + m_delivered; }

private:
    bool Accepts(const char* demuxer) const
    {
        std::string list = std::string(",") + (m_kind.fileDemuxers ? m_kind.fileDemuxers : "") + ",";
        std::string names = demuxer ? demuxer : "";
        size_t from = 0;
        while (from <= names.size()) {
            size_t comma = names.find(',', from);
            std::string one = names.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            if (list.find("," + one + ",") != std::string::npos)
                return true;
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        return false;
    }
    HRESULT Prepare(av::InputPtr input, const std::vector<uint8_t>& head);
    // Gives the picture streams of an AVI file whose header's rate cannot
    // be their frames' own the time base of the rate they really have;
    // whether it gave any.
    bool RetimeDamagedPictures(AVFormatContext& context);
    // Measures a program stream whose declared length is more than its
    // bytes can hold, its stamps' jumps taken out, and takes that length.
    void MeasureJumpedStamps(AVFormatContext& context);
    // Takes the encoder's priming and end padding, which decoding drops,
    // out of the length of a file of sound alone.
    void LeaveOutEncoderPadding(AVFormatContext& context);
    void StartStreaming();
    void StopStreaming()
    {
        m_quit = true;
        RoomMade(true);
        if (m_thread.Joinable())
            m_thread.Join();
        for (SplitterOutputPin* pin : m_outputs)
            pin->Queue().Stop();
        m_quit = false;
    }
    void Stream();
    bool SeekDemuxer(LONGLONG start);
    bool SeekToTime(int index, int64_t target);
    bool ReachesKeyFrame(int index, int64_t target);
    // The next packet: one read while checking a seek, else the demuxer's.
    int NextPacket(AVPacket* packet);
    // Waits until `pin`'s queue may take another entry; false when stopped.
    bool WaitForRoom(SplitterOutputPin* pin);
    // Whether `pin`'s queue holds fewer than `entries` and all queues fewer
    // than `bytes`, or another pin has nothing queued. Under m_roomLock.
    bool HasRoom(SplitterOutputPin* pin, size_t entries, size_t bytes);
    // Wakes the reading thread when the pin it waits for has room enough
    // again, or, `always`, to see that it is to stop.
    void RoomMade(bool always = false)
    {
        {
            std::lock_guard<std::mutex> guard(m_roomLock);
            if (!always && (m_roomWanted == nullptr || !HasRoom(m_roomWanted, kRefillEntries, kRefillBytes)))
                return;
        }
        m_room.notify_all();
    }
    SplitterOutputPin* Master()
    {
        for (SplitterOutputPin* pin : m_outputs)
            if (pin->IsConnected())
                return pin;
        return m_outputs.empty() ? nullptr : m_outputs[0];
    }

    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);
    // The streaming is stopped, or the program is ending.
    static int Interrupted(void* opaque)
    {
        return static_cast<AvSplitter*>(opaque)->m_quit || ConsoleEndRequested() ? 1 : 0;
    }

    const SplitterKind& m_kind;
    CCritSec m_lock{LockRank::FilterState, "splitter state"};
    // On the state locks' rung: held while the flush of a seek goes
    // downstream, which takes the state locks of the filters there.
    CCritSec m_seekLock{LockRank::FilterState, "splitter seek"};
    SplitterInputPin* m_input = nullptr;
    std::vector<SplitterOutputPin*> m_outputs;
    std::vector<SplitterOutputPin*> m_retired;
    std::vector<int> m_pinOfStream;
    std::u16string m_file;

    av::InputPtr m_context;
    IAsyncReader* m_reader = nullptr;
    int64_t m_readPosition = 0;
    int64_t m_length = 0;
    // While opening: the bytes the reads may still take; -1 for no bound.
    int64_t m_readsLeft = -1;
    // The bytes read since the stream was asked to stop (the reading
    // thread's).
    int64_t m_readAfterStop = 0;
    bool m_wholeIndex = false; // an AVI file's index of every chunk is there
    // An AVI file's index that cannot be trusted, which the reads hide from
    // the demuxer.
    av::AviIndexBytes m_hiddenIndex;
    int64_t m_startTime = 0; // the file's first time, in AV_TIME_BASE
    // Each stream's stamps count in its entry: the stream's own time base,
    // or one that gives its frames the time they really take.
    std::vector<AVRational> m_timeBase;
    // A program stream's stamps that jump, measured when its declared
    // length is more than its bytes can hold.
    StampJumps m_jumps;

    PooledThread m_thread;
    std::atomic<bool> m_quit{false};
    std::mutex m_roomLock;
    std::condition_variable m_room;
    // The pin whose room the reading thread waits for; null when it reads.
    SplitterOutputPin* m_roomWanted = nullptr;
    bool m_queued = false; // deliveries go through the pins' queues
    LONGLONG m_duration = 0;
    LONGLONG m_start = 0;
    // A stop given alone is set while the reading thread may be starting,
    // which reads it: both are atomics.
    std::atomic<LONGLONG> m_stop{0};
    std::atomic<bool> m_stopSet{false};
    std::atomic<LONGLONG> m_delivered{0};
    bool m_fresh = true; // nothing read since opening
    // Packets read to check where a seek landed, delivered first.
    std::deque<av::PacketPtr> m_pending;
};

SplitterInputPin::SplitterInputPin(AvSplitter* splitter, CCritSec* lock, HRESULT* result)
    : CBasePin(NAME("Splitter input"), splitter, lock, result, u"Input", PINDIR_INPUT), m_splitter(splitter)
{
}

HRESULT SplitterInputPin::CheckMediaType(const CMediaType* type)
{
    if (*type->Type() != MEDIATYPE_Stream)
        return VFW_E_TYPE_NOT_ACCEPTED;
    for (const GUID* const* subtype = m_splitter->Kind().inputSubtypes; *subtype && **subtype != GUID_NULL;
         ++subtype)
        if (*type->Subtype() == **subtype)
            return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterInputPin::CompleteConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CompleteConnect(pin);
    if (FAILED(hr))
        return hr;
    com::ComPtr<IAsyncReader> reader;
    if (FAILED(pin->QueryInterface(IID_IAsyncReader, reader.ReceiveVoid())))
        return E_NOINTERFACE;
    return m_splitter->OpenReader(reader.Get(), *CurrentMediaType().Subtype());
}

HRESULT SplitterInputPin::BreakConnect()
{
    m_splitter->Close();
    return CBasePin::BreakConnect();
}

SplitterOutputPin::SplitterOutputPin(AvSplitter* splitter, CCritSec* lock, HRESULT* result, LPCWSTR name,
                                     const CMediaType& type, long bufferSize, long buffers, int quarterTurns)
    : CBaseOutputPin(NAME("Splitter output"), splitter, lock, result, name), m_splitter(splitter), m_type(type),
      m_bufferSize(bufferSize), m_buffers(buffers), m_quarterTurns(quarterTurns)
{
}

constexpr DWORD kSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                       AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                       AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

HRESULT STDMETHODCALLTYPE SplitterOutputPin::GetCapabilities(DWORD* capabilities)
{
    CheckPointer(capabilities, E_POINTER);
    *capabilities = kSeekingCapabilities;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SplitterOutputPin::CheckCapabilities(DWORD* capabilities)
{
    CheckPointer(capabilities, E_POINTER);
    DWORD wanted = *capabilities;
    *capabilities &= kSeekingCapabilities;
    return *capabilities == wanted ? S_OK : *capabilities ? S_FALSE : E_FAIL;
}

HRESULT STDMETHODCALLTYPE SplitterOutputPin::GetDuration(LONGLONG* duration)
{
    CheckPointer(duration, E_POINTER);
    *duration = m_splitter->Duration();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SplitterOutputPin::GetStopPosition(LONGLONG* stop)
{
    CheckPointer(stop, E_POINTER);
    *stop = m_splitter->StopPosition();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SplitterOutputPin::GetCurrentPosition(LONGLONG* current)
{
    CheckPointer(current, E_POINTER);
    *current = m_splitter->CurrentPosition();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SplitterOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                          DWORD stopFlags)
{
    return m_splitter->Seek(this, current, currentFlags, stop, stopFlags);
}

int AvSplitter::ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    // A stop is not a reason to fail a read: a packet read in part would be
    // taken for a damaged one and leave the demuxer at a false end of file,
    // where the seek that follows the stop fails. Reads come from a file and
    // end soon; the streaming thread looks for the stop between packets. A
    // read that goes on for many megabytes after the stop is no packet's.
    auto* self = static_cast<AvSplitter*>(opaque);
    // The program is ending, or opening has read all it may: the demuxer
    // stops where it is.
    if (ConsoleEndRequested() || self->m_readsLeft == 0)
        return AVERROR_EXIT;
    if (!self->m_quit) {
        self->m_readAfterStop = 0;
    } else if (self->m_readAfterStop > kMostBytesAfterStop) {
        return AVERROR_EXIT;
    }
    int64_t left = self->m_length - self->m_readPosition;
    if (left <= 0)
        return AVERROR_EOF;
    LONG length = static_cast<LONG>(std::min<int64_t>(left, size));
    if (self->m_readsLeft > 0) {
        length = static_cast<LONG>(std::min<int64_t>(length, self->m_readsLeft));
        self->m_readsLeft -= length;
    }
    if (self->m_quit)
        self->m_readAfterStop += length;
    HRESULT hr = self->m_reader->SyncRead(self->m_readPosition, length, buffer);
    if (FAILED(hr))
        return AVERROR(EIO);
    av::HideAviIndex(self->m_hiddenIndex, self->m_readPosition, buffer, static_cast<size_t>(length));
    if (hr == S_FALSE) {
        // A short read: the file was cut while it is read, and now ends
        // where the reader says.
        LONGLONG total = 0, available = 0;
        if (FAILED(self->m_reader->Length(&total, &available)) || total >= self->m_length)
            return AVERROR(EIO);
        self->m_length = total;
        length = static_cast<LONG>(std::min<int64_t>(std::max<int64_t>(total - self->m_readPosition, 0), length));
        if (length == 0)
            return AVERROR_EOF;
    }
    self->m_readPosition += length;
    return length;
}

int64_t AvSplitter::SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<AvSplitter*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return self->m_length;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += self->m_readPosition;
        break;
    case SEEK_END:
        offset += self->m_length;
        break;
    default:
        return -1;
    }
    if (offset < 0)
        return -1;
    self->m_readPosition = offset;
    return offset;
}

HRESULT AvSplitter::OpenReader(IAsyncReader* reader, const GUID& subtype)
{
    CAutoLock lock(&m_lock);
    Close();
    const char* demuxerName = DemuxerFor(subtype);
    const AVInputFormat* demuxer = demuxerName ? av_find_input_format(demuxerName) : nullptr;
    if (!demuxer)
        return VFW_E_TYPE_NOT_ACCEPTED;
    LONGLONG total = 0, available = 0;
    if (FAILED(reader->Length(&total, &available)) || total <= 0)
        return VFW_E_INVALID_FILE_FORMAT;
    m_reader = reader;
    m_reader->AddRef();
    m_length = total;
    m_readPosition = 0;

    std::vector<uint8_t> head(static_cast<size_t>(std::min<LONGLONG>(total, kHeadBytes)));
    if (FAILED(reader->SyncRead(0, static_cast<LONG>(head.size()), head.data())))
        head.clear();
    const auto readAt = [reader](int64_t offset, uint8_t* bytes, size_t size) {
        return reader->SyncRead(offset, static_cast<LONG>(size), bytes) == S_OK;
    };
    const bool avi = std::strcmp(demuxerName, "avi") == 0;
    m_hiddenIndex = avi ? av::UntrustedAviIndex(readAt, total) : av::AviIndexBytes{};
    m_wholeIndex = avi && m_hiddenIndex.begin < 0 && HasWholeIndex(head, total, readAt);

    // The input owns its reader's I/O from here on, on every path.
    av::InputPtr input;
    m_readsLeft = kMostOpeningBytes;
    const int error = av::OpenCustomInput(demuxer, this, &ReadPacket, &SeekPacket, kIoBufferSize, input);
    if (error < 0) {
        m_readsLeft = -1;
        Close();
        return error == AVERROR(ENOMEM) ? E_OUTOFMEMORY : VFW_E_INVALID_FILE_FORMAT;
    }
    HRESULT hr = Prepare(std::move(input), head);
    m_readsLeft = -1;
    if (FAILED(hr))
        Close();
    return hr;
}

HRESULT AvSplitter::Prepare(av::InputPtr input, const std::vector<uint8_t>& head)
{
    AVFormatContext* context = input.get();
    context->interrupt_callback = {&Interrupted, this};
    context->probesize = kProbeBytes;
    context->max_analyze_duration = 5 * AV_TIME_BASE;
    if (avformat_find_stream_info(context, nullptr) < 0)
        return VFW_E_INVALID_FILE_FORMAT;
    m_timeBase.clear();
    for (unsigned i = 0; i < context->nb_streams; ++i)
        m_timeBase.push_back(context->streams[i]->time_base);
    const bool retimed = RetimeDamagedPictures(*context);

    DVINFO dvInfo{};
    bool interleaved = m_kind.interleavedDv && FindInterleavedDv(head, dvInfo);
    if (interleaved)
        CompleteDvInfo(dvInfo, *context);
    m_pinOfStream.assign(context->nb_streams, -1);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream& stream = *context->streams[i];
        CMediaType type;
        if (interleaved) {
            if (stream.codecpar->codec_id != AV_CODEC_ID_DVVIDEO)
                continue;
            type.InitMediaType();
            type.SetType(&MEDIATYPE_Interleaved);
            type.SetSubtype(&MEDIASUBTYPE_dvsd);
            type.SetFormatType(&FORMAT_DvInfo);
            type.SetFormat(reinterpret_cast<const BYTE*>(&dvInfo), sizeof dvInfo);
            type.SetSampleSize(stream.codecpar->height > 480 ? 144000 : 120000);
        } else if (!MediaTypeForStream(stream, m_kind.flavour, type)) {
            continue;
        }
        bool video = stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // Pictures are at most 4096 x 4096 (MediaTypeForStream); a DV frame
        // is at most 144000 bytes.
        long bufferSize = interleaved ? 256 * 1024
                          : video     ? static_cast<long>(std::max<int64_t>(
                                      int64_t{stream.codecpar->width} * stream.codecpar->height * 4 + 65536, 256 * 1024))
                                : 1024 * 1024;
        char16_t name[32];
        const char* prefix = interleaved ? "DV" : video ? "Video" : "Audio";
        std::string text = std::string(prefix) + (m_outputs.empty() ? "" : " " + std::to_string(m_outputs.size()));
        size_t n = 0;
        for (; n < text.size() && n < 31; ++n)
            name[n] = static_cast<char16_t>(text[n]);
        name[n] = 0;
        HRESULT hr = S_OK;
        auto* pin = new SplitterOutputPin(this, &m_lock, &hr, name, type, bufferSize, video ? 4 : 8,
                                          video && !interleaved ? QuarterTurnsOf(stream) : 0);
        m_pinOfStream[i] = static_cast<int>(m_outputs.size());
        m_outputs.push_back(pin);
    }
    if (m_outputs.empty())
        return VFW_E_INVALID_FILE_FORMAT;
    m_startTime = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    m_duration = context->duration != AV_NOPTS_VALUE ? av_rescale(context->duration, UNITS, AV_TIME_BASE) : 0;
    // Times count from the first picture, so that frame n is at n frame
    // durations whatever sound a file stores before it (an MPEG program
    // stream's sound often starts a little earlier); sound before the
    // first picture comes out before time zero.
    for (size_t i = 0; i < m_pinOfStream.size(); ++i) {
        const AVStream& stream = *context->streams[i];
        if (m_pinOfStream[i] < 0 || stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            stream.start_time == AV_NOPTS_VALUE)
            continue;
        const int64_t first = av_rescale_q(stream.start_time, m_timeBase[i], {1, AV_TIME_BASE});
        if (first > m_startTime) {
            m_duration = std::max<LONGLONG>(0, m_duration - av_rescale(first - m_startTime, UNITS, AV_TIME_BASE));
            m_startTime = first;
        }
        break;
    }
    // The container's length of a file whose pictures were retimed comes
    // from the header's rate: the streams' own lengths stand instead.
    m_duration = MaterialDuration(*context, m_pinOfStream, m_timeBase, m_wholeIndex, retimed ? 0 : m_duration);
    MeasureJumpedStamps(*context);
    LeaveOutEncoderPadding(*context);
    m_start = 0;
    m_stop = m_duration;
    m_stopSet = false;
    m_fresh = true;
    m_context = std::move(input);
    IncrementPinVersion();
    return S_OK;
}

bool AvSplitter::RetimeDamagedPictures(AVFormatContext& context)
{
    if (std::strcmp(context.iformat->name, "avi") != 0)
        return false;
    // The sound's own length where its index tells it: its bytes at its rate.
    LONGLONG sound = -1;
    bool retimed = false;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream& stream = *context.streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && UsableSound(*stream.codecpar))
            sound = std::max(sound, IndexedLength(context, stream, m_timeBase[i], m_wholeIndex));
    }
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream& stream = *context.streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        const int64_t frames = m_wholeIndex ? avformat_index_get_entries_count(&stream) : 0;
        const AVRational frame = PlausibleFrameTime(stream, frames, sound);
        if (frame.num <= 0)
            continue;
        retimed = true;
        // An AVI picture stream's stamps count its frames, each some ticks
        // of its time base: those ticks now take the frame's real time.
        const AVRational declared = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0
                                        ? stream.avg_frame_rate
                                        : stream.r_frame_rate;
        const int64_t ticks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(declared), stream.time_base));
        m_timeBase[i] = av_div_q(frame, {static_cast<int>(std::min<int64_t>(ticks, INT_MAX)), 1});
        stream.avg_frame_rate = av_inv_q(frame);
        stream.r_frame_rate = stream.avg_frame_rate;
    }
    return retimed;
}

void AvSplitter::MeasureJumpedStamps(AVFormatContext& context)
{
    if (!(context.iformat->flags & AVFMT_TS_DISCONT) || m_duration <= 0)
        return;
    const int64_t bytes = avio_size(context.pb);
    if (bytes <= 0)
        return;
    // No program stream's bytes come slower than its constant-rate sound's,
    // nor than the slowest a picture stream's headers alone take.
    int64_t slowest = kSlowestBitRate;
    std::vector<bool> wanted(context.nb_streams, false);
    int master = -1;
    for (size_t i = 0; i < m_pinOfStream.size(); ++i) {
        if (m_pinOfStream[i] < 0)
            continue;
        const AVCodecParameters& codec = *context.streams[i]->codecpar;
        wanted[i] = true;
        if (master < 0 || (codec.codec_type == AVMEDIA_TYPE_VIDEO &&
                           context.streams[master]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO))
            master = static_cast<int>(i);
        if (codec.codec_type == AVMEDIA_TYPE_AUDIO && UsableSound(codec))
            slowest = std::max<int64_t>(slowest, codec.bit_rate);
    }
    if (master < 0 || m_duration <= av_rescale(bytes * 8, UNITS, slowest))
        return;
    m_readsLeft = kMostMeasuredBytes;
    const int64_t end = m_jumps.Measure(context, wanted, master);
    // A measure cut short by its bound counts for the whole file at the
    // pace of the part it read.
    const int64_t read = avio_tell(context.pb);
    const bool cut = m_readsLeft == 0 && read > 0 && read < bytes;
    m_readsLeft = -1;
    // Back to the start, as the demuxer stood before the measure.
    av_seek_frame(&context, -1, 0, AVSEEK_FLAG_BYTE);
    if (end == AV_NOPTS_VALUE)
        return;
    LONGLONG measured = av_rescale(end - m_startTime, UNITS, AV_TIME_BASE);
    if (cut)
        measured = av_rescale(measured, bytes, read);
    if (measured > 0 && measured < m_duration)
        m_duration = measured;
}

namespace {

// The samples a packet's side data tells the decoder to drop: from its
// start (`first`) and from its end (`second`); none without it.
std::pair<uint32_t, uint32_t> SkippedSamples(const AVPacket& packet)
{
    size_t size = 0;
    const uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (skip == nullptr || size < 8)
        return {0, 0};
    const auto word = [skip](int at) {
        return static_cast<uint32_t>(skip[at]) | static_cast<uint32_t>(skip[at + 1]) << 8 |
               static_cast<uint32_t>(skip[at + 2]) << 16 | static_cast<uint32_t>(skip[at + 3]) << 24;
    };
    return {word(0), word(4)};
}

// Most packets read from a seek near a stream's end to its end.
constexpr int kMostEndPackets = 256;

} // namespace

// A compressed sound's encoder puts priming before its first sample (an
// MP3 encoder's delay) and padding after its last (to fill its last
// frame), both of which the decoder drops: the demuxer's start time lies
// the priming after the first packet's stamp, and times count from it,
// while the stream's length counts every frame from the first packet. A
// file of sound alone whose first packet says how much it primes lasts
// that much less, and less again the padding its last packet says it
// holds: a seek to a little before the stream's end reads those last
// packets, and a seek back to the start has the first packet read again.
// Otherwise the packet read to see the priming is delivered first.
void AvSplitter::LeaveOutEncoderPadding(AVFormatContext& context)
{
    for (size_t i = 0; i < m_pinOfStream.size(); ++i)
        if (m_pinOfStream[i] >= 0 && context.streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            return;
    if (m_startTime <= 0 || m_duration <= 0)
        return;
    av::PacketPtr packet(av_packet_alloc());
    if (!packet || av_read_frame(&context, packet.get()) < 0)
        return;
    const int index = packet->stream_index;
    const AVStream& stream = *context.streams[index];
    const uint32_t primed = SkippedSamples(*packet).first;
    const int rate = stream.codecpar->sample_rate;
    if (primed == 0 || rate <= 0 || packet->pts == AV_NOPTS_VALUE || stream.start_time == AV_NOPTS_VALUE ||
        index >= static_cast<int>(m_pinOfStream.size()) || m_pinOfStream[index] < 0) {
        m_pending.push_back(std::move(packet));
        return;
    }
    const int64_t first = av_rescale_q(packet->pts, m_timeBase[index], AV_TIME_BASE_Q);
    const int64_t start = av_rescale_q(stream.start_time, m_timeBase[index], AV_TIME_BASE_Q);
    const int64_t priming = av_rescale(primed, AV_TIME_BASE, rate);
    // Only a start time that is the first stamp and the priming.
    if (start != m_startTime || std::abs(first + priming - start) > AV_TIME_BASE / 1000) {
        m_pending.push_back(std::move(packet));
        return;
    }
    // The length counts whole samples, so that the sound left is as long
    // as its samples, to the sample.
    const auto leaveOut = [this, rate](uint32_t samples) {
        m_duration = av_rescale(std::max<int64_t>(0, av_rescale(m_duration, rate, UNITS) - samples), UNITS, rate);
    };
    leaveOut(primed);
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 || packet->duration <= 0) {
        m_pending.push_back(std::move(packet));
        return;
    }
    const int64_t firstStamp = packet->pts;
    const int64_t nearEnd = firstStamp + std::max<int64_t>(0, stream.duration - 2 * packet->duration);
    // The first packet is read again after the seek back; its data goes now,
    // before the packet is read into.
    av_packet_unref(packet.get());
    uint32_t padded = 0;
    if (av_seek_frame(&context, index, nearEnd, AVSEEK_FLAG_BACKWARD) >= 0) {
        int read = 0;
        uint32_t last = 0;
        int64_t lastSamples = 0;
        int error = 0;
        while (read < kMostEndPackets && (error = av_read_frame(&context, packet.get())) >= 0) {
            if (packet->stream_index == index) {
                last = SkippedSamples(*packet).second;
                lastSamples = av_rescale_q(packet->duration, m_timeBase[index], AVRational{1, rate});
                ++read;
            }
            av_packet_unref(packet.get());
        }
        // Only what the very last packet drops, and never more than it holds.
        if (error == AVERROR_EOF && last < lastSamples)
            padded = last;
    }
    if (av_seek_frame(&context, index, firstStamp, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(&context, -1, 0, AVSEEK_FLAG_BYTE);
    leaveOut(padded);
}

void AvSplitter::Close()
{
    CAutoLock lock(&m_lock);
    StopStreaming();
    for (SplitterOutputPin* pin : m_outputs) {
        if (IPin* peer = pin->GetConnected()) {
            peer->Disconnect();
            pin->Disconnect();
        }
        m_retired.push_back(pin); // others may still hold the pin
    }
    if (!m_outputs.empty())
        IncrementPinVersion();
    m_outputs.clear();
    m_pinOfStream.clear();
    m_pending.clear();
    m_jumps = StampJumps();
    m_context.reset();
    if (m_reader)
        m_reader->Release();
    m_reader = nullptr;
}

void AvSplitter::StartStreaming()
{
    StopStreaming();
    // With one connected pin nothing can be held up: it is delivered to
    // on the reading thread, sparing a hand-over per sample.
    size_t connected = 0;
    for (SplitterOutputPin* pin : m_outputs)
        connected += pin->IsConnected() ? 1 : 0;
    m_queued = connected > 1;
    for (SplitterOutputPin* pin : m_outputs)
        if (pin->IsConnected() && m_queued) {
            pin->Queue().OnTaken([this] { RoomMade(); });
            pin->Queue().Start();
        }
    m_thread.Start([this] { Stream(); });
}

bool AvSplitter::HasRoom(SplitterOutputPin* pin, size_t entries, size_t bytes)
{
    size_t queued = 0;
    for (SplitterOutputPin* one : m_outputs)
        if (one->IsConnected())
            queued += one->Queue().Bytes();
    if (queued >= bytes)
        return false;
    if (pin->Queue().Count() < entries)
        return true;
    for (SplitterOutputPin* one : m_outputs)
        if (one != pin && one->IsConnected() && !one->m_ended && one->Queue().Count() == 0)
            return true;
    return false;
}

bool AvSplitter::WaitForRoom(SplitterOutputPin* pin)
{
    std::unique_lock<std::mutex> lock(m_roomLock);
    if (HasRoom(pin, kQueueEntries, kQueueBytes))
        return true;
    m_roomWanted = pin;
    while (!m_quit && !HasRoom(pin, kRefillEntries, kRefillBytes)) {
        // The wake-up comes when a pin's thread has taken enough; the time
        // limit only guards against a missed one.
        m_room.wait_for(lock, std::chrono::milliseconds(50));
    }
    m_roomWanted = nullptr;
    return !m_quit;
}

bool AvSplitter::SeekToTime(int index, int64_t target)
{
    AVFormatContext* context = m_context.get();
    return avformat_seek_file(context, index, INT64_MIN, target, target, 0) >= 0 ||
           av_seek_frame(context, index, target, AVSEEK_FLAG_BACKWARD) >= 0;
}

// Whether stream `index` reaches a key frame at or before `target` after
// a seek, before any frame past the target: from that key frame on every
// frame decodes, and those before the target are dropped downstream by
// their times. The packets read to tell stay pending for delivery. A
// stream that shows no key frame and no time soon is taken as it is.
bool AvSplitter::ReachesKeyFrame(int index, int64_t target)
{
    constexpr size_t kLookAhead = 4096;
    constexpr size_t kLookAheadBytes = 16u << 20;
    m_pending.clear();
    size_t bytes = 0;
    while (m_pending.size() < kLookAhead && bytes < kLookAheadBytes) {
        av::PacketPtr packet(av_packet_alloc());
        if (!packet || av_read_frame(m_context.get(), packet.get()) < 0)
            return true;
        bytes += static_cast<size_t>(std::max(packet->size, 0));
        const bool ours = packet->stream_index == index;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const int64_t time = PresentedAt(packet->pts, packet->dts, av_rescale_q(1, {1, 1}, m_timeBase[index]));
        m_pending.push_back(std::move(packet));
        if (!ours || time == AV_NOPTS_VALUE)
            continue;
        if (key || time > target)
            return time <= target;
    }
    return true;
}

bool AvSplitter::SeekDemuxer(LONGLONG start)
{
    // Fresh from opening, the packets read while opening come first.
    if (m_fresh && start == 0)
        return true;
    m_pending.clear();
    // Seek in the master pin's stream, rounding down, so that the frame
    // that covers the start is read first.
    int index = -1;
    SplitterOutputPin* master = Master();
    for (size_t i = 0; i < m_pinOfStream.size(); ++i)
        if (m_pinOfStream[i] >= 0 && m_outputs[m_pinOfStream[i]] == master)
            index = static_cast<int>(i);
    AVFormatContext* context = m_context.get();
    // Where the file's stamps jump, a time past a jump lies that much
    // further on in them.
    const int64_t time = av_rescale(start, AV_TIME_BASE, UNITS) + m_startTime;
    const int64_t jumped = m_jumps.Found() ? m_jumps.RawTime(time) - time : 0;
    if (index >= 0) {
        const AVStream& stream = *context->streams[index];
        const AVRational base = m_timeBase[index];
        const int64_t first = av_rescale_q_rnd(m_startTime, {1, AV_TIME_BASE}, base, AV_ROUND_DOWN);
        const int64_t target = av_rescale_q_rnd(start, {1, UNITS}, base, AV_ROUND_DOWN) + first +
                               av_rescale_q(jumped, AV_TIME_BASE_Q, base);
        if (SeekToTime(index, target)) {
            // Demuxers without an index of key frames (MPEG program and
            // elementary streams) land on the packet nearest the time, often
            // inside a group of pictures whose frames cannot be decoded
            // without the key frame before it: step back until a key frame
            // at or before the target comes first.
            const AVCodecDescriptor* codec = avcodec_descriptor_get(stream.codecpar->codec_id);
            const bool intraOnly = codec != nullptr && (codec->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
            if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || intraOnly)
                return true;
            // A demuxer that seeks by decoding times may put the first
            // picture's successor at the stream's first time: the very start
            // is sought a second before it.
            const int64_t second = av_rescale_q(1, {1, 1}, base);
            for (int64_t back = second / 2; !ReachesKeyFrame(index, target); back *= 2) {
                m_pending.clear();
                const int64_t earlier = target - back;
                if (earlier <= first || !SeekToTime(index, earlier))
                    return SeekToTime(index, first - second);
            }
            return true;
        }
    }
    const int64_t target = time + jumped;
    if (avformat_seek_file(context, -1, INT64_MIN, target, target, 0) >= 0)
        return true;
    return av_seek_frame(context, -1, target, AVSEEK_FLAG_BACKWARD) >= 0 ||
           av_seek_frame(context, -1, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
}

int AvSplitter::NextPacket(AVPacket* packet)
{
    if (m_pending.empty())
        return av_read_frame(m_context.get(), packet);
    av_packet_move_ref(packet, m_pending.front().get());
    m_pending.pop_front();
    return 0;
}

void AvSplitter::Stream()
{
    LONGLONG start = m_start;
    LONGLONG stop = m_stop;
    // Only a stop the caller set ends the stream early: a duration the
    // demuxer estimated (elementary streams) may fall short of the file.
    bool stopSet = m_stopSet;
    AVFormatContext* context = m_context.get();
    HRESULT failure = S_OK;
    if (!SeekDemuxer(start) && start > 0)
        failure = VFW_E_INVALID_FILE_FORMAT;
    m_jumps.Restart();
    m_fresh = false;
    m_delivered = 0;
    for (SplitterOutputPin* pin : m_outputs) {
        pin->m_ended = !pin->IsConnected();
        if (pin->IsConnected())
            m_queued ? pin->Queue().NewSegment(start, stop) : (void)pin->DeliverNewSegment(start, stop, 1.0);
    }
    av::PacketPtr packet(av_packet_alloc());
    bool discontinuity = true;
    int errors = 0;
    while (!m_quit && SUCCEEDED(failure)) {
        int error = NextPacket(packet.get());
        if (error == AVERROR_EOF || error == AVERROR_EXIT || (error < 0 && avio_feof(context->pb)))
            break;
        if (error < 0) {
            // Damage the demuxer cannot step over ends the stream.
            if (++errors > 32)
                failure = VFW_E_INVALID_FILE_FORMAT;
            continue;
        }
        errors = 0;
        int index = packet->stream_index < static_cast<int>(m_pinOfStream.size()) ? m_pinOfStream[packet->stream_index]
                                                                                  : -1;
        SplitterOutputPin* pin = index >= 0 ? m_outputs[index] : nullptr;
        if (!pin || pin->m_ended) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational base = m_timeBase[packet->stream_index];
        int64_t pts = PresentedAt(packet->pts, packet->dts, av_rescale_q(1, {1, 1}, base));
        int64_t duration = packet->duration;
        if (m_jumps.Found()) {
            // Stamps past a jump follow on from those before it, in
            // AV_TIME_BASE units from here on.
            const auto inTimeBase = [base](int64_t value) {
                return value == AV_NOPTS_VALUE ? value : av_rescale_q(value, base, AV_TIME_BASE_Q);
            };
            duration = duration > 0 ? inTimeBase(duration) : 0;
            pts = m_jumps.Moved(packet->stream_index, inTimeBase(packet->pts), inTimeBase(packet->dts), duration);
        }
        const AVRational stampBase = m_jumps.Found() ? AV_TIME_BASE_Q : base;
        bool timed = pts != AV_NOPTS_VALUE;
        REFERENCE_TIME media = 0;
        if (timed)
            media = ToReferenceTime(pts, stampBase) - av_rescale(m_startTime, UNITS, AV_TIME_BASE);
        // Times converted from the stream's base differ by a few units from
        // the caller's, who counts whole frames of 100 ns units.
        if (timed && stopSet && media + kTimeSlack >= stop) {
            pin->m_ended = true;
            m_queued ? pin->Queue().EndOfStream() : (void)pin->DeliverEndOfStream();
            av_packet_unref(packet.get());
            bool all = true;
            for (SplitterOutputPin* one : m_outputs)
                all = all && one->m_ended;
            if (all)
                break;
            continue;
        }
        SampleMarks marks;
        if (timed) {
            marks.timed = true;
            marks.begin = media - start;
            if (marks.begin < 0 && marks.begin > -kTimeSlack)
                marks.begin = 0; // the frame at the start, off by the conversion

            // The end is the next frame's start converted the same way, so
            // that samples in a row abut: a duration converted on its own
            // rounds apart from the starts and makes neighbours overlap by
            // a unit, which downstream filters take for a step back in time.
            marks.end = marks.begin + 1;
            if (duration > 0)
                marks.end = std::max(marks.end, ToReferenceTime(pts + duration, stampBase) -
                                                    av_rescale(m_startTime, UNITS, AV_TIME_BASE) - start);
            if (media > 0)
                m_delivered = media - start;
        }
        marks.sync = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        marks.discontinuity = discontinuity;
        discontinuity = false;
        if (m_queued) {
            if (!WaitForRoom(pin)) {
                av_packet_unref(packet.get());
                break; // stopped
            }
            std::shared_ptr<AVPacket> held(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
            if (!held) {
                av_packet_unref(packet.get());
                break;
            }
            av_packet_move_ref(held.get(), packet.get());
            const auto bytes = static_cast<size_t>(std::max(held->size, 0));
            pin->Queue().Deferred([held, marks](IMediaSample* sample) { FillSample(sample, *held, marks); }, bytes);
            if (pin->Queue().Refused())
                pin->m_ended = true; // downstream wants no more
            continue;
        }
        IMediaSample* sample = nullptr;
        if (FAILED(pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
            av_packet_unref(packet.get());
            break; // stopped or flushing
        }
        FillSample(sample, *packet, marks);
        av_packet_unref(packet.get());
        HRESULT hr = pin->Deliver(sample);
        sample->Release();
        if (hr != S_OK)
            pin->m_ended = true; // downstream wants no more
    }
    if (m_quit)
        return;
    if (FAILED(failure))
        NotifyEvent(EC_ERRORABORT, failure, 0);
    for (SplitterOutputPin* pin : m_outputs)
        if (pin->IsConnected())
            m_queued ? pin->Queue().EndOfStream() : (void)pin->DeliverEndOfStream();
}

HRESULT AvSplitter::Seek(SplitterOutputPin* pin, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags)
{
    CAutoLock seekLock(&m_seekLock);
    if (pin != Master())
        return S_OK; // the first connected pin seeks for all
    LONGLONG newStart = m_start;
    LONGLONG newStop = m_stop;
    DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
    if (how != AM_SEEKING_NoPositioning) {
        CheckPointer(current, E_POINTER);
        newStart = how == AM_SEEKING_RelativePositioning ? CurrentPosition() + *current : *current;
    }
    DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if (stopHow != AM_SEEKING_NoPositioning) {
        CheckPointer(stop, E_POINTER);
        newStop = stopHow == AM_SEEKING_RelativePositioning ? m_stop + *stop : *stop;
    }
    newStart = std::max<LONGLONG>(0, m_duration > 0 ? std::min(newStart, m_duration) : newStart);
    if (m_duration > 0 && (newStop <= 0 || newStop > m_duration))
        newStop = m_duration;
    if (stopHow != AM_SEEKING_NoPositioning)
        m_stopSet = newStop < m_duration || m_duration <= 0;
    if (how == AM_SEEKING_NoPositioning) {
        m_stop = newStop; // a new stop alone takes effect at the next start
        return S_OK;
    }
    bool streaming = m_thread.Joinable();
    if (streaming) {
        for (SplitterOutputPin* one : m_outputs) {
            if (one->IsConnected())
                one->DeliverBeginFlush();
            one->Queue().Drop();
        }
        StopStreaming();
    }
    m_start = newStart;
    m_stop = newStop;
    m_delivered = 0;
    m_fresh = false;
    if (current && (currentFlags & AM_SEEKING_ReturnTime))
        *current = newStart;
    if (stop && (stopFlags & AM_SEEKING_ReturnTime))
        *stop = newStop;
    if (streaming) {
        for (SplitterOutputPin* one : m_outputs)
            if (one->IsConnected())
                one->DeliverEndFlush();
        if (m_State != State_Stopped)
            StartStreaming();
    }
    return S_OK;
}

} // namespace

HRESULT CreateAvSplitter(const SplitterKind& kind, REFIID riid, void** object)
{
    return CreateSystemObject<AvSplitter>(riid, object, kind);
}

} // namespace dshow
