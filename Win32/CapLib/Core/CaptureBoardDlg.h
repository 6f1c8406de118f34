#pragma once
// The capture board settings: CCaptureBoardCom wraps the board object's
// switch and format interfaces (both made by class identifier as it is
// constructed; without a board neither is, and IsReady is false);
// CCaptureBoardDlg (template 1401) sets the board's video standard (with
// the field size it implies), its input and its switch. Every change goes
// to the board at once, whichever button ends the dialog. The texts of the
// two choice lists are read from the language module the first time a
// dialog opens and kept for the process. The video output panel asks the
// wrapper whether a board is there and opens the dialog. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/CaptureBoard/CaptureBoard.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CCaptureBoardCom {
public:
    CCaptureBoardCom();
    ~CCaptureBoardCom() { Release(); }
    CCaptureBoardCom(const CCaptureBoardCom&) = delete;
    CCaptureBoardCom& operator=(const CCaptureBoardCom&) = delete;

    bool IsReady() const { return m_pSwitch && m_pFormat; }
    // Releases the switch, then the format interface, and forgets both.
    void Release();

    ICaptureBoardSwitch* m_pSwitch = nullptr;
    ICaptureBoardFormat* m_pFormat = nullptr;
};

// One row of a choice list: its place in the combo box, the value it
// stands for and its text (at most 32 characters).
struct CaptureBoardChoice {
    int key;
    int value;
    UINT textId;
    char text[33];
};

class CCaptureBoardDlg : public KLDialog {
public:
    static constexpr UINT IDD = 1401;
    static constexpr int IDC_STANDARD = 1200;
    static constexpr int IDC_INPUT = 1201;
    static constexpr int IDC_SWITCH = 1202;

    explicit CCaptureBoardDlg(CWnd* parent);
    ~CCaptureBoardDlg() override;

    BOOL OnInitDialog() override;

    // The width and height of one field of a standard.
    static CSize FieldSize(int standard);
    // How many times the choice texts were read in this process.
    static int ChoiceTextLoads();

    CCaptureBoardCom m_board;
    CaptureBoardFormat m_format{0, 0, 0};
    int m_nExtra = 0;
    int m_nInput = 0;
    int m_nSwitch = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnStandardChosen();
    void OnInputChosen();
    void OnSwitchClicked();
};
