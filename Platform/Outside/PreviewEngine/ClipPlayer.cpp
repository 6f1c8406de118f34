#include "Platform/Outside/PreviewEngine/ClipPlayer.h"

#include <atomic>
#include <chrono>

#include <utility>

#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/Renderers/RendererBase.h"
#include "Platform/DShow/Filters/Renderers/SoundPosition.h"
#include "Platform/Outside/PreviewEngine/Pixels.h"
#include "Platform/Win/Base/Utf.h"

namespace preview_engine {
namespace {

constexpr LONGLONG kUnitsPerMs = 10000;
// How long a pause or a seek while paused waits for the sink to hold its
// frame; a graph that takes longer is broken rather than slow.
constexpr DWORD kSettleMs = 10000;

bool IsUncompressedRgb(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB24;
}

GUID MajorTypeOf(IPin* pin)
{
    GUID major = GUID_NULL;
    com::ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Receive())))
        return major;
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &type, &fetched) == S_OK && type != nullptr) {
        major = type->majortype;
        DeleteMediaType(type);
    }
    return major;
}

// The output pins of `filter` that are not connected yet.
std::vector<com::ComPtr<IPin>> FreeOutputs(IBaseFilter* filter)
{
    std::vector<com::ComPtr<IPin>> free;
    com::ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Receive())))
        return free;
    com::ComPtr<IPin> pin;
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        com::ComPtr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            pin->ConnectedTo(peer.Receive()) == VFW_E_NOT_CONNECTED)
            free.push_back(pin);
    }
    return free;
}

std::vector<com::ComPtr<IBaseFilter>> FiltersOf(IGraphBuilder* graph)
{
    std::vector<com::ComPtr<IBaseFilter>> filters;
    com::ComPtr<IEnumFilters> all;
    if (FAILED(graph->EnumFilters(all.Receive())))
        return filters;
    com::ComPtr<IBaseFilter> filter;
    while (all->Next(1, filter.Receive(), nullptr) == S_OK)
        filters.push_back(filter);
    return filters;
}

} // namespace

// The renderer at the end of a player's video: converts every frame it is
// given (also the one it holds while paused) to the player's pixel kind.
class VideoSink final : public dshow::RendererBase {
public:
    VideoSink(ClipPlayer* player, INT kind)
        : RendererBase(NAME("Preview Video Sink"), GUID_NULL, u"Input"), m_player(player), m_kind(kind)
    {
    }

