#pragma once
// CAboutDlg: the about box (dialog 130). Over its background (bitmap 1033)
// it paints the version, processor and credits texts; control 1203 shows
// the program file's date; button 68 plays "Splash.avi" and then
// "Credits.avi" in the video well when both are in the program folder; a
// right double click in a hidden zone shows picture 704 one time in five.
//
// Show states: 0 start, 1 ready for the credits video (button 68 reads
// "play"), 2 a video plays (button 68 reads "stop"), 3 the picture is
// shown. UI thread only.

#include "Win32/Sb/Shell/AboutPainter.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CAboutDlg : public KLDialog {
public:
    enum { IDD = 130 };
    static constexpr int kCreditsButton = 68;
    static constexpr int kDateText = 1203;
    static constexpr UINT kBackgroundId = 1033;
    static constexpr UINT kPictureId = 704;
    static constexpr RECT kVideoRect{32, 32, 384, 272};

    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

    int GetShowState() const { return m_nShowState; }
    // Where the surprise's random generator is seeded from: GetTickCount
    // unless tests give another source.
    using SeedSource = DWORD (*)();
    static SeedSource SetSeedSource(SeedSource source);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    // Places the buttons and the date inside the client area resized to the
    // background.
    void LayOut();
    void ShowFileDate();
    // Plays `file` of the program folder over the video well; TRUE when it
    // started.
    BOOL PlayFromProgramFolder(LPCSTR file);
    void SetCreditsButtonText(UINT id);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVideoEnded(WPARAM wParam, LPARAM lParam);
    afx_msg void OnCredits();
    DECLARE_MESSAGE_MAP()

    CAboutPainter m_painter;
    CBitmap m_bmpBackground;
    CBitmap m_bmpPicture;
    int m_nShowState = 0;
};

// The date control's text: month/day/year.
CString FormatAboutDate(const CTime& time);
// Where a right double click may show the picture: the client rectangle
// shrunk by 10, its left 384 further right, its top 32 down, its bottom 32
// up and then raised by seven eighths of its height.
CRect SurpriseZone(const CRect& client);
