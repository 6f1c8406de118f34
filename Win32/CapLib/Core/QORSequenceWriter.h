#pragma once
// QORSequenceWriter: the second graph of an image sequence capture. Its
// "SequenceSource" takes the frames the capture graph's sequence renderer
// hands over when triggered, and an AVI multiplexer and file writer put
// them into the sequence's AVI file, one frame per trigger. The capture
// manager owns it from SetupSequenceCapture to StopSequenceCapture. Its
// graph reports to the window given to SetNotifyWindow with lParam 2.
// UI thread only.

#include "Filters/Common/PluginInterfaces.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"

class QORSequenceWriter {
public:
    QORSequenceWriter() = default;
    virtual ~QORSequenceWriter();
    QORSequenceWriter(const QORSequenceWriter&) = delete;
    QORSequenceWriter& operator=(const QORSequenceWriter&) = delete;

    // Builds and runs the writer graph for `aviPath`, fed by `giver`.
    HRESULT Setup(IKLFrameGiver* giver, const WCHAR* aviPath);
    HRESULT SetFileName(IBaseFilter* fileWriter, const WCHAR* path);
    // The renderer passes its next frame to the writer.
    HRESULT Trigger();
    HRESULT Pause();
    // Lets the renderer go, stops the graph and releases both.
    HRESULT Stop();
    HRESULT SetNotifyWindow(HWND window, UINT message);
    // Drains the graph's events; a failure when one reports an error.
    HRESULT HandleEvents();

private:
    com::ComPtr<IGraphBuilder> m_graph;
    com::ComPtr<IKLFrameGiver> m_giver;
};
