#pragma once
// A clip player: a filter graph whose video ends in the engine's video
// sink (a renderer that converts every frame to the player's pixel kind
// and keeps the newest) and whose sound ends in the default audio renderer.
// Its calls come from the UI thread; the sink runs on the graph's
// streaming threads and hands frames over under the frame lock.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/Api/DShowApi.h"
#include "Platform/DShow/Filters/Renderers/SoundPosition.h"
#include "Platform/Win/Base/WinTypes.h"

namespace preview_engine {

// A decoded picture in the player's pixel kind, top row first, rows of
// `width` pixels without padding.
struct Frame {
    INT width = 0;
    INT height = 0;
    // The media time of the frame (the segment's start plus the sample's
    // time, 100 ns units), -1 for a frame without a time.
    LONGLONG time = -1;
    std::vector<WORD> pixels;
};

class VideoSink;

class ClipPlayer {
public:
    explicit ClipPlayer(INT kind);
    ~ClipPlayer();
    ClipPlayer(const ClipPlayer&) = delete;
    ClipPlayer& operator=(const ClipPlayer&) = delete;

    void DisableAudio() { m_audio = false; }
    HRESULT Associate(IGraphBuilder* graph, IBaseFilter* filter);
    HRESULT AssociateFile(LPCSTR path);
    IGraphBuilder* Graph() const { return m_graph.Get(); }
    bool IsAssociated() const { return static_cast<bool>(m_graph); }
    // The decoded size of the video.
    INT VideoWidth() const;
    INT VideoHeight() const;

    HRESULT Play(LONGLONG startMs, LONGLONG stopMs);
    HRESULT Pause();
    HRESULT Resume();
    HRESULT Stop();
    HRESULT Seek(LONGLONG ms);
    // The media time (ms) the sound device is playing now; false without
    // sound, or before any has been given to the device.
    bool SoundingTime(LONGLONG* ms);
    // 1 stopped, 2 paused, 3 running; a running player that reached the end
    // of its range (or lost its file) stops here.
    INT State();

    // Calls `draw` with the newest frame, under the frame lock.
    template <typename Draw> void WithFrame(Draw draw)
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (m_frame.width > 0)
            draw(static_cast<const Frame&>(m_frame));
    }

private:
    friend class VideoSink;
    // Called by the sink on a streaming thread: `frame` becomes the newest;
    // `segment` counts the segments the sink had begun when it came.
    void Publish(Frame& frame, int segment);
    // The end of the stream reached the sink in `segment`.
    void EndReached(int segment);
    // Waits (bounded) until a frame, or the end of the stream, of a segment
    // after `segment` has reached the sink.
    bool WaitForSegmentAfter(int segment);
    HRESULT ConnectVideo(IBaseFilter* filter);
    void RenderSound();
    HRESULT WaitForState(FILTER_STATE wanted);
    bool Ended();

    INT m_kind;
    bool m_audio = true;
    INT m_state = 1;
    com::ComPtr<IGraphBuilder> m_graph;
    com::ComPtr<IBaseFilter> m_filter;
    com::ComPtr<IBaseFilter> m_sinkFilter;
    VideoSink* m_sink = nullptr;
    com::ComPtr<IMediaControl> m_control;
    com::ComPtr<IMediaSeeking> m_seeking;
    com::ComPtr<IMediaEvent> m_events;
    com::ComPtr<ISoundPosition> m_sound;
    std::mutex m_frameLock;
    std::condition_variable m_frameArrived;
    Frame m_frame;
    int m_frameSegment = 0;
    int m_endSegment = -1;
};

} // namespace preview_engine
