#pragma once
// CExtractStillDlg: the cutting room's modeless dialog that saves the frame
// the preview area shows as a picture file (.bmp, .dib, .jpg or .tif) or
// copies it to the clipboard as a 24-bit CF_DIB. It proposes a name from
// the clip's name in the standard media folder, can number successive
// stills (base, "_%.3d" of the counter, extension), remembers the last
// picture type ("LastImageExtractedType") and the last folder, and can add
// each saved still to the storyboard as well as to the library.
//
// A still never destroys what the user keeps: a numbered name whose file
// exists is skipped (the counter moves past it), the clip being previewed
// is never a target (its file is recognised however the path is spelt),
// and the picture is written beside the target and replaces it only when
// it is complete, so a failed grab or write leaves an existing target as it
// was. UI thread only.

#include "Win32/Toolkit/SkinnedDialog.h"

class CSBView;
class Scene;

class CExtractStillDlg : public KLDialog {
public:
    static constexpr UINT IDD = 608;
    static constexpr int kName = 1394;
    static constexpr int kSave = 3007;
    static constexpr int kCopy = 3009;
    static constexpr int kBrowse = 21030;
    static constexpr int kNumbering = 1340;
    static constexpr int kAddToStoryboard = 3056;
    // Language strings.
    static constexpr UINT kPictureFilter = 284;
    static constexpr UINT kEmptyName = 3003;
    static constexpr UINT kEmptyNameCaption = 50136;
    static constexpr UINT kQuestionCaption = 57344;
    static constexpr UINT kWriteFailed = 61257;
    static constexpr UINT kDefaultBase = 61274;
    static constexpr UINT kTargetIsClip = 61461;
    static constexpr UINT kReplaceFile = 61464;
    static constexpr UINT kCannotWrite = 61480;
    // Untranslated: the key of the remembered picture type.
    static constexpr UINT kTypeKey = 1605;

    explicit CExtractStillDlg(CWnd* parent);
    ~CExtractStillDlg() override;

    void SetOwnerView(CSBView* view) { m_pView = view; }
    void SetClip(Scene* clip) { m_pClip = clip; }

    // The extension rule: lower case, anything but ".bmp", ".dib", ".tif"
    // and ".jpg" becomes ".bmp"; a non-empty result is remembered.
    CString NormalizeExtension(const CString& extension);
    // Reads the name field into base, extension and counter.
    void ParseName();
    // Saves the frame as `path`; TRUE when the file was written.
    BOOL SaveStill(const CString& path);

    const CString& GetBase() const { return m_strBase; }
    const CString& GetExtension() const { return m_strExtension; }
    int GetCounter() const { return m_nCounter; }
    const CString& GetFolder() const { return m_strFolder; }

    BOOL OnInitDialog() override;

protected:
    // The frame to save or copy (a DIB the caller frees with FreeDib); the
    // preview area's current frame at the media's size.
    virtual BITMAPINFOHEADER* GrabFrame();

    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnNameChange();
    afx_msg void OnSave();
    afx_msg void OnCopy();
    afx_msg void OnBrowse();
    afx_msg void OnNumbering();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    void ReadChecks();
    CString NumberedPart() const;
    CString Folder() const;
    void FocusName(bool selectAll);
    void FocusSave();

    CString m_strExtension = ".bmp";
    CString m_strBase;
    int m_nCounter = 0;
    CSBView* m_pView = nullptr;
    Scene* m_pClip = nullptr;
    CString m_strFolder;
    int m_bAddToStoryboard = 0;
    int m_bNumbering = 0;
};
