#pragma once
// Copies the part of a media file between a start and a stop time into a
// new AVI file without decoding it: the file's compressed streams pass
// through the range filter ("MediaPlacer") into the AVI multiplexer and a
// file writer. A temporally compressed video first pre-rolls: the range is
// run from up to three seconds before the start into the discard sink,
// which reports the last key frame at or before the start, and the copy
// then starts there so that it begins decodable.
//
// Run copies synchronously on the UI thread while the cooperative message
// pump keeps the windows alive; it reports the percentage done to the main
// window's active view (0x60B) and ends as failed on Escape or when the
// program closes. A failed build writes nothing; after a failed Run the
// owner deletes the partly written target. One instance serves one copy.

#include "Platform/Com/Com.h"
#include "Platform/DShow/DShow.h"
#include "Win32/Utils/QORGraphBuilder.h"

class QORGraphControl;

class ClipSaveHelper : public QORGraphBuilder {
public:
    // The pre-roll runs this long (100 ns units) before the start.
    static constexpr LONGLONG kPrerollLength = 3 * 10000000LL;
    // The progress message the active view receives (wParam: percent).

    ClipSaveHelper();
    ~ClipSaveHelper() override;

    // 1 built, 0 not built, or the range filter's failure.
    INT BuildGraph(LPCSTR source, LONGLONG start, LONGLONG stop, LPCSTR target);
    // 0 copied, E_FAIL failed, cancelled or not built.
    HRESULT Run();
    HRESULT TearDown();
    HRESULT RenderPin(IPin* pin);
    HRESULT OnGraphEvent(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    // Where the pre-roll of a range starting at `start` begins.
    static LONGLONG PrerollPosition(LONGLONG start);

    LONGLONG m_rtStart = 0;
    LONGLONG m_rtStop = 0;
    BOOL m_bDone = FALSE;
    BOOL m_bFailed = FALSE;
    BOOL m_bPreroll = FALSE;
    com::ComPtr<IMediaSeeking> m_pSeeking;
    QORGraphControl* m_pControl = nullptr;

private:
    HRESULT Preroll();
    HRESULT AddMediaPlacer();
    HRESULT AddAviMux(IBaseFilter** mux);
    // One turn of the poll loops: wait, pump once, hand over the graph's
    // events. False when the user cancelled or the program is closing.
    bool PollOnce();
    bool OpenSource(const std::u16string& source);
};
