#pragma once
// CColorPanel: the panel of editing mode 5. It edits the colour effect of
// the previewed scene with six sliders (red, green and blue shifts
// -255..255; saturation, brightness and contrast -100..100; saturation
// -100 sets the black-and-white flag) and the effect's window in the scene
// (key times 0 and 3, set from the player with the transport's marks
// 53400 and 53401). A slider updates its label while it moves and the
// preview only when it is let go. All six back at 0 removes the effect. A
// generated scene takes no colour effect: its panel is disabled and
// refuses drops. The ten colour presets and the library's colour templates
// apply by double-click or drop; Add to library (1000) saves the effect as
// a template with a 120 x 90 thumbnail. UI thread only.

#include <array>
#include <memory>

#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Utils/MediaTime.h"

class KLSliderCtrl;

class CColorPanel : public CModePanel {
public:
    static constexpr EditingMode kMode = EditingMode::Color;
    static constexpr int kEffectKind = 5;
    static constexpr int kIndicator = 1;
    static constexpr int kPresetKind = DragKind::kColorPreset;
    static constexpr int kTemplateKind = DragKind::kTemplate;
    static constexpr UINT kSampleBitmap = 1029;
    static constexpr int kThumbnailWidth = 120;
    static constexpr int kThumbnailHeight = 90;
    static constexpr UINT kStripWindowId = 4040;
    static constexpr int kValueCount = 6;
    // The sliders in the effect's order: red, green, blue, saturation,
    // brightness, contrast.
    static constexpr std::array<int, kValueCount> kSliderIds = {3009, 3008, 3074, 3079, 3075, 3078};
    static constexpr std::array<int, kValueCount> kLabelIds = {1076, 1077, 1078, 1080, 1075, 1079};
    static constexpr std::array<UINT, kValueCount> kFormatIds = {32907, 32908, 32909, 0, 0, 0};
    static constexpr std::array<UINT, kValueCount> kTrackIds = {1114, 1115, 1116, 1119, 1118, 1120};
    static constexpr int kSaturation = 3;

    CColorPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CColorPanel() override;

    void RedrawPreview() override;
    void AttachScene(Scene* scene) override;
    void StoreInScene(Scene* scene) override;
    void ApplyPreset(int preset) override;
    int ApplyTemplate(void* record) override;
    void OnRemove() override;
    void OnRevert() override;
    int CanAcceptDrop(int kind, LPARAM data) override;
    int AcceptDrop(int kind, LPARAM data) override;
    BOOL OnInitDialog() override;

    // The values in the effect's order, the flag and the window (ms from
    // the in point).
    const std::array<int, kValueCount>& GetValues() const { return m_values; }
    int GetMonochrome() const { return m_bMonochrome; }
    LONG GetStart() const { return m_nStart; }
    LONG GetEnd() const { return m_nEnd; }
    Scene* GetScene() const { return m_pScene; }
    KLSliderCtrl* GetSlider(int index) const { return m_sliders[static_cast<size_t>(index)].get(); }
    // The library item's picture of the edited effect (the caller's).
    CIplImage* MakeThumbnail();

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg LRESULT OnMark(WPARAM id, LPARAM);
    afx_msg void OnAddToLibrary();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ShowValues();
    void EnableSliders(BOOL enable);
    void WriteEffect();
    void ReadEffect(const ColorEffect& effect);
    void ShowRange(bool active);
    LONG InPoint() const;
    LONG SceneLength() const;
    bool IsGenerated() const;
    bool IsActive() const;

    std::array<std::unique_ptr<KLSliderCtrl>, kValueCount> m_sliders;
    std::array<int, kValueCount> m_values{};
    std::array<int, kValueCount> m_savedValues{};
    int m_bMonochrome = 0;
    int m_bHadEffect = 0;
    LONG m_nStart = 0;
    LONG m_nEnd = 0;
    LONG m_nSavedStart = 0;
    LONG m_nSavedEnd = 0;
    ColorEffect m_effect;
    Scene* m_pScene = nullptr;
};

KLToolDialog* MakeColorPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
