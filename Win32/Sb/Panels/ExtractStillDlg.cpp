/*
 * Runs the dialog that names, saves and copies the previewed frame. The name field is the source
 * of truth: ParseName splits it into base, extension and counter, and the other handlers rebuild
 * the text from those parts. OnSave settles a free name, lets SaveStill grab and write the frame,
 * and then tells the library, the storyboard and the document. The view and the clip must be set
 * before a save can work. Closing only hides the window, so the parts last from one showing to the
 * next.
 */
#include "Win32/Sb/Panels/ExtractStillDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Platform/Outside/StillImage/StillImageWrite.h"
#include "Platform/Win/Win32.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/ClipSoundExtract.h"
#include "Win32/Sb/Panels/PanelMessages.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr char kTypeValue[] = "LastImageExtractedType";
// The key before the untranslated module gives its own.
constexpr char kFallbackTypeKey[] = "Software\\QOR\\KESTRELO\\General Options";
constexpr DWORD kBrowseFlags = 0xC806;
constexpr DWORD kTypeBufferSize = 256;
// The counter runs from 0 to 999, which fits the three digits NumberedPart writes.
constexpr int kCounterLimit = 1000;
constexpr int kDibHeaderSize = 40;

CString LoadFrom(int module, UINT id)
{
    // The switch lasts until the function returns, so the string is loaded while the chosen module
    // is in force.
    CResourceSwitch switched(module);
    CString text;
    text.LoadString(id);
    return text;
}

CString TypeKey()
{
    const CString key = LoadFrom(kResourceUntranslated, CExtractStillDlg::kTypeKey);
    return key.IsEmpty() ? CString(kFallbackTypeKey) : key;
}

int LastSeparator(const CString& path) { return std::max(path.ReverseFind('/'), path.ReverseFind('\\')); }

// Whether a '.' is among the last four characters, the last one after the
// first character and after the last separator.
int ExtensionDot(const CString& text)
{
    // "still.jpg" has 9 characters and its dot at 5, so 5 is returned. "a.jpeg" has its dot at 1,
    // before 6 - 4 = 2, and gives -1: the ending then counts as part of the name.
    const int dot = text.ReverseFind('.');
    if (dot <= 0 || dot < text.GetLength() - 4 || dot < LastSeparator(text))
        return -1;
    return dot;
}

// A folder of that name counts as existing too.
bool FileExists(const CString& path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

} // namespace

