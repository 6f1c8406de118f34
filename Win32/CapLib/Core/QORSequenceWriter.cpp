/*
 * Builds and runs a small DirectShow graph that turns single frames into an AVI file: a source
 * filter feeds the AVI multiplexer, which feeds the file writer. The frames come from outside
 * through the frame giver; Setup hands it the source's receiver interface, and Trigger asks it for
 * a frame. Setup must come first, because Trigger, Pause, Stop and the event methods return an
 * error while the pointer they need is null. Stop detaches the giver, stops the graph and leaves
 * the object empty. SetNotifyWindow directs the graph's notices to a window, and HandleEvents then
 * empties the event queue.
 */
#include "Win32/CapLib/Core/QORSequenceWriter.h"

#include "Filters/Common/PluginClasses.h"
#include "Platform/DShow/BaseClasses/DbgLog.h"
#include "Win32/Utils/DShowUtils.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

// Message numbers for ShowDirectShowError, one for each of the four error events that HandleEvents
// shows to the user.
constexpr UINT kMsgCaptureAborted = 33000;
constexpr UINT kMsgStreamStopped = 33001;
constexpr UINT kMsgStreamStillPlaying = 33002;
constexpr UINT kMsgErrorStillPlaying = 33003;
// The lParam of the writer graph's notices.
constexpr LONG_PTR kWriterInstance = 2;

// Gives the result back unchanged, so a failure can be logged and returned in one statement.
HRESULT Logged(int line, const char* text, HRESULT hr)
{
    LogDShowError("CapLib/Core/QORSequenceWriter", line, text, hr);
    return hr;
}
// A macro, so that __LINE__ is the line of the step that failed and not a line inside Logged.
#define LOGGED(text, hr) Logged(__LINE__, (text), (hr))

} // namespace

QORSequenceWriter::~QORSequenceWriter()
{
    // Only drops the references, and after Stop both are already null. Detaching the receiver and
    // stopping the graph is left to Stop.
    m_giver.Reset();
    m_graph.Reset();
}

HRESULT QORSequenceWriter::Setup(IKLFrameGiver* giver, const WCHAR* aviPath)
{
    if (!giver || !aviPath)
        return E_POINTER;
    // Stored before the graph is built. When a later step fails, the giver and the partly built
    // graph stay in the members, and Stop can release them.
    m_giver = giver;
    HRESULT hr = DShowUtils::CreateFilterGraph(m_graph.Receive());
    if (FAILED(hr))
        return LOGGED("Unable to create graph builder", hr);
    com::ComPtr<IBaseFilter> source, mux, writer;
    hr = DShowUtils::AddFilterByClsid(m_graph.Get(), CLSID_SeqCapSource, "SequenceSource", source.Receive());
    if (FAILED(hr))
        return LOGGED("Unable to add SeqCapSource filter", hr);
    hr = DShowUtils::AddFilterByClsid(m_graph.Get(), CLSID_AviDest, "AviMux", mux.Receive());
    if (FAILED(hr))
        return LOGGED("Unable to add AVIMux", hr);
    hr = DShowUtils::AddFilterByClsid(m_graph.Get(), CLSID_FileWriter, "FileWriter", writer.Receive());
    if (FAILED(hr))
        return LOGGED("Unable to add FileWriter", hr);
    // SetFileName logs its own failures, so the result is returned without a second entry. At this
    // point the giver has not yet been handed a receiver.
    hr = SetFileName(writer.Get(), aviPath);
    if (FAILED(hr))
        return hr;
    com::ComPtr<FrameReceiver> receiver;
    hr = receiver.QueryFrom(source.Get(), IID_FrameReceiver);
    if (FAILED(hr))
        return LOGGED("Unable to get FrameReceiver", hr);
    // Handed over before the graph runs, so the receiver is in place for the first Trigger. The
    // local reference has no further use and is dropped at once.
    m_giver->SetReceiver(receiver.Get());
    receiver.Reset();
    hr = DShowUtils::ConnectFilters(m_graph.Get(), source.Get(), mux.Get(), FALSE);
    if (FAILED(hr))
        return LOGGED("Unable to connect to AVIMUX", hr);
    hr = DShowUtils::ConnectFilters(m_graph.Get(), mux.Get(), writer.Get(), FALSE);
    if (FAILED(hr))
        return LOGGED("Unable to connect to FileWriter", hr);
    com::ComPtr<IMediaControl> control;
    hr = control.QueryFrom(m_graph.Get(), IID_IMediaControl);
    if (FAILED(hr))
        return LOGGED("Unable to get MediaControl", hr);
    // Run may return S_FALSE while the filters are still changing state. That is a success code,
    // so test the result with SUCCEEDED or FAILED and not against S_OK.
    return control->Run();
}

