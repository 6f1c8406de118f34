#pragma once
// What the main frame's file, production and help commands ask of the
// user, and the tables they read.
//
// CFrameDialogs puts the questions (the skinned message box, the skinned
// file dialogs, the help-link dialog, the options sheet, the duration
// dialog, the produce wizard) behind one seam so that tests answer them;
// the program uses the defaults, which show the real dialogs under the
// language module. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/EditingMode.h"
#include "Win32/Toolkit/ToolkitSeam.h"

class CSBWindow;

class CFrameDialogs : public ToolkitSeam<CFrameDialogs> {
public:
    virtual ~CFrameDialogs() = default;
    // The skinned message box over `owner` with `caption`; without a
    // caption the framework's message box.
    virtual int Ask(CWnd* owner, LPCSTR text, LPCSTR caption, UINT style);
    // A skinned file dialog; TRUE with the chosen `path` on OK. The default
    // extension is given without "*." ("sbd"), as the dialog appends it.
    virtual BOOL ChooseFile(CWnd* owner, BOOL open, LPCSTR defaultExt, LPCSTR initialName, LPCSTR initialFolder,
                            DWORD flags, LPCSTR filter, CString& path);
    // The help-link dialog (0 the help, 1 the support pages), modal.
    virtual void ShowHelpLink(CWnd* owner, INT kind);
    // The options sheet opened at `firstPage`, and the duration dialog,
    // told whether the strip selection may be chosen; modal.
    virtual void ShowOptions(CWnd* owner, UINT firstPage);
    virtual void ShowDurationDialog(CWnd* owner, BOOL selectionAllowed);
    // The produce wizard over the frame, modal; IDCANCEL when the user
    // cancelled it.
    virtual INT RunProduceWizard(CSBWindow* frame);
};

// The help topic for the frame's flags and the view's mode; null for the
// help's own first page. The time-warp flag wins over the scene detector.
LPCSTR HelpTopicFor(BOOL sceneDetector, BOOL timeWarp, EditingMode mode);

// The frame's estimate message: the string id for the first problem's
// `kind` at `slot` (-1 none), with the slot the message names (-1 none).
// 0 when the kind stops nothing that the frame reports.
struct EstimateMessage {
    UINT stringId;
    INT slot;
    // The message is formatted with the scene number slot / 2 + 1.
    BOOL withScene;
};
EstimateMessage EstimateMessageFor(INT kind, INT slot, BOOL selection);