BEGIN_MESSAGE_MAP(CExtractStillDlg, KLDialog)
    ON_EN_CHANGE(CExtractStillDlg::kName, OnNameChange)
    ON_COMMAND(CExtractStillDlg::kSave, OnSave)
    ON_COMMAND(CExtractStillDlg::kCopy, OnCopy)
    ON_COMMAND(CExtractStillDlg::kBrowse, OnBrowse)
    ON_BN_CLICKED(CExtractStillDlg::kNumbering, OnNumbering)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CExtractStillDlg::CExtractStillDlg(CWnd* parent) : KLDialog(IDD, parent)
{
    // Set before the registry is read, because the constructor returns early when the key is
    // absent.
    m_strBase = LoadFrom(kResourceLanguage, kDefaultBase);
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, TypeKey(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // A registry string may come back without its ending null. The buffer is zeroed and one byte
    // longer than the size passed, so the text is ended in any case.
    char value[kTypeBufferSize + 1] = {};
    DWORD type = 0;
    DWORD size = kTypeBufferSize;
    // Only a string that fits is taken; a value of any other type or length
    // leaves ".bmp".
    if (::RegQueryValueExA(key, kTypeValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ && value[0] != '\0')
        m_strExtension = value;
    ::RegCloseKey(key);
}

CExtractStillDlg::~CExtractStillDlg()
{
    // Done while the object is still a CExtractStillDlg, so messages sent during destruction still
    // find its handlers.
    if (GetSafeHwnd())
        DestroyWindow();
}

CString CExtractStillDlg::Folder() const
{
    // A path typed in the name wins over the remembered folder: base "C:\Pics\trip" gives
    // "C:\Pics\", with the separator kept.
    const int separator = LastSeparator(m_strBase);
    return separator >= 0 ? m_strBase.Left(separator + 1) : m_strFolder;
}

CString CExtractStillDlg::NumberedPart() const
{
    if (!m_bNumbering)
        return CString();
    CString part;
    // Counter 7 gives "_007".
    part.Format("_%.3d", m_nCounter);
    return part;
}

void CExtractStillDlg::ReadChecks()
{
    m_bNumbering = IsDlgButtonChecked(kNumbering) ? 1 : 0;
    m_bAddToStoryboard = IsDlgButtonChecked(kAddToStoryboard) ? 1 : 0;
}

void CExtractStillDlg::FocusName(bool selectAll)
{
    CWnd* name = GetDlgItem(kName);
    if (!name)
        return;
    const int end = name->GetWindowTextLength();
    // Without selectAll, start and end are equal, which puts the caret after the last character.
    name->SendMessage(EM_SETSEL, selectAll ? 0 : end, end);
    name->SendMessage(EM_SCROLLCARET, 0, 0);
    name->SetFocus();
}

void CExtractStillDlg::FocusSave()
{
    // Enabled first, since a disabled button cannot take the focus and OnSave disables it while it
    // works.
    GetDlgItem(kSave)->EnableWindow(TRUE);
    GetDlgItem(kSave)->SetFocus();
}

BOOL CExtractStillDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    // The folder has to be known before the names below are joined to it.
    m_strFolder = CSBViewShell::Get().GetStandardFolder("MEDIA");
    CString name = m_pClip ? m_pClip->GetMediaPath() : "";
    StripToFileName(name);
    if (m_pClip && m_pClip->GetMediaKind() == Scene::kMediaColor)
        m_strBase = JoinPath(m_strFolder, m_strBase);
    const int dot = name.ReverseFind('.');
    // A clip "C:\v\trip.avi" proposes "trip" in the media folder. A name without an extension, or
    // an empty one, keeps the base set before.
    if (dot > 0)
        m_strBase = JoinPath(m_strFolder, name.Left(dot));
    if (m_strBase.IsEmpty())
        m_strBase = JoinPath(m_strFolder, LoadFrom(kResourceLanguage, kDefaultBase));
    SetDlgItemText(kName, m_strBase + m_strExtension);
    GetDlgItem(kSave)->EnableWindow(TRUE);
    FocusName(true);
    CenterWindow();
    // FALSE tells the dialog manager that the focus is already set; TRUE would move it away from
    // the name.
    return FALSE;
}

void CExtractStillDlg::OnShowWindow(BOOL show, UINT status)
{
    KLDialog::OnShowWindow(show, status);
    if (!show)
        return;
    FocusName(false);
    CenterWindow();
}

// Enter with the focus in the name (or on a check box) saves the still, as
// the Save button, the dialog's default, does; nothing while Save is
// disabled.
void CExtractStillDlg::OnOK()
{
    CWnd* save = GetDlgItem(kSave);
    if (save && save->IsWindowEnabled())
        OnSave();
}

// The base class would end the dialog as a modal one. Hiding keeps the window and its settings for
// the next showing.
void CExtractStillDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CExtractStillDlg::OnNameChange()
{
    CString text;
    GetDlgItemText(kName, text);
    CWnd* save = GetDlgItem(kSave);
    if (!save)
        return;
    if (text.IsEmpty()) {
        save->EnableWindow(FALSE);
        return;
    }
    const int dot = text.ReverseFind('.');
    // With no dot, or more than three characters after it, the whole text is tested as the name.
    if (dot < 0 || dot < text.GetLength() - 4) {
        save->EnableWindow(IsPathWritable(text));
        return;
    }
    const CString base = text.Left(dot);
    if (base.IsEmpty())
        save->EnableWindow(FALSE);
    else if (IsPathWritable(base))
        save->EnableWindow(TRUE);
}

CString CExtractStillDlg::NormalizeExtension(const CString& extension)
{
    // ".JPG" becomes ".jpg" and ".png" becomes ".bmp". The result, not the typed text, is stored
    // for the next dialog; if the key cannot be opened, the result is still returned.
    CString result = extension;
    result.MakeLower();
    if (result != ".bmp" && result != ".dib" && result != ".tif" && result != ".jpg")
        result = ".bmp";
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, TypeKey(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        ::RegSetValueExA(key, kTypeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(result)),
                         static_cast<DWORD>(result.GetLength()));
        ::RegCloseKey(key);
    }
    return result;
}

