#pragma once
// CDropEffectsDlg: the motion panel's modeless drop-shadow dialog, placed
// beside the panel. It edits the shadow of the four motion keys of the
// panel's working effect: colour, offset (-64..64), scale (50..200),
// opacity (the slider shows 100 minus it) and softness, by sliders or by
// fourteen presets. A value goes to all four keys with "all keys" on,
// else to the current key, and from the hold (key 1 or 2) to both hold
// keys. Every change at once tells the panel (0x40A), which applies the
// effect. Template drops (kCanAccept/kDrop, kind 11) go on to the panel. UI
// thread only.

#include <array>
#include <memory>

#include "Win32/Toolkit/SkinnedDialog.h"

class KLSliderCtrl;
class MotionEffect;

class CDropEffectsDlg : public KLDialog {
public:
    static constexpr UINT kTemplate = 388;
    static constexpr UINT kLargeTemplate = 408;
    static constexpr int kColourButton = 1276;
    static constexpr int kEnabledCheck = 1177;
    static constexpr int kAllKeysCheck = 1024;
    static constexpr int kSoftCheck = 1123;
    static constexpr int kPresetCombo = 1132;
    static constexpr int kModeCombo = 3011;
    static constexpr int kReset = 3235;
    static constexpr std::array<int, 4> kSliderIds = {1113, 1114, 1115, 1119};
    static constexpr std::array<int, 4> kLabelIds = {1116, 1117, 1118, 1120};
    static constexpr std::array<UINT, 4> kFormatIds = {35076, 35075, 35078, 35077};
    static constexpr int kPresetCount = 14;
    static constexpr int kOffsetLimit = 64;
    static constexpr int kScaleMin = 50;
    static constexpr int kScaleMax = 200;
    enum Slider { kOffsetX, kOffsetY, kScale, kOpacity };

    CDropEffectsDlg(const RECT& place, CWnd* panel, BOOL largeFonts);
    ~CDropEffectsDlg() override;

    // The modeless dialog from template 388 (408 with large fonts).
    BOOL Create();
    void SetEffect(MotionEffect* effect) { m_pEffect = effect; }
    void ShowKey(int key);
    void EnableControls(bool enable);
    void SetCustomMode(int mode);

    // The writing rule (all keys, or the current key with its hold twin).
    void SetOpacity(int percent);
    void SetShadowColor(COLORREF colour);
    void SetScale(int percent);
    void SetOffset(int x, int y);
    void ApplyDropPreset(int preset);
    void Reset();

    int GetCurrentKey() const { return m_nKey; }
    int GetCustomMode() const { return m_nCustomMode; }
    int GetAllKeys() const { return m_bAllKeys; }
    COLORREF GetShownColour() const { return m_crShown; }
    KLSliderCtrl* GetSlider(int index) const { return m_sliders[static_cast<size_t>(index)].get(); }
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg LRESULT OnPresetMessage(WPARAM, LPARAM preset);
    afx_msg LRESULT OnCanAcceptDrop(WPARAM kind, LPARAM);
    afx_msg LRESULT OnDropItem(WPARAM kind, LPARAM data);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnColour();
    afx_msg void OnEnabledCheck();
    afx_msg void OnAllKeysCheck();
    afx_msg void OnSoftCheck();
    afx_msg void OnPresetChosen();
    afx_msg void OnModeChosen();
    afx_msg void OnResetCommand();
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    template <typename Write>
    void WriteKeys(Write write);
    void Notify();
    void ShowSlider(int index, int value);
    void SetSoft(bool soft);
    void EnableDlgItem(int id, BOOL enable);

    std::array<std::unique_ptr<KLSliderCtrl>, 4> m_sliders;
    BOOL m_bLargeFonts;
    int m_nCustomMode = 1;
    BYTE m_bSoft = 0;
    int m_bAllKeys = 0;
    RECT m_place;
    MotionEffect* m_pEffect = nullptr;
    COLORREF m_crShown = 0;
    int m_nKey = 0;
    CWnd* m_pPanel;
};
