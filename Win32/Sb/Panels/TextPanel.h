#pragma once
// CTextPanel: the panel of editing mode 0. It edits the title of the
// previewed scene: its text (edit 1284, up to 3998 characters, several
// lines), font and alignment (1283), and the four key states (entry 3038,
// hold 3039 alternating between the two equal hold states, exit 3040) with
// their place on the screen (the 3 x 3 position strip over 3061) and their
// face, edge and shadow (the sub-dialogs chosen with combo 3011 or 1252).
// The key times come from the player through the transport's marks 53400
// to 53403, kept in order. Typing refreshes the preview at most once a
// second (timer 201) and at once when the edit loses the focus. A title
// without text is never stored: an empty text removes the effect.
// Presets and templates of the library apply by double-click or drop; Add
// to library saves the title with an 80 x 60 thumbnail. UI thread only.

#include <memory>

#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Toolkit/DragKinds.h"

class CTextFaceDlg;
class CTextShadowDlg;
class KLButtonStrip;

class CTextPanel : public CModePanel {
public:
    static constexpr EditingMode kMode = EditingMode::Text;
    static constexpr int kEffectKind = 0;
    static constexpr int kIndicator = 3;
    static constexpr int kPresetKind = DragKind::kTextPreset;
    static constexpr int kTemplateKind = DragKind::kTemplate;
    static constexpr int IDC_TEXT = 1284;
    static constexpr int IDC_FONT = 1283;
    static constexpr int IDC_ENTRY = 3038;
    static constexpr int IDC_HOLD = 3039;
    static constexpr int IDC_EXIT = 3040;
    static constexpr int IDC_STRIP = 3061;
    static constexpr int IDC_LAYER = 3011;
    static constexpr int IDC_SWITCH = 1252;
    static constexpr int IDC_LINES = 3014;
    static constexpr UINT kTypingTimer = 201;
    static constexpr UINT kTypingPeriod = 1000;
    static constexpr int kTextLimit = 3998;
    static constexpr UINT kStripWindowId = 554;
    static constexpr UINT kSampleBitmap = 1030;
    static constexpr int kThumbnailWidth = 80;
    static constexpr int kThumbnailHeight = 60;
    // The strip button that shows an anchor: index 2x + 3(2y) of the table.
    static constexpr int kAnchorToStrip[9] = {6, 7, 8, 3, 4, 5, 0, 1, 2};

    CTextPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CTextPanel() override;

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

    TextEffect& GetEffect() { return m_effect; }
    Scene* GetScene() const { return m_pScene; }
    int GetState() const { return m_nState; }
    BOOL HasText() const { return m_bHasText; }
    BOOL IsNewEffect() const { return m_bNewEffect; }
    BOOL IsTyping() const { return m_bTimer; }
    int GetLineCount() const { return m_nLines; }
    CTextFaceDlg* GetFaceDialog() const { return m_pFace.get(); }
    CTextShadowDlg* GetShadowDialog() const { return m_pShadow.get(); }
    KLButtonStrip* GetPositionStrip() const { return m_pStrip9.get(); }
    // The font dialog's result as the panel takes it: the font, the
    // alignment choice (0 left, 1 centred, 2 right).
    void ApplyFont(const LOGFONTA& font, int alignment);
    // The strip index that shows the state's anchor.
    static int StripIndexFor(const TextEffect& effect, int state);
    // The library item's picture of the edited effect (the caller's).
    CIplImage* MakeThumbnail();

protected:
    afx_msg void OnTextChange();
    afx_msg void OnTextKillFocus();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnEntry();
    afx_msg void OnHold();
    afx_msg void OnExit();
    afx_msg void OnFont();
    afx_msg void OnLines();
    afx_msg void OnSwitchLayer();
    afx_msg void OnLayerChange();
    afx_msg void OnAddToLibrary();
    afx_msg LRESULT OnMark(WPARAM id, LPARAM);
    afx_msg LRESULT OnEffectChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnPlayersRebuilt(WPARAM, LPARAM);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void NewDefaultEffect();
    void FillFromEffect();
    bool ReadText();
    void ShowRanges();
    void UpdateLineOption();
    void SelectState(int state, int button);
    void RedrawStates();
    void ApplyStripToState(int state);
    void SetScale();
    void Typed();
    void RefreshAfterTyping();
    void SeekToKey(int key);
    void ReloadLayers();
    void SwitchLayer();
    LONG InPoint() const;
    LONG SceneLength() const;

    TextEffect m_effect;
    std::unique_ptr<TextEffect> m_pRevert;
    std::unique_ptr<CTextFaceDlg> m_pFace;
    std::unique_ptr<CTextShadowDlg> m_pShadow;
    BOOL m_bHoldToggle = FALSE;
    int m_nLines = 0;
    BOOL m_bReady = FALSE;
    BOOL m_bHasText = FALSE;
    BOOL m_bNewEffect = FALSE;
    BOOL m_bTimer = FALSE;
    int m_nState = 0;
    std::unique_ptr<KLButtonStrip> m_pStrip9;
    Scene* m_pScene = nullptr;
};

KLToolDialog* MakeTextPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