// With numbering on, "C:\Pics\trip_012.jpg" gives extension ".jpg", counter 12 and base
// "C:\Pics\trip". With numbering off, "_012" stays in the base. Callers must test for an empty
// base, since an empty field returns early.
void CExtractStillDlg::ParseName()
{
    ReadChecks();
    GetDlgItemText(kName, m_strBase);
    if (m_strBase.IsEmpty())
        return;
    const int dot = ExtensionDot(m_strBase);
    if (dot > 0) {
        m_strExtension = NormalizeExtension(m_strBase.Mid(dot));
        m_strBase = m_strBase.Left(dot);
    }
    if (!IsPathWritable(m_strBase + m_strExtension)) {
        GetDlgItem(kSave)->EnableWindow(FALSE);
        return;
    }
    GetDlgItem(kSave)->EnableWindow(TRUE);
    if (!m_bNumbering || m_strBase.IsEmpty())
        return;
    const int length = m_strBase.GetLength();
    // A name that does not end in a digit starts a new series at 0.
    if (!std::isdigit(static_cast<unsigned char>(m_strBase[length - 1]))) {
        m_nCounter = 0;
        return;
    }
    const int underscore = m_strBase.ReverseFind('_');
    // The number may have at most three digits: in "trip_2024" the underscore is at 4, before 9 -
    // 4 = 5, so the year stays in the base and the counter is kept.
    if (underscore < 0 || underscore < length - 4)
        return;
    int first = std::max(underscore + 1, length - 3);
    // Skips stray characters, so "trip_a12" gives 12. The last character is known to be a digit,
    // which ends the loop in time.
    while (first < length && !std::isdigit(static_cast<unsigned char>(m_strBase[first])))
        ++first;
    m_nCounter = std::atoi(static_cast<LPCSTR>(m_strBase) + first);
    m_strBase = m_strBase.Left(underscore);
}

void CExtractStillDlg::OnNumbering()
{
    // ParseName takes an old number off the base before NumberedPart adds one, so a number is not
    // appended twice.
    ParseName();
    if (m_strBase.IsEmpty())
        return;
    const CString name = m_strBase + NumberedPart();
    GetDlgItem(kSave)->EnableWindow(IsPathWritable(name));
    SetDlgItemText(kName, name + m_strExtension);
}

void CExtractStillDlg::OnBrowse()
{
    ReadChecks();
    // Built from the parts as last parsed; the field is not read again here.
    const CString current = m_strBase.IsEmpty() ? CString() : m_strBase + NumberedPart() + m_strExtension;
    CString file = current;
    StripToFileName(file);
    const int dot = file.ReverseFind('.');
    if (dot > 0)
        file = file.Left(dot);
    const CString filter = LoadFrom(kResourceLanguage, kPictureFilter);
    if (filter.IsEmpty())
        return;
    const CString folder = current.IsEmpty() ? m_strFolder : Folder();
    CString chosen;
    {
        // Confined to this block, so the dialog is created and run under the language module and
        // the switch ends with it.
        CResourceSwitch language(kResourceLanguage);
        KLFileDialog dialog(FALSE, nullptr, file, kBrowseFlags, filter, this);
        // Only a pointer is stored, so folder must live until DoModal returns.
        dialog.m_ofn.lpstrInitialDir = folder;
        if (dialog.DoModal() != IDOK) {
            GetDlgItem(kSave)->SetFocus();
            return;
        }
        chosen = dialog.GetPathName();
    }
    const int separator = LastSeparator(chosen);
    if (separator >= 0)
        m_strFolder = chosen.Left(separator + 1);
    const int chosenDot = ExtensionDot(chosen);
    if (chosenDot > 0) {
        m_strExtension = NormalizeExtension(chosen.Mid(chosenDot));
        chosen = chosen.Left(chosenDot);
    }
    // ParseName reads the field, not a variable, so the chosen name goes there first.
    // "C:\Pics\trip.bmp" with numbering on is then parsed to counter 0 and shown as
    // "C:\Pics\trip_000.bmp".
    SetDlgItemText(kName, chosen + m_strExtension);
    ParseName();
    SetDlgItemText(kName, m_strBase + NumberedPart() + m_strExtension);
    FocusSave();
}

