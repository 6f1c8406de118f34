#pragma once
// CModePanel: what the editing-mode panels share beyond the docked tool
// dialog. A panel is made for (owner view, preview area, large-fonts flag),
// creates itself at once from its mode's normal or large-font template and
// shows itself; a panel whose dialog could not be made stays hidden. It
// answers the library's drags (kCanAccept asks CanAcceptDrop, kDrop runs
// AcceptDrop), reaches the preview area (seek, mode indicators, the
// transport's mark strips and ranges) and mirrors its Add-to-library
// button (1000) on its klToolFourButton strip. Without a preview area
// every preview operation does nothing. UI thread only.

#include <functional>
#include <memory>

#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Toolkit/DragMessages.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

class CIplImage;
class CPreviewArea;
class CSBView;
class Effect;
class QKLPlayCtrlPanel;
class klToolFourButton;

class CModePanel : public KLToolDialog {
public:
    static constexpr int kAddToLibrary = 1000;
    static constexpr int kStripPlaceholder = 1003;
    static constexpr int kFirstMark = 53400;
    static constexpr int kLastMark = 53403;
    // The transport's ranges: the effect's outer window and inner window.
    static constexpr int kOuterRange = 1;
    static constexpr int kInnerRange = 2;

    CModePanel(EditingMode mode, CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CModePanel() override;

    // Creates the modeless dialog from the mode's template and shows it;
    // false when the dialog could not be made.
    BOOL CreatePanel();
    CPreviewArea* GetPreview() const { return m_pPreview; }
    CSBView* GetView() const;
    BOOL UsesLargeFonts() const { return m_bLargeFonts; }
    BOOL IsModified() const { return m_bModified; }
    void SetModified(BOOL modified) { m_bModified = modified; }
    klToolFourButton* GetStrip() const { return m_pStrip.get(); }

    // The tool commands 3235 and 1338 are a panel's remove and revert; by
    // default each goes to the owner as the tool dialog sends it.
    void OnCommand3235() final { OnRemove(); }
    void OnCommand1338() final { OnRevert(); }
    virtual void OnRemove() { KLToolDialog::OnCommand3235(); }
    virtual void OnRevert() { KLToolDialog::OnCommand1338(); }

    // The preview: seek (PanelMessage::kSeek), the video redrawn, a mode
    // indicator, the effect-rendering player's position from its start,
    // start and stop (0 without the player).
    void SeekPreview(LONG milliseconds);
    void RedrawPreviewVideo();
    void SetModeIndicator(int index, int flag);
    LONG PlayerOffset();
    LONG PlayerStart();
    LONG PlayerStop();
    // The transport: the mark strip of `rows` buttons (2: 53400 and
    // 53401; 4: 53400 to 53403) shown with the panel as receiver, or
    // hidden; a range shown (milliseconds) or cleared.
    void ShowMarkStrip(int rows, bool show);
    void SetTransportRange(int marker, LONG from, LONG to);
    void ClearTransportRange(int marker);

    // Button 1000 and the strip's 1000 together.
    void EnableAddToLibrary(BOOL enable);

protected:
    // The strip over placeholder 1003 with window id `windowId`, in the
    // one-button or four-button form, shown and serving the panel; its
    // buttons are the last stops of the panel's tab order.
    void CreateStrip(bool oneButton, UINT windowId);
    void DestroyStrip();
    QKLPlayCtrlPanel* PlayPanel() const;

    afx_msg LRESULT OnCanAcceptDrop(WPARAM kind, LPARAM data);
    afx_msg LRESULT OnDropItem(WPARAM kind, LPARAM data);
    DECLARE_MESSAGE_MAP()

    CPreviewArea* m_pPreview;
    BOOL m_bLargeFonts;
    BOOL m_bModified = FALSE;
    std::unique_ptr<klToolFourButton> m_pStrip;
    int m_nMarkRows = 0;
};

// Adds the edited effect to the library: the name dialog (kind, default
// name), the kind's store on the program folder and the view's library,
// an entry of the effect, the thumbnail `makeThumbnail` draws, and the
// library item with the entry's name and key; then Add to library stays
// disabled until the next change. False after Cancel, a failed add or a
// store without a current entry (nothing added to the library then).
bool AddEffectToLibrary(CModePanel& panel, int kind, const Effect& effect,
                        const std::function<CIplImage*()>& makeThumbnail);
// The file name of the view's current library (empty without one): the
// template stores are kept per library.
CString LibraryNameOf(CModePanel& panel);
// The name as wide characters, at most `limit` of them and never half a
// character (a pair of UTF-16 units stays whole).
std::u16string EffectNameToWide(const CString& name, size_t limit);
// The sample picture `bitmapId` of the bitmap module scaled to the size (a
// plain copy when scaling fails); null when it cannot be loaded.
CIplImage* LoadSampleThumbnail(UINT bitmapId, int width, int height);