HRESULT QORSequenceWriter::SetFileName(IBaseFilter* fileWriter, const WCHAR* path)
{
    com::ComPtr<IFileSinkFilter> sink;
    HRESULT hr = sink.QueryFrom(fileWriter, IID_IFileSinkFilter);
    if (FAILED(hr))
        return LOGGED("Unable to get FileSink interface", hr);
    // Tells the file writer that it receives an AVI byte stream. The structure has no format
    // block, so there is nothing to free afterwards.
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Stream;
    type.subtype = MEDIASUBTYPE_Avi;
    hr = sink->SetFileName(path, &type);
    if (FAILED(hr))
        LOGGED("Unable to set filename", hr);
    return hr;
}

HRESULT QORSequenceWriter::Trigger()
{
    if (!m_giver)
        return E_POINTER;
    return m_giver->Trigger();
}

HRESULT QORSequenceWriter::Pause()
{
    if (!m_graph)
        return E_POINTER;
    com::ComPtr<IMediaControl> control;
    HRESULT hr = control.QueryFrom(m_graph.Get(), IID_IMediaControl);
    return FAILED(hr) ? hr : control->Pause();
}

HRESULT QORSequenceWriter::Stop()
{
    if (!m_graph)
        return E_POINTER;
    // The order matters: the giver lets go of the receiver while the source filter still exists,
    // then the graph stops, and only then are the references dropped.
    if (m_giver)
        m_giver->ReleaseReceiver();
    com::ComPtr<IMediaControl> control;
    HRESULT hr = control.QueryFrom(m_graph.Get(), IID_IMediaControl);
    if (SUCCEEDED(hr))
        hr = control->Stop();
    // Released even when stopping failed, and the failure is still returned. A second Stop finds
    // no graph and returns E_POINTER.
    m_giver.Reset();
    m_graph.Reset();
    return hr;
}

HRESULT QORSequenceWriter::SetNotifyWindow(HWND window, UINT message)
{
    if (!m_graph)
        return E_FAIL;
    com::ComPtr<IMediaEventEx> events;
    HRESULT hr = events.QueryFrom(m_graph.Get(), IID_IMediaEventEx);
    // The window gets kWriterInstance as lParam, which lets one window procedure tell this graph's
    // notices from those of another graph.
    if (SUCCEEDED(hr))
        hr = events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message), kWriterInstance);
    if (FAILED(hr))
        LOGGED("Unable to set NotifyWindow.", hr);
    return hr;
}

HRESULT QORSequenceWriter::HandleEvents()
{
    if (!m_graph)
        return E_FAIL;
    com::ComPtr<IMediaEvent> events;
    HRESULT hr = events.QueryFrom(m_graph.Get(), IID_IMediaEvent);
    if (FAILED(hr))
        return hr;
    HRESULT result = S_OK;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // The timeout of 0 takes only events already queued, so the calling thread does not wait. The
    // loop ends after the first event that yields a failure; later events stay queued for the next
    // call.
    while (result >= 0 && events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        // In the error events the first parameter is the HRESULT. For other codes the cast value
        // is meaningless, and it is not used there.
        const auto failure = static_cast<HRESULT>(param1);
        switch (code) {
        case EC_ERRORABORT:
            LOGGED("EC_ERRORABORT", failure);
            ShowDirectShowError(kMsgCaptureAborted, failure);
            result = failure;
            break;
        case EC_STREAM_ERROR_STOPPED:
            LOGGED("EC_STREAM_ERROR_STOPPED", failure);
            ShowDirectShowError(kMsgStreamStopped, failure);
            result = failure;
            break;
        case EC_STREAM_ERROR_STILLPLAYING:
            DbgLog((LOG_TRACE, 3, "Stream error occured, but graph still playing (%lx, %lx).", long(param1),
                    long(param2)));
            LOGGED("EC_STREAM_ERROR_STILLPLAYING", failure);
            ShowDirectShowError(kMsgStreamStillPlaying, failure);
            result = failure;
            break;
        case EC_ERROR_STILLPLAYING:
            LOGGED("EC_ERROR_STILLPLAYING", failure);
            ShowDirectShowError(kMsgErrorStillPlaying, failure);
            result = failure;
            break;
        // This event brings no error code, so E_FAIL stands for it. It is only logged, without a
        // message to the user.
        case EC_NEED_RESTART:
            DbgLog((LOG_TRACE, 3, "Graph needs a restart %lx (%lx, %lx).", long(code), long(param1), long(param2)));
            result = E_FAIL;
            break;
        default:
            break;
        }
        // Parameters may own memory or references, so they are released for each event taken from
        // the queue, including the ignored ones.
        events->FreeEventParams(code, param1, param2);
    }
    return result;
}
