#pragma once
// The main frame and view the document template names until the shell's
// own frame and view are joined in (KestrelonAppSeams.h): a captionless
// frame over the desktop work area with the class "Kestrelon Class" and no
// menu, and a view that fills it with the dialog background of the skin.

#include "Platform/Mfc/Mfc.h"

class CStandInFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CStandInFrame)
public:
    CStandInFrame();
    ~CStandInFrame() override;
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
};

class CStandInView : public CView {
    DECLARE_DYNCREATE(CStandInView)
public:
    CStandInView();
    ~CStandInView() override;
    void OnDraw(CDC* pDC) override;
};
