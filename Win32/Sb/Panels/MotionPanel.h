#pragma once
// CMotionPanel: the panel of editing mode 1. It lays a second clip or a
// still, the overlay, as a moving picture over the previewed scene by
// editing the scene's motion effect: where and how large the picture
// stands at the four key times (entry start, hold start, hold end, exit
// end), its opacity or colour-key tolerance, the blend mode (6 opacity,
// 4 soft colour key, 8 opacity with a drop shadow edited in the
// drop-effects dialog) and the overlay frame that plays first (chosen in
// the overlay preview). The overlay comes as a library drop (a media path,
// a scene) or a desktop drop; motion presets and the library's motion
// templates apply by drop. The effect reaches the scene only while the
// scene has an overlay. Keys 1 and 2 form the hold and keep the same
// placement and size. Sliders update their labels on every step and the
// scene when let go. UI thread only.

#include <memory>

#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Toolkit/DragKinds.h"

class CDropEffectsDlg;
class KLButtonStrip;
class KLSliderCtrl;

class CMotionPanel : public CModePanel {
public:
    static constexpr EditingMode kMode = EditingMode::Motion;
    static constexpr int kEffectKind = 1;
    static constexpr int kIndicator = 5;
    static constexpr UINT kSampleBitmap = 1032;
    static constexpr int kThumbnailWidth = 120;
    static constexpr int kThumbnailHeight = 90;
    static constexpr UINT kStripWindowId = 452;
    static constexpr int kSizeSlider = 3060;
    static constexpr int kSizeLabel = 3059;
    static constexpr UINT kSizeFormat = 445;
    static constexpr int kOpacitySlider = 3067;
    static constexpr int kOpacityLabel = 1074;
    static constexpr UINT kOpacityFormat = 61308;
    static constexpr UINT kToleranceFormat = 61309;
    static constexpr int kPlacement = 3061;
    static constexpr int kSceneThumb = 3071;
    static constexpr int kOverlayThumb = 3072;
    static constexpr int kOverlayHint = 3073;
    static constexpr int kOpacityRadio = 3377;
    static constexpr int kColorKeyRadio = 3378;
    static constexpr int kShadowRadio = 3379;
    static constexpr int kDropEffects = 1001;
    // Library drops: a media path (an owned string), a preset + 1, a
    // template entry, a scene (owned, it becomes the overlay).
    static constexpr int kPathKind = DragKind::kMediaFile;
    static constexpr int kPresetKind = DragKind::kMotionPreset;
    static constexpr int kTemplateKind = DragKind::kTemplate;
    static constexpr int kSceneKind = DragKind::kClip;
    static constexpr UINT kDropPathLimit = 500;

    CMotionPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CMotionPanel() override;

    void RedrawPreview() override;
    void AttachPreviewScene(Scene* scene, int slot) override;
    void AttachScene(Scene* scene) override;
    void StoreInScene(Scene* scene) override;
    void ApplyPreset(int preset) override;
    int ApplyTemplate(void* record) override;
    void OnRemove() override;
    void OnRevert() override;
    int CanAcceptDrop(int kind, LPARAM data) override;
    int AcceptDrop(int kind, LPARAM data) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* message) override;

    // Makes `path` the overlay as a drop does (the effect applied); false
    // when the media cannot be read (no overlay then).
    bool DropOverlayPath(LPCSTR path);
    // Key k current (0..3), as the key buttons and marks select it.
    void SelectKey(int key);

    MotionEffect& GetEffect() { return m_effect; }
    const MotionEffect* GetSavedEffect() const { return m_pSaved.get(); }
    Scene* GetScene() const { return m_pScene; }
    int GetCurrentKey() const { return m_nKey; }
    KLSliderCtrl* GetSizeSlider() const { return m_pSize.get(); }
    KLSliderCtrl* GetOpacitySlider() const { return m_pOpacity.get(); }
    KLButtonStrip* GetPlacementStrip() const { return m_pPlacement.get(); }
    CDropEffectsDlg* GetDropEffectsDlg() const { return m_pDropEffects.get(); }
    // Whether the scene's overlay can be opened in the overlay preview: it
    // exists and is no plain still or generated scene.
    bool CanPreviewOverlay() const;

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg LRESULT OnMark(WPARAM id, LPARAM);
    afx_msg LRESULT OnPlacementChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnPlayersRebuilt(WPARAM, LPARAM);
    afx_msg void OnDropFiles(HDROP drop);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg void OnEntryKey();
    afx_msg void OnHoldKey();
    afx_msg void OnExitKey();
    afx_msg void OnKeyColour();
    afx_msg void OnOpacityMode();
    afx_msg void OnColorKeyMode();
    afx_msg void OnShadowMode();
    afx_msg void OnAddToLibrary();
    afx_msg void OnOpenDropEffects();
    // Close (1006): an unapplied edit is reverted, then the mode closes.
    afx_msg void OnClosePanel();
    DECLARE_MESSAGE_MAP()

private:
    void ResetEffect(LONG lastKey);
    void UpdateControls();
    void SetBlendMode(int mode);
    // Modes 6 and 4: the swatch with 4 only, the shadow dialog hidden.
    void SetPlainMode(int mode);
    void ReadControls();
    void ShowKeyValues();
    void CheckRadios();
    void ShowKeyMarkers(bool show);
    void SeekKey(int key);
    // The key button `button` shown as the panel's current one, on the
    // panel and on the key strip below it alike.
    void ShowKeyButton(int button);
    void SetOverlayTail();
    void ShowOverlayHint();
    void EnableDropEffects();
    void RedrawItem(int id);
    bool SetOverlayFromPath(LPCSTR path);
    void SetPlacementMode();
    LONG SceneLength() const;
    LONG InPoint() const;
    bool HasOverlay() const;
    CIplImage* MakeThumbnail();

    Scene* m_pScene = nullptr;
    MotionEffect m_effect;
    std::unique_ptr<MotionEffect> m_pSaved;
    int m_nKey = 0;
    int m_bInitialised = 0;
    // An edit reached the scene since it was loaded (applied or not).
    BOOL m_bEdited = FALSE;
    std::unique_ptr<KLSliderCtrl> m_pSize;
    std::unique_ptr<KLSliderCtrl> m_pOpacity;
    std::unique_ptr<KLButtonStrip> m_pPlacement;
    int m_nHoldToggle = 1;
    std::unique_ptr<CDropEffectsDlg> m_pDropEffects;
};

KLToolDialog* MakeMotionPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
