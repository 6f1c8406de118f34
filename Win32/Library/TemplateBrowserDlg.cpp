/*
 * Lets the user pick a template file of one effect kind, look through its templates with a
 * rendered preview, and copy one into the library's own template file. Choosing a file opens it as
 * the source store and fills the template list; choosing a template loads its settings into the
 * prototype effect of the current mode, and the preview is drawn from a clone of that prototype.
 * OnCopy takes the same settings to the destination store and then tells the owner window. The
 * mode, fixed at construction, selects the folder, store class, prototype and background. The
 * stores must be open before a template can be shown or copied.
 */
#include "Win32/Library/TemplateBrowserDlg.h"

#include <algorithm>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Toolkit/EditingMode.h"
#include "Win32/Toolkit/SkinnedControls.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kTextMode = ModeNumber(EditingMode::Text);
constexpr int kMotionMode = ModeNumber(EditingMode::Motion);
constexpr int kSpectrumMode = ModeNumber(EditingMode::Spectrum);
constexpr int kColorMode = ModeNumber(EditingMode::Color);

// Per editing mode: the kind folder, the caption string and the preview
// background of the bitmap module.
struct ModeRow {
    int mode;
    const char* kind;
    UINT caption;
    UINT background;
};
constexpr ModeRow kModes[] = {
    {kTextMode, "Text", 53324, 1030},
    {kMotionMode, "Motion", 53325, 1032},
    {kSpectrumMode, "Video", 53322, 1031},
    {kColorMode, "Color", 53321, 1029},
};

// Gives null for a mode without a row, which callers have to test before using the result.
const ModeRow* RowOf(int mode)
{
    for (const ModeRow& row : kModes)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

constexpr double kPreviewSeconds = 15.0;
constexpr double kTextRate = 15.0;
constexpr COLORREF kNoPreview = 0x808080;
constexpr unsigned kTextBackground = 0xC0C0C0;

// The folder of a kind ("Custom/<kind>"), when it exists as a folder.
bool FindKindFolder(const CString& kind, CString& folder)
{
    if (kind.IsEmpty())
        return false;
    // The path is written before the search, so the caller's string is changed even when the
    // result is false.
    folder = GetLibraryProgramFolder() + "Custom/" + kind;
    CFileFind find;
    if (!find.FindFile(folder))
        return false;
    // CFileFind has no details of a match until FindNextFile is called. Its result is ignored
    // because it only tells whether a further match follows, and here one match is expected.
    find.FindNextFile();
    return !find.IsDots() && find.IsDirectory();
}

// The other template files of the folder, in the file system's order.
template <typename Visit> void ForOtherTemplateFiles(const CString& folder, const CString& own, Visit&& visit)
{
    CFileFind find;
    BOOL more = find.FindFile(folder + "/*.tpl");
    while (more) {
        // FALSE here means that the current file is the last one, not that it is invalid, so it is
        // still handled before the loop ends. The visitor returns false to stop early.
        more = find.FindNextFile();
        if (find.IsDirectory() || find.IsDots())
            continue;
        const CString name = find.GetFileName();
        if (name.CompareNoCase(own) != 0 && !visit(name))
            return;
    }
}

// The time in the middle of an effect's hold, where it shows fully; the
// preview's own time when the keys leave no hold.
double HoldSeconds(const Effect& effect)
{
    // Keys at 2 s and 6 s give 4 s; equal or reversed keys give kPreviewSeconds.
    const double from = effect.GetKeyTime1().GetSeconds();
    const double to = effect.GetKeyTime2().GetSeconds();
    return to > from ? (from + to) / 2 : kPreviewSeconds;
}

// The image a renderer handed back becomes the preview; the renderer keeps
// what it owns, so another image is copied.
void TakeResult(CIplImage*& preview, CIplImage* result)
{
    // A renderer that gave nothing, drew into the preview itself or returned an empty image leaves
    // the preview as it is.
    if (!result || result == preview || !result->GetImage())
        return;
    // The copy is made before the old preview is deleted, so the pointer stays valid if copying
    // throws.
    auto* copy = new CIplImage(result);
    delete preview;
    preview = copy;
}

} // namespace

