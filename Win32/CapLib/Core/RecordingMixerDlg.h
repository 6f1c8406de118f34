#pragma once
// CRecordingMixerDlg (template 370): the recording lines of the chosen
// audio capture device's sound card, one column each: the line's name, a
// vertical volume slider (the top is the loudest), a horizontal balance
// slider and a check box that selects (or switches on) the line. It drives
// the recording mixer component: a slider changes its control only when
// it is released, a check box shows what the mixer answers after it is
// set, and the mixer's own change notices (made by anyone) move the
// controls while the dialog is open. The first column is the template's;
// the others are made alongside it and the dialog grows to hold them. A
// missing component is told (string 61384); a card without a mixer device
// or a recording line, or a component that fails as it starts, ends the
// dialog at once without a word. When it closes it hands the component to
// the capture mode dialog, which keeps it. UI thread only.

#include <memory>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/RecordingMixer/RecordingMixer.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CCaptureDialogLink;
class KLSliderCtrl;

class CRecordingMixerDlg : public KLDialog {
public:
    static constexpr UINT IDD = 370;
    static constexpr int IDC_LINE_NAME = 1092;
    static constexpr int IDC_VOLUME_LABEL = 1094;
    static constexpr int IDC_BALANCE_LABEL = 1096;
    static constexpr int IDC_BALANCE = 1500;
    static constexpr int IDC_VOLUME = 1501;
    static constexpr int IDC_FIRST_CHECK = 1600;
    static constexpr int IDC_LAST_CHECK = 1650;
    static constexpr UINT kHorizontalTrack = 1006;
    static constexpr UINT kVerticalTrack = 1007;
    static constexpr UINT MM_MIXM_LINE_CHANGE = 0x3D0;
    static constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;

    // The check box of line n.
    static constexpr int CheckId(int line) { return line == 0 ? IDC_FIRST_CHECK : IDC_FIRST_CHECK + 1 + line; }
    // The line name as a column shows it: cut before its second space.
    static CString ShownLineName(const char* name, size_t length);

    CRecordingMixerDlg(int audioDevice, CWnd* parent, CCaptureDialogLink* captureDialog);
    ~CRecordingMixerDlg() override;

    BOOL OnInitDialog() override;

    int GetLineCount() const { return m_nLines; }
    KLSliderCtrl* GetVolumeSlider(int line) const;
    KLSliderCtrl* GetBalanceSlider(int line) const;

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnCheck(UINT id);
    afx_msg LRESULT OnLineChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnControlChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool BuildControls();
    void UpdateLine(int line);
    // The controls of the current line, or none when they cannot be read.
    bool CurrentControls(std::vector<RecordingMixerControl>& controls);
    void ShowVolume(int line, const RecordingMixerControl& volume);
    void ShowSelection(int line, DWORD value);
    // The line of a slider's control id, -1 for none.
    int LineOfSlider(CScrollBar* bar) const;
    void ReleaseMixer();

    IRecordingMixer* m_pMixer = nullptr;
    int m_nDevice;
    CCaptureDialogLink* m_pCaptureDialog;
    int m_nLines = 0;
    // Two a line: balance (even), volume (odd).
    std::vector<std::unique_ptr<KLSliderCtrl>> m_sliders;
    std::vector<DWORD> m_lineIds;
    // The last selection control read (its value and id) and volume control.
    DWORD m_nSelectionValue = 0;
    DWORD m_nSelectionId = 0;
    DWORD m_nVolumeId = 0;
};