void CExtractStillDlg::OnSave()
{
    ReadChecks();
    ParseName();
    // Blocks a second click, and Enter through OnOK, during the save. The early returns below
    // leave it disabled until OnNameChange or another handler enables it.
    GetDlgItem(kSave)->EnableWindow(FALSE);
    if (!m_pClip)
        return;
    if (m_strBase.IsEmpty()) {
        const CString text = LoadFrom(kResourceLanguage, kEmptyName);
        CResourceSwitch language(kResourceLanguage);
        AfxMessageBox(text, MB_OK);
        return;
    }
    CString name = m_strBase + m_strExtension;
    if (m_bNumbering) {
        // A numbered still never replaces a file: names in use are skipped.
        int tries = 0;
        // The name is built before the counter moves, so the counter ends one past the name used.
        // From 12, with 012 and 013 taken, the name gets 014 and the counter is 15; after 999
        // comes 0.
        do {
            name = m_strBase + NumberedPart() + m_strExtension;
            m_nCounter = (m_nCounter + 1) % kCounterLimit;
        } while (FileExists(name) && ++tries < kCounterLimit);
    }
    if (!IsPathWritable(name)) {
        ShowPanelMessage(kCannotWrite, name, MB_OK | MB_ICONSTOP);
        return;
    }
    CWaitCursor wait;
    // SaveStill has its own messages, so here the button is only made ready for another try.
    if (!SaveStill(name)) {
        FocusSave();
        return;
    }
    if (m_pView) {
        if (CLibraryWnd* library = m_pView->GetLibrary())
            library->AddMediaFile(name);
        if (m_bAddToStoryboard)
            m_pView->AddMediaToStoryboard(name, FALSE);
        // A sound clip that played the file written over would now play a
        // picture.
        if (CSBDoc* document = m_pView->GetDocument())
            document->RemoveAudioClipsForFile(name);
    }
    // With numbering on, this shows the next name to be used, not the one just saved.
    SetDlgItemText(kName, m_strBase + NumberedPart() + m_strExtension);
    FocusSave();
    RememberLastMediaFolder(name);
}

BITMAPINFOHEADER* CExtractStillDlg::GrabFrame() { return m_pView ? m_pView->Preview().GrabPreviewFrame() : nullptr; }

// The questions and refusals come before the frame is grabbed, so those returns have nothing to
// free.
BOOL CExtractStillDlg::SaveStill(const CString& path)
{
    if (!m_pView || !m_pView->GetPreviewedItem())
        return FALSE;
    if (FileExists(path)) {
        // Numbered names are not asked about, since OnSave has already looked for a free one.
        if (!m_bNumbering && ShowPanelMessage(kReplaceFile, path, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return FALSE;
    }
    // The clip being previewed is never replaced, whichever way its path
    // is spelt.
    if (m_pClip && IsSameFile(path, m_pClip->GetMediaPath())) {
        ShowPanelMessage(kTargetIsClip, path, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    BITMAPINFOHEADER* frame = GrabFrame();
    if (!frame)
        return FALSE;
    // The format follows from the last three characters of the path; another ending leaves it at 0
    // and the writer is not called.
    CString ending = path.Right(3);
    ending.MakeUpper();
    INT format = 0;
    if (ending == "BMP" || ending == "DIB")
        format = STILLIMAGE_FILE_BMP;
    else if (ending == "TIF")
        format = STILLIMAGE_FILE_TIFF;
    else if (ending == "JPG")
        format = STILLIMAGE_FILE_JPEG;
    const BOOL written = format != 0 && StillImageSaveFile(path, frame, GetDibBits(frame), format) == STILLIMAGE_OK;
    // Freed before the result is looked at, so success and failure share one release.
    FreeDib(frame);
    if (!written)
        ShowPanelMessage(kWriteFailed, path, MB_OK | MB_ICONINFORMATION);
    return written;
}

void CExtractStillDlg::OnCopy()
{
    ReadChecks();
    BITMAPINFOHEADER* frame = GrabFrame();
    // Other colour depths are left alone, because the block is built as a header followed directly
    // by pixels, with no room for a colour table.
    if (frame && frame->biBitCount == 24) {
        // The height is negative in a top-down DIB, hence the absolute value. A 640 by 480 frame
        // with a stride of 1920 needs 921600 bytes after the header.
        const SIZE_T image = static_cast<SIZE_T>(GetDibStride(frame)) * static_cast<SIZE_T>(std::abs(frame->biHeight));
        if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kDibHeaderSize + image)) {
            auto* bytes = static_cast<BYTE*>(::GlobalLock(block));
            std::memcpy(bytes, frame, kDibHeaderSize);
            // The source header may state a larger size; readers look for the pixels right after
            // biSize bytes, so it must match the 40 copied.
            reinterpret_cast<BITMAPINFOHEADER*>(bytes)->biSize = kDibHeaderSize;
            std::memcpy(bytes + kDibHeaderSize, GetDibBits(frame), image);
            ::GlobalUnlock(block);
            if (::OpenClipboard(m_hWnd)) {
                ::EmptyClipboard();
                // On success the clipboard owns the block and it must not be freed here; it is
                // freed only when the clipboard refuses it or cannot be opened.
                if (!::SetClipboardData(CF_DIB, block))
                    ::GlobalFree(block);
                ::CloseClipboard();
            } else {
                ::GlobalFree(block);
            }
        }
    }
    if (frame)
        FreeDib(frame);
    if (CWnd* save = GetDlgItem(kSave))
        save->SetFocus();
}
