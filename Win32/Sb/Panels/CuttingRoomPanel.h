#pragma once
// CCuttingRoomPanel: the panel of editing mode 7, the cutting room. It works
// on the clip the preview area shows: it shows the clip's length and lets
// the user set the length of a still or a generated (colour) scene, switch
// the clip's sound on or off, recolour a generated scene, make the preview
// frame the storyboard thumbnail, split the clip at the preview position
// (0x413 to the view), save a trimmed AVI clip, extract the clip's sound
// into a WAV file and extract stills (CExtractStillDlg). Trimming is done
// with the transport's trim strip (53380, 53381, 53377), which the panel
// shows while a clip is attached; the preview area reports its trims as
// PanelMessage::kPoint and its positions as PanelMessage::kPlayer with
// kPositionReport (PanelMessages.h). The panel takes no drops.
// UI thread only.

#include <memory>

#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Toolkit/PanelMessages.h"

class CExtractStillDlg;
class KLFloatSpin;

class CCuttingRoomPanel : public CModePanel {
public:
    static constexpr EditingMode kMode = EditingMode::CuttingRoom;
    static constexpr int kDurationEdit = 1013;
    static constexpr int kDurationSpin = 1016;
    static constexpr int kSoundOn = 1042;
    static constexpr int kSoundOff = 1043;
    static constexpr int kThumbnail = 3010;
    static constexpr int kSplit = 3236;
    static constexpr int kSaveClip = 3237;
    static constexpr int kExtractSound = 3008;
    static constexpr int kExtractStills = 3007;
    static constexpr UINT kStillDialog = 608;
    // The strings of the sound target: the filter and the extension.
    static constexpr UINT kSoundFilter = 77;
    static constexpr UINT kSoundExtension = 78;
    // The message of a sound extraction that failed ("%s" the target).
    static constexpr UINT kSoundFailed = 61500;
    // The message of a target that is the clip's own file.
    static constexpr UINT kTargetIsClip = 61461;
    static constexpr COLORREF kInitialSwatch = 0x00C8C8C8;
    // Steps per second of the duration spin, and its range in seconds.
    static constexpr double kSpinScale = 20.0;
    static constexpr double kLongest = 900.0;
    // The shortest still or colour scene stored: 1/20 second.
    static constexpr double kShortest = 0.05;

    CCuttingRoomPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CCuttingRoomPanel() override;

    void RedrawPreview() override;
    void AttachScene(Scene* scene) override;
    void StoreInScene(Scene* scene) override;
    int CanAcceptDrop(int kind, LPARAM data) override;
    int AcceptDrop(int kind, LPARAM data) override;
    BOOL OnInitDialog() override;

    Scene* GetScene() const { return m_pScene; }
    int GetAudioFlag() const { return m_bAudio; }
    COLORREF GetSwatchColour() const { return m_crSwatch; }
    KLFloatSpin* GetSpin() const { return m_pSpin.get(); }
    CExtractStillDlg* GetStillDialog() const { return m_pStillDlg.get(); }
    // Writes the sound of the edited scene to `target`: FALSE after a
    // failure, which was shown to the user and left no file behind.
    BOOL ExtractSoundTo(const CString& target);

protected:
    void OnOK() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg LRESULT OnPreviewReport(WPARAM code, LPARAM position);
    afx_msg LRESULT OnTrimReport(WPARAM code, LPARAM);
    afx_msg void OnDurationKillFocus();
    afx_msg void OnSoundRadio();
    afx_msg void OnSceneColour();
    afx_msg void OnThumbnail();
    afx_msg void OnSplit();
    afx_msg void OnSaveClip();
    afx_msg void OnExtractSound();
    afx_msg void OnExtractStills();
    afx_msg void OnApplyEdit();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // A still or a colour: the scene's length is the one in the duration
    // field, where a video's comes from its in and out points.
    bool HasSetLength() const;
    // A colour.
    bool IsGenerated() const;
    void ShowClipLength();
    void ShowTrimStrip(bool show);
    void UpdateSplit();
    void DurationChanged();
    void FocusItem(int id);

    Scene* m_pScene = nullptr;
    std::unique_ptr<CExtractStillDlg> m_pStillDlg;
    int m_bAudio = 1;
    std::unique_ptr<KLFloatSpin> m_pSpin;
};

KLToolDialog* MakeCuttingRoomPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
