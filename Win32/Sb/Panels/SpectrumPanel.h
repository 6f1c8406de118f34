#pragma once
// CSpectrumPanel: the panel of editing mode 3 (special effects). It gives
// the previewed scene one style of the spectrum style table with a colour
// and a style value that ramps from an entry value to a hold value and to
// an exit value over the four key times. The style comes from the library
// (a style drop or a template); the panel shows its picture and colour,
// and one slider edits the value of the selected key: its label follows
// every step, the scene only the release. The effect stays on the scene
// while the panel is active: a style, a template, the hold key, Revert or
// a released non-zero value make it active; style -1 and Remove do not.
// UI thread only.

#include <memory>

#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Toolkit/DragKinds.h"

class CIplImage;
class KLPictureWnd;
class KLSliderCtrl;

// The value slider's mapping for a style range: the slider runs lo..100
// (lo -100 for a range below 0, else 0); a value v shows at
// (v - base) * (100 - lo) / (max - min) and a position p gives
// (max - min) * p / (100 - lo) + base, clamped to the range (base the
// minimum when above 0, else 0), both rounded to the nearest whole number
// (halves up, on both sides of 0). An empty range shows 0 and gives the
// minimum.
struct SpectrumSliderMap {
    int lo;
    int base;
    int minimum;
    int maximum;
    static SpectrumSliderMap For(int minimum, int maximum);
    int PositionOf(int value) const;
    int ValueAt(int position) const;
};

class CSpectrumPanel : public CModePanel {
public:
    static constexpr EditingMode kMode = EditingMode::Spectrum;
    static constexpr int kEffectKind = 3;
    static constexpr int kIndicator = 2;
    static constexpr UINT kSampleBitmap = 1031;
    static constexpr int kThumbnailWidth = 120;
    static constexpr int kThumbnailHeight = 90;
    static constexpr UINT kStripWindowId = 291;
    static constexpr int kPicture = 4339;
    static constexpr int kValueSlider = 4354;
    static constexpr int kValueLabel = 3064;
    static constexpr int kLowLabel = 3050;
    static constexpr int kHighLabel = 3051;
    static constexpr int kStyleKind = DragKind::kSpectrumStyle;
    static constexpr int kTemplateKind = DragKind::kTemplate;
    static constexpr COLORREF kNoPicture = 0x808080;

    CSpectrumPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CSpectrumPanel() override;

    void RedrawPreview() override;
    void AttachScene(Scene* scene) override;
    void StoreInScene(Scene* scene) override;
    void ApplyPreset(int style) override;
    int ApplyTemplate(void* record) override;
    void OnRemove() override;
    void OnRevert() override;
    int CanAcceptDrop(int kind, LPARAM data) override;
    int AcceptDrop(int kind, LPARAM data) override;
    BOOL OnInitDialog() override;

    SpectrumEffect& GetEffect() { return m_effect; }
    Scene* GetScene() const { return m_pScene; }
    int IsActive() const { return m_bActive; }
    int GetCurrentKey() const { return m_nKey; }
    KLSliderCtrl* GetSlider() const { return m_pSlider.get(); }
    KLPictureWnd* GetPicture() const { return m_pPicture.get(); }
    CIplImage* GetThumbnail() const { return m_pThumbnail.get(); }
    // The effect the library gets: the entry value replaced by the largest
    // of the three (the smallest when the largest is 0), in the range.
    SpectrumEffect LibraryCopy() const;

protected:
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg LRESULT OnMark(WPARAM id, LPARAM);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnEntryKey();
    afx_msg void OnHoldKey();
    afx_msg void OnExitKey();
    afx_msg void OnStyleColour();
    afx_msg void OnAddToLibrary();
    // Close (1006): an unapplied edit is reverted, then the mode closes.
    afx_msg void OnClosePanel();
    DECLARE_MESSAGE_MAP()

private:
    void ShowStyle();
    void ShowPicture();
    void UpdateSlider();
    void SelectKey(int key, int button);
    void ShowKeyMarkers(bool show);
    void SeekKey(int key);
    int& ValueOfKey();
    LONG SceneLength() const;
    LONG InPoint() const;
    CIplImage* MakeThumbnail();

    std::unique_ptr<KLPictureWnd> m_pPicture;
    std::unique_ptr<CIplImage> m_pThumbnail;
    SpectrumEffect m_saved;
    int m_bHadEffect = 0;
    int m_bActive = 0;
    // An edit reached the scene since it was loaded (applied or not).
    BOOL m_bEdited = FALSE;
    int m_nKey = 0;
    int m_nHoldToggle = 1;
    SpectrumEffect m_effect;
    std::unique_ptr<KLSliderCtrl> m_pSlider;
    Scene* m_pScene = nullptr;
};

KLToolDialog* MakeSpectrumPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