IMPLEMENT_DYNAMIC(CTemplateBrowserDlg, KLDialog)

BEGIN_MESSAGE_MAP(CTemplateBrowserDlg, KLDialog)
    ON_BN_CLICKED(CTemplateBrowserDlg::IDC_COPY, OnCopy)
    ON_CBN_SELCHANGE(CTemplateBrowserDlg::IDC_TEMPLATES, OnTemplateChanged)
    ON_CBN_SELCHANGE(CTemplateBrowserDlg::IDC_FILES, OnSourceChanged)
END_MESSAGE_MAP()

CTemplateBrowserDlg::CTemplateBrowserDlg(CLibraryWnd* owner, const CString& libraryName, int mode)
    : KLDialog(IDD, owner), m_pOwner(owner), m_strLibraryName(libraryName), m_nMode(mode),
      m_pText(std::make_unique<TextEffect>()), m_pSpectrum(std::make_unique<SpectrumEffect>()),
      m_pMotion(std::make_unique<MotionEffect>()), m_pColor(std::make_unique<ColorEffect>())
{
}

CTemplateBrowserDlg::~CTemplateBrowserDlg()
{
    m_pText.reset();
    m_pSpectrum.reset();
    m_pMotion.reset();
    m_pColor.reset();
    // The destination's selection is the one that remains.
    m_pSource.reset();
    m_pDestination.reset();
    // The picture window was handed m_pPreview, so it goes before that image does.
    delete m_pPictureWnd;
    delete m_pBackground;
    delete m_pTextImage;
    delete m_pPreview;
}

// The empty name for an unknown mode makes FindKindFolder fail, so HasOtherTemplateFiles answers
// false and the file list stays empty.
CString CTemplateBrowserDlg::KindNameOf(int mode)
{
    const ModeRow* row = RowOf(mode);
    return row ? CString(row->kind) : CString();
}

bool CTemplateBrowserDlg::HasOtherTemplateFiles(const CString& libraryName, int mode)
{
    CString folder;
    if (!FindKindFolder(KindNameOf(mode), folder))
        return false;
    bool found = false;
    ForOtherTemplateFiles(folder, CEffectTemplate::TemplateFileNameOf(libraryName), [&](const CString&) {
        // One match is enough: returning false ends the search at the first file.
        found = true;
        return false;
    });
    return found;
}

BOOL CTemplateBrowserDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    CResourceSwitch language(kResourceLanguage);
    if (const ModeRow* row = RowOf(m_nMode)) {
        CString caption;
        GetWindowText(caption);
        CString kind;
        kind.LoadString(row->caption);
        SetWindowText(caption + kind);
    }
    if (HWND files = ::GetDlgItem(m_hWnd, IDC_FILES)) {
        // Selecting an item by message sends no CBN_SELCHANGE, so OnSourceChanged is called
        // directly below. An empty m_strKindFolder means that there is no folder to open files
        // from.
        FillSourceList(files);
        if (!m_strKindFolder.IsEmpty())
            OnSourceChanged();
    }
    if (HWND picture = ::GetDlgItem(m_hWnd, IDC_PICTURE)) {
        m_pPictureWnd = new KLPictureWnd(picture);
        // A window that failed to attach to the control is dropped, and ShowPreview then does
        // nothing.
        if (!m_pPictureWnd->IsSubclassed()) {
            delete m_pPictureWnd;
            m_pPictureWnd = nullptr;
        } else {
            m_pPictureWnd->SetImage(nullptr);
        }
    }
    // This has to come after the picture window is set up, or the first preview would have nowhere
    // to appear.
    OnTemplateChanged();
    return FALSE;
}