    IPin* Input() { return m_pin; }
    INT Width() const { return m_width; }
    INT Height() const { return m_height; }
    int Segments() const { return m_segments; }
    // The player is going: no frame reaches it any more.
    void Detach()
    {
        CAutoLock lock(&m_frameLock);
        m_player = nullptr;
    }

protected:
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        if (*type->Type() != MEDIATYPE_Video || !IsUncompressedRgb(*type->Subtype()) ||
            *type->FormatType() != FORMAT_VideoInfo || type->FormatLength() < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
        return info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight != 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT SetMediaType(const CMediaType* type) override
    {
        const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader;
        m_width = header.biWidth;
        m_height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        m_bottomUp = header.biHeight > 0;
        m_bytesPerPixel = *type->Subtype() == MEDIASUBTYPE_RGB32 ? 4 : 3;
        return S_OK;
    }

    // A frame is converted as it arrives and handed over at its time (or
    // at once while paused, as the still picture); one handed over while
    // paused is not handed over again as the run reaches it.
    void Prepare(IMediaSample* sample) override { m_ready = Take(sample); }
    void Preroll(IMediaSample*) override { Hand(); }
    // Half a frame early: each tick of the display then draws the frame
    // nearest to the sound playing at it, not the one before.
    REFERENCE_TIME Lead(IMediaSample* sample) override
    {
        REFERENCE_TIME start = 0, stop = 0;
        return SUCCEEDED(sample->GetTime(&start, &stop)) && stop > start ? (stop - start) / 2 : 0;
    }
    void OnNewSegment(REFERENCE_TIME start) override
    {
        m_segmentStart = start;
        ++m_segments;
    }
    void EndOfStream() override
    {
        CAutoLock lock(&m_frameLock);
        if (m_player != nullptr)
            m_player->EndReached(m_segments);
    }
    HRESULT Render(IMediaSample*) override
    {
        Hand();
        return S_OK;
    }

private:
    // The sample's frame converted into m_back; false for one too short.
    bool Take(IMediaSample* sample)
    {
        BYTE* data = nullptr;
        const LONG stride = (m_width * m_bytesPerPixel + 3) & ~3;
        if (FAILED(sample->GetPointer(&data)) || sample->GetActualDataLength() < stride * m_height)
            return false;
        REFERENCE_TIME start = 0, stop = 0;
        m_back.width = m_width;
        m_back.height = m_height;
        m_back.time = SUCCEEDED(sample->GetTime(&start, &stop)) ? m_segmentStart + start : -1;
        m_back.pixels.resize(static_cast<size_t>(m_width) * m_height);
        for (INT row = 0; row < m_height; ++row) {
            const BYTE* in = data + static_cast<size_t>(m_bottomUp ? m_height - 1 - row : row) * stride;
            ConvertBgrRow(m_kind, in, m_bytesPerPixel, &m_back.pixels[static_cast<size_t>(row) * m_width], m_width);
        }
        return true;
    }
    // The converted frame to the player, once.
    void Hand()
    {
        if (!m_ready)
            return;
        m_ready = false;
        CAutoLock lock(&m_frameLock);
        if (m_player != nullptr)
            m_player->Publish(m_back, m_segments);
    }

    ClipPlayer* m_player;
    INT m_kind;
    INT m_width = 0;
    INT m_height = 0;
    bool m_bottomUp = true;
    int m_bytesPerPixel = 4;
    // Written by the streaming thread only; swapped with the player's.
    Frame m_back;
    // Whether m_back holds a frame not handed over yet.
    bool m_ready = false;
    std::atomic<int> m_segments{0};
    // Set on the streaming thread, as the samples after it come.
    REFERENCE_TIME m_segmentStart = 0;
    // Off the ladder: guards only m_player, taken last (under it only the player's own mutex).
    CCritSec m_frameLock{LockRank::Unranked, "clip player frame"};
};

ClipPlayer::ClipPlayer(INT kind) : m_kind(kind) {}

ClipPlayer::~ClipPlayer()
{
    if (m_control)
        m_control->Stop();
    if (m_sink != nullptr) {
        m_sink->Detach();
        if (m_graph)
            m_graph->RemoveFilter(m_sinkFilter.Get());
    }
}

void ClipPlayer::Publish(Frame& frame, int segments)
{
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        std::swap(m_frame, frame);
        m_frameSegment = segments;
    }
    m_frameArrived.notify_all();
}

void ClipPlayer::EndReached(int segments)
{
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        m_endSegment = segments;
    }
    m_frameArrived.notify_all();
}

bool ClipPlayer::WaitForSegmentAfter(int segment)
{
    std::unique_lock<std::mutex> lock(m_frameLock);
    return m_frameArrived.wait_for(lock, std::chrono::milliseconds(kSettleMs),
                                   [&] { return m_frameSegment > segment || m_endSegment > segment; });
}

HRESULT ClipPlayer::Associate(IGraphBuilder* graph, IBaseFilter* filter)
{
    if (graph == nullptr || filter == nullptr || m_graph)
        return E_INVALIDARG;
    m_graph = graph;
    m_filter = filter;
    HRESULT hr = ConnectVideo(filter);
    if (FAILED(hr)) {
        m_graph.Reset();
        m_filter.Reset();
        return hr;
    }
    if (m_audio) {
        RenderSound();
        for (com::ComPtr<IBaseFilter>& each : FiltersOf(m_graph.Get()))
            if (!m_sound)
                m_sound.QueryFrom(each.Get(), IID_ISoundPosition);
    }
    m_control.QueryFrom(m_graph.Get(), IID_IMediaControl);
    m_seeking.QueryFrom(m_graph.Get(), IID_IMediaSeeking);
    m_events.QueryFrom(m_graph.Get(), IID_IMediaEvent);
    return m_control && m_seeking && m_events ? S_OK : E_NOINTERFACE;
}

HRESULT ClipPlayer::AssociateFile(LPCSTR path)
{
    if (path == nullptr || m_graph)
        return E_INVALIDARG;
    com::ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    const std::u16string wide = win::PathToUtf16(path);
    com::ComPtr<IBaseFilter> source;
    hr = graph->AddSourceFilter(reinterpret_cast<LPCWSTR>(wide.c_str()), u"Source", source.Receive());
    if (FAILED(hr))
        return hr;
    return Associate(graph.Get(), source.Get());
}

