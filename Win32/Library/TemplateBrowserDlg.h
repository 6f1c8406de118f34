#pragma once
// CTemplateBrowserDlg: the modal dialog (template 386) that copies effect
// templates from other libraries into the current one. It lists the other
// libraries' template files of the editing mode's kind (52865), the
// templates of the chosen file (52864), previews the chosen template on a
// 120 x 90 picture over the kind's background (1106; a text template's
// text in 1284) and copies it (1110) into the current library's file,
// where the library window shows it as a template item of its custom tab.
//
// Editing modes and kinds: 0 text, 1 motion, 3 spectrum ("Video"), 5
// colour; another mode lists nothing. The two stores live from the first
// file choice to the end of the dialog; destroying the dialog writes their
// selections, the destination's last. UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CEffectTemplate;
class CEffectTemplateEntry;
class CIplImage;
class CLibraryWnd;
class ColorEffect;
class Effect;
class KLPictureWnd;
class MotionEffect;
class SpectrumEffect;
class TextEffect;

class CTemplateBrowserDlg : public KLDialog {
    DECLARE_DYNAMIC(CTemplateBrowserDlg)
public:
    static constexpr UINT IDD = 386;
    static constexpr int IDC_PICTURE = 1106;
    static constexpr int IDC_COPY = 1110;
    static constexpr int IDC_TEXT = 1284;
    static constexpr int IDC_TEMPLATES = 52864;
    static constexpr int IDC_FILES = 52865;
    static constexpr int kPreviewWidth = 120;
    static constexpr int kPreviewHeight = 90;

    CTemplateBrowserDlg(CLibraryWnd* owner, const CString& libraryName, int mode);
    ~CTemplateBrowserDlg() override;

    // Whether another library than `libraryName` has a template file of
    // the mode's kind.
    static bool HasOtherTemplateFiles(const CString& libraryName, int mode);
    // The kind folder of a mode under "Custom/" ("Text", "Motion", "Video",
    // "Color"); empty for another mode.
    static CString KindNameOf(int mode);

    BOOL OnInitDialog() override;

    // What the dialog shows, for its callers and tests.
    const CIplImage* GetPreview() const { return m_pPreview; }
    CEffectTemplate* GetSourceStore() const { return m_pSource.get(); }
    CEffectTemplate* GetDestinationStore() const { return m_pDestination.get(); }
    const CString& GetCopiedName() const { return m_strCopiedName; }
    const WCHAR* GetCopiedGuidName() const { return m_szGuidName; }

protected:
    afx_msg void OnCopy();
    afx_msg void OnTemplateChanged();
    afx_msg void OnSourceChanged();
    DECLARE_MESSAGE_MAP()

private:
    void FillSourceList(HWND combo);
    void OpenStores(const CString& fileName);
    std::unique_ptr<CEffectTemplate> MakeStore() const;
    Effect* Prototype() const;
    CEffectTemplateEntry* SelectedEntry() const;
    void ShowPreview();
    void RenderPreview();
    const CIplImage* Background();

    KLPictureWnd* m_pPictureWnd = nullptr;
    CIplImage* m_pBackground = nullptr;
    CIplImage* m_pTextImage = nullptr;
    CLibraryWnd* m_pOwner;
    CString m_strLibraryName;
    CString m_strKindFolder;
    CString m_strLibraryTemplate;
    int m_nMode;
    CIplImage* m_pPreview = nullptr;
    CString m_strCopiedName;
    WCHAR m_szGuidName[32] = {};
    std::unique_ptr<TextEffect> m_pText;
    std::unique_ptr<SpectrumEffect> m_pSpectrum;
    std::unique_ptr<MotionEffect> m_pMotion;
    std::unique_ptr<ColorEffect> m_pColor;
    std::unique_ptr<CEffectTemplate> m_pSource;
    std::unique_ptr<CEffectTemplate> m_pDestination;
    bool m_bBackgroundLoaded = false;
};