void CTemplateBrowserDlg::FillSourceList(HWND combo)
{
    m_strKindFolder.Empty();
    // The library's own file is kept out of the list because it is the destination; OpenStores
    // needs its name later.
    m_strLibraryTemplate = CEffectTemplate::TemplateFileNameOf(m_strLibraryName);
    CString folder;
    if (FindKindFolder(KindNameOf(m_nMode), folder)) {
        // The slash is added here because OpenStores appends file names directly.
        m_strKindFolder = folder + "/";
        ForOtherTemplateFiles(folder, m_strLibraryTemplate, [&](const CString& name) {
            ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
            return true;
        });
    }
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// Each call makes a new store without a path; OpenStores sets the path and loads it. Null for an
// unknown mode, so users of the stores test them first.
std::unique_ptr<CEffectTemplate> CTemplateBrowserDlg::MakeStore() const
{
    switch (m_nMode) {
    case kTextMode:
        return std::make_unique<CTextFXTemplate>();
    case kMotionMode:
        return std::make_unique<CMotionFXTemplate>();
    case kSpectrumMode:
        return std::make_unique<CVideoFXTemplate>();
    case kColorMode:
        return std::make_unique<CColorFXTemplate>();
    default:
        return nullptr;
    }
}

// The dialog keeps ownership. The object is overwritten whenever a template's settings are loaded,
// so it holds only the template loaded last.
Effect* CTemplateBrowserDlg::Prototype() const
{
    switch (m_nMode) {
    case kTextMode:
        return m_pText.get();
    case kMotionMode:
        return m_pMotion.get();
    case kSpectrumMode:
        return m_pSpectrum.get();
    case kColorMode:
        return m_pColor.get();
    default:
        return nullptr;
    }
}

void CTemplateBrowserDlg::OpenStores(const CString& fileName)
{
    // The destination does not depend on the chosen file, so it is opened once and kept while
    // sources come and go.
    if (!m_pDestination) {
        m_pDestination = MakeStore();
        if (m_pDestination) {
            m_pDestination->SetFilePath(m_strKindFolder + m_strLibraryTemplate);
            m_pDestination->Reload();
        }
    }
    m_pSource = MakeStore();
    if (m_pSource) {
        m_pSource->SetFilePath(m_strKindFolder + fileName);
        m_pSource->Reload();
    }
}

void CTemplateBrowserDlg::OnSourceChanged()
{
    const HWND files = ::GetDlgItem(m_hWnd, IDC_FILES);
    if (!files || ::SendMessageA(files, CB_GETCOUNT, 0, 0) <= 0)
        return;
    CString fileName;
    const LRESULT selection = ::SendMessageA(files, CB_GETCURSEL, 0, 0);
    // With no selection the index is -1; asking for item 0 instead keeps the message valid, and
    // the test below discards the answer.
    const LRESULT length = ::SendMessageA(files, CB_GETLBTEXTLEN, static_cast<WPARAM>(std::max<LRESULT>(selection, 0)), 0);
    if (selection < 0 || length < 0)
        return;
    ::SendMessageA(files, CB_GETLBTEXT, static_cast<WPARAM>(selection),
                   reinterpret_cast<LPARAM>(fileName.GetBuffer(static_cast<int>(length) + 1)));
    fileName.ReleaseBuffer();
    // The old source is destroyed before either store is opened; assigning in OpenStores alone
    // would destroy it only after the destination was loaded and the new source created.
    m_pSource.reset();
    OpenStores(fileName);
    if (m_pSource)
        m_pSource->FillCombo(::GetDlgItem(m_hWnd, IDC_TEMPLATES));
}

// The list items carry entry pointers as their data. Null stands for a missing control, an empty
// list, no selection or a failed message, so callers need just one test.
CEffectTemplateEntry* CTemplateBrowserDlg::SelectedEntry() const
{
    const HWND templates = ::GetDlgItem(m_hWnd, IDC_TEMPLATES);
    if (!templates || ::SendMessageA(templates, CB_GETCOUNT, 0, 0) <= 0)
        return nullptr;
    const LRESULT selection = ::SendMessageA(templates, CB_GETCURSEL, 0, 0);
    if (selection < 0)
        return nullptr;
    const LRESULT data = ::SendMessageA(templates, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0);
    return data == CB_ERR ? nullptr : reinterpret_cast<CEffectTemplateEntry*>(data);
}

void CTemplateBrowserDlg::OnTemplateChanged()
{
    CEffectTemplateEntry* entry = SelectedEntry();
    if (!entry || !m_pSource)
        return;
    m_pSource->SetCurrent(entry);
    // A template that the library already has, judged by its GUID name, can be viewed but not
    // copied again.
    const bool inLibrary = m_pOwner && m_pOwner->IsTemplateInLibrary(entry->m_szGuidName);
    if (HWND copy = ::GetDlgItem(m_hWnd, IDC_COPY))
        ::EnableWindow(copy, !inLibrary);
    Effect* prototype = Prototype();
    if (!prototype)
        return;
    // SetCurrent above decides which entry is read here, and RenderPreview then clones the
    // prototype, so these steps have to keep their order.
    m_pSource->GetCurrentSettings(*prototype);
    if (m_nMode == kTextMode) {
        if (HWND text = ::GetDlgItem(m_hWnd, IDC_TEXT))
            ::SetWindowTextA(text, m_pText->GetTextUtf8().c_str());
    }
    // Rendering deletes the previous image, so ShowPreview follows at once to give the window the
    // new one or the plain colour.
    RenderPreview();
    ShowPreview();
}

const CIplImage* CTemplateBrowserDlg::Background()
{
    if (!m_bBackgroundLoaded) {
        // The flag records the attempt, not the success, so a bitmap that fails to load is not
        // tried again for every preview.
        m_bBackgroundLoaded = true;
        if (const ModeRow* row = RowOf(m_nMode)) {
            m_pBackground = new CIplImage(row->background);
            if (!m_pBackground->GetImage()) {
                delete m_pBackground;
                m_pBackground = nullptr;
            }
        }
    }
    return m_pBackground;
}

void CTemplateBrowserDlg::RenderPreview()
{
    delete m_pPreview;
    m_pPreview = nullptr;
    const CIplImage* background = Background();
    if (!background)
        return;
    // If resizing gives nothing, a full-size copy serves instead. Either way the preview is a
    // separate image, and the cached background stays unchanged for the next template.
    m_pPreview = background->CreateResized(kPreviewWidth, kPreviewHeight);
    if (!m_pPreview)
        m_pPreview = new CIplImage(background);
    if (!m_pPreview->GetImage()) {
        delete m_pPreview;
        m_pPreview = nullptr;
        return;
    }
    // From here on every early exit or failed renderer leaves the plain background as the preview.
    const Effect* prototype = Prototype();
    if (!prototype)
        return;
    // The sample text, key states and level set below must not reach the prototype, which holds
    // the template's real settings.
    std::unique_ptr<Effect> copy(prototype->Clone());
    const double seconds = HoldSeconds(*copy);
    // The text renderer is given a frame number and the others milliseconds: a hold at 4 s becomes
    // frame 60 at kTextRate, or 4000 ms.
    const LONG milliseconds = static_cast<LONG>(seconds * 1000.0);
    switch (m_nMode) {
    case kTextMode: {
        auto& text = static_cast<TextEffect&>(*copy);
        text.SetText(u"Tx");
        // Every key state centred, so that "Tx" stands in the middle
        // through the whole effect.
        for (TextKeyState& state : text.m_keyStates) {
            state.m_nAnchor = 0x0202;
            state.m_fX = 0.5f;
            state.m_fY = 0.5f;
        }
        // Created at the first text preview and reused until the dialog is destroyed; the clones
        // attach to it but do not own it.
        if (!m_pTextImage)
            m_pTextImage = new CIplImage(320, 240, kTextBackground);
        if (text.AttachRenderer(m_pTextImage, kTextRate, 0))
            TakeResult(m_pPreview, text.ApplyRenderer(m_pPreview, static_cast<LONG>(seconds * kTextRate)));
        break;
    }
    case kSpectrumMode: {
        auto& spectrum = static_cast<SpectrumEffect&>(*copy);
        // The preview shows the effect at its strongest level, within the
        // style's range.
        INT level = std::max({spectrum.m_nLevelStart, spectrum.m_nLevelHold, spectrum.m_nLevelEnd});
        // A highest level of 0 may hide negative ones: levels -40, 0 and -10 give -40 here. The
        // result is then clamped, so 60 with a maximum of 50 becomes 50.
        if (level == 0)
            level = std::min({spectrum.m_nLevelStart, spectrum.m_nLevelHold, spectrum.m_nLevelEnd});
        level = std::max(level, spectrum.m_nLevelMin);
        level = std::min(level, spectrum.m_nLevelMax);
        spectrum.m_nLevelStart = level;
        if (spectrum.AttachRenderer(m_pPreview, kPreviewSeconds, 0))
            TakeResult(m_pPreview, spectrum.ApplyRenderer(m_pPreview, milliseconds));
        break;
    }
    case kMotionMode:
        if (copy->AttachRenderer(m_pPreview, kPreviewSeconds, 0))
            TakeResult(m_pPreview, copy->RenderAtMilliseconds(m_pPreview, nullptr, milliseconds));
        break;
    case kColorMode:
        // The renderer is attached to the full-size background but applied to the resized preview.
        // The cast is needed because Background returns a const image.
        if (copy->AttachRenderer(const_cast<CIplImage*>(background), kPreviewSeconds, 0) && copy->HasRenderer())
            TakeResult(m_pPreview, copy->ApplyRenderer(m_pPreview, milliseconds));
        break;
    default:
        break;
    }
}

void CTemplateBrowserDlg::ShowPreview()
{
    // Without a picture window there is nothing to update, though the image is still kept for
    // OnCopy.
    if (!m_pPictureWnd)
        return;
    if (m_pPreview)
        m_pPictureWnd->SetImage(m_pPreview);
    else
        m_pPictureWnd->SetColor(kNoPreview);
}

void CTemplateBrowserDlg::OnCopy()
{
    CEffectTemplateEntry* entry = SelectedEntry();
    if (!entry || !m_pSource || !m_pDestination)
        return;
    {
        const std::u16string name(entry->m_szName);
        // The length -1 makes the count include the terminating zero, so a four-letter ASCII name
        // gives 5. A result of 0 means failure and leaves the name empty.
        const int length = ::WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
        CString text;
        if (length > 0) {
            ::WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, text.GetBuffer(length), length, nullptr, nullptr);
            text.ReleaseBuffer();
        }
        m_strCopiedName = text;
    }
    Effect* prototype = Prototype();
    if (!prototype)
        return;
    // The settings are loaded again from the selected entry, so the copy does not rely on what the
    // prototype held before.
    m_pSource->SetCurrent(entry);
    m_pSource->GetCurrentSettings(*prototype);
    // Unless the result is 1, no item is added and the button stays as it was.
    if (m_pDestination->AddTemplate(entry->m_szName, nullptr, *prototype) != 1)
        return;
    // The store's current entry is taken to be the one just added; its GUID name, not the
    // source's, identifies the new item.
    const CEffectTemplateEntry* copied = m_pDestination->GetCurrent();
    // Clearing first leaves zeros after the 31 copied characters, which end the string.
    std::fill(std::begin(m_szGuidName), std::end(m_szGuidName), WCHAR{0});
    std::copy(copied->m_szGuidName, copied->m_szGuidName + 31, m_szGuidName);
    // The item is added also without a preview, so that no entry of the
    // file is left without its item.
    if (m_pOwner)
        m_pOwner->AddCustomEffect(m_pPreview, m_strCopiedName, m_szGuidName, entry->m_szGuidName);
    // The template now counts as copied, so the button is disabled until another choice is checked
    // in OnTemplateChanged.
    if (HWND copy = ::GetDlgItem(m_hWnd, IDC_COPY))
        ::EnableWindow(copy, FALSE);
}