HRESULT ClipPlayer::ConnectVideo(IBaseFilter* filter)
{
    m_sink = new VideoSink(this, m_kind);
    m_sink->NonDelegatingQueryInterface(IID_IBaseFilter, m_sinkFilter.ReceiveVoid());
    HRESULT hr = m_graph->AddFilter(m_sinkFilter.Get(), u"Preview Video Sink");
    if (FAILED(hr))
        return hr;
    // A splitter's sound is never tried against the sink.
    for (com::ComPtr<IPin>& pin : FreeOutputs(filter))
        if (MajorTypeOf(pin.Get()) != MEDIATYPE_Audio && SUCCEEDED(m_graph->Connect(pin.Get(), m_sink->Input())))
            return S_OK;
    m_graph->RemoveFilter(m_sinkFilter.Get());
    m_sink = nullptr;
    m_sinkFilter.Reset();
    return VFW_E_CANNOT_CONNECT;
}

void ClipPlayer::RenderSound()
{
    for (com::ComPtr<IBaseFilter>& filter : FiltersOf(m_graph.Get()))
        for (com::ComPtr<IPin>& pin : FreeOutputs(filter.Get()))
            if (MajorTypeOf(pin.Get()) == MEDIATYPE_Audio)
                m_graph->Render(pin.Get());
}

INT ClipPlayer::VideoWidth() const { return m_sink != nullptr ? m_sink->Width() : 0; }
INT ClipPlayer::VideoHeight() const { return m_sink != nullptr ? m_sink->Height() : 0; }

HRESULT ClipPlayer::WaitForState(FILTER_STATE wanted)
{
    OAFilterState state = State_Stopped;
    HRESULT hr = m_control->GetState(kSettleMs, &state);
    if (FAILED(hr) || hr == VFW_S_STATE_INTERMEDIATE)
        return hr == VFW_S_STATE_INTERMEDIATE ? E_FAIL : hr;
    return state == wanted ? S_OK : VFW_E_WRONG_STATE;
}

bool ClipPlayer::Ended()
{
    bool ended = false;
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    while (m_events->GetEvent(&code, &first, &second, 0) == S_OK) {
        ended = ended || code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT;
        m_events->FreeEventParams(code, first, second);
    }
    return ended;
}

HRESULT ClipPlayer::Play(LONGLONG startMs, LONGLONG stopMs)
{
    if (!m_graph)
        return E_UNEXPECTED;
    // Cued first and then moved to the start, so that the run begins with
    // the frame of the start and not with one of the old position.
    m_control->Stop();
    Ended();
    HRESULT hr = m_control->Pause();
    if (FAILED(hr) || FAILED(hr = WaitForState(State_Paused)))
        return hr;
    LONGLONG start = startMs * kUnitsPerMs;
    LONGLONG stop = stopMs * kUnitsPerMs;
    const int segment = m_sink->Segments();
    hr = m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                 stopMs > startMs ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning);
    if (FAILED(hr))
        return hr;
    if (!WaitForSegmentAfter(segment))
        return E_FAIL;
    hr = m_control->Run();
    if (FAILED(hr))
        return hr;
    m_state = 3;
    return S_OK;
}

HRESULT ClipPlayer::Pause()
{
    if (!m_graph)
        return E_UNEXPECTED;
    HRESULT hr = m_control->Pause();
    if (FAILED(hr))
        return hr;
    m_state = 2;
    return WaitForState(State_Paused);
}

HRESULT ClipPlayer::Resume()
{
    if (!m_graph)
        return E_UNEXPECTED;
    HRESULT hr = m_control->Run();
    if (SUCCEEDED(hr))
        m_state = 3;
    return hr;
}

HRESULT ClipPlayer::Stop()
{
    if (!m_graph)
        return E_UNEXPECTED;
    m_state = 1;
    return m_control->Stop();
}

HRESULT ClipPlayer::Seek(LONGLONG ms)
{
    if (!m_graph)
        return E_UNEXPECTED;
    LONGLONG position = ms * kUnitsPerMs;
    // A seek starts a new segment: the frame of the new time is the first
    // one the sink is given in it; frames still on their way from before
    // belong to the old one.
    const int segment = m_sink->Segments();
    HRESULT hr = m_seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (FAILED(hr) || m_state != 2)
        return hr;
    return WaitForSegmentAfter(segment) ? WaitForState(State_Paused) : E_FAIL;
}

bool ClipPlayer::SoundingTime(LONGLONG* ms)
{
    REFERENCE_TIME time = 0;
    if (!m_sound || m_sound->GetSoundingTime(&time) != S_OK)
        return false;
    *ms = time / kUnitsPerMs;
    return true;
}

INT ClipPlayer::State()
{
    if (m_state == 3 && m_graph && Ended())
        Stop();
    return m_state;
}

} // namespace preview_engine
