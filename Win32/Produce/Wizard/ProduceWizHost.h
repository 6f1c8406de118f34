#pragma once
// What the produce wizard asks of the main frame and the storyboard view,
// which sit above the production room: the storyboard check before a
// production, selecting the slot a problem concerns, the storyboard's
// modified state and its Save As command, the estimate of the production's
// length, the main window's production file name and the program's
// standard folders. The shell installs a host over its main frame; until
// then the standard one answers "producible", estimates nothing, knows no
// folders and does nothing. Tests install their own. Borrowed, never
// owned; UI thread only.

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WaveFormat.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Toolkit/ToolkitSeam.h"
#include "Win32/Utils/MediaTime.h"

class CProductionSettings;

class CProduceWizHost : public ToolkitSeam<CProduceWizHost> {
public:
    virtual ~CProduceWizHost() = default;

    // Nonzero when the storyboard (or, with `selectedOnly`, its selected
    // scenes) can be produced; otherwise the message to show and the slot
    // it concerns (-1 for none).
    virtual BOOL EstimateProduction(CString* message, INT* slot, INT /*selectedOnly*/,
                                    CProductionSettings* /*settings*/)
    {
        message->Empty();
        *slot = -1;
        return TRUE;
    }
    // Selects a storyboard slot and scrolls it into view.
    virtual void SelectSlotAndScroll(INT /*slot*/) {}
    // The frames the production of `settings` will have, with its duration,
    // audio format and audio bytes per second (the caller presets them).
    virtual LONGLONG EstimateOutput(const CProductionSettings& /*settings*/, CMediaTime* /*duration*/,
                                    WAVEFORMATEX* /*format*/, DWORD* /*bytesPerSecond*/)
    {
        return 0;
    }
    virtual BOOL IsStoryboardModified() { return FALSE; }
    // The main frame's Save As command.
    virtual void SaveStoryboardAs() {}
    // The main window's production file name.
    virtual void SetProductionFileName(const CString& /*path*/) {}
    // The application's standard folder of `kind` ("TEMPLATE", "PRODUCE"),
    // ending with its separator; empty when unknown.
    virtual CString GetStandardDirectory(const char* /*kind*/) { return CString(); }
    // The application's "Productions Directory"; FALSE when absent.
    virtual BOOL QueryRegistryString(const char* /*valueName*/, CString& /*out*/) { return FALSE; }
};
