/*
 * Shows the summary of the chosen production settings and settles the file the movie is written
 * to. Names from the edit box, the settings or the browse dialog end up as the output path in the
 * production settings, and the box is refilled from there. TakeOutputName replaces an unusable
 * name quietly with the default, while Finish reports it and stays on the page. The extension
 * follows the output type, so the name is checked again whenever the page is entered or left.
 * Finish also hands the path to the host and remembers its folder in the registry.
 */
#include "Win32/Produce/Wizard/ProduceOutputPage.h"

#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/Wizard/NtscDvRule.h"
#include "Win32/Produce/Wizard/ProduceWizHost.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Produce/Wizard/ProductionInfoDlg.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

// Ties an output type to its extension and its file-dialog filter, given as a string resource with
// a literal to fall back on.
struct OutputKind {
    int type;
    const char* extension;
    UINT filterId;
    // The filter used when the string is not one.
    const char* filter;
};
// Every type not listed writes AVI files, the QuickTime-compatible type
// (6) too: its writer is the AVI writer, with a compressor QuickTime
// players read, so its files are named .avi.
constexpr OutputKind kOutputKinds[] = {
    {2, ".mpg", 1002, "MPEG files (*.mpg)|*.mpg||"},
    {4, ".wmv", 61401, "Windows Media files (*.wmv)|*.wmv||"},
    {5, ".rm", 61389, "RealMedia files (*.rm)|*.rm||"},
};
constexpr OutputKind kAviKind = {1, ".avi", 1000, "AVI files (*.avi)|*.avi||"};

// A type without a row, such as 1 or 6, gets the AVI entry, so callers need no check for a missing
// kind. The reference is to a static table and stays valid.
const OutputKind& KindOf(int type)
{
    for (const OutputKind& kind : kOutputKinds)
        if (kind.type == type)
            return kind;
    return kAviKind;
}

constexpr char kDirectoriesKey[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
constexpr char kLastProductionPath[] = "Last Production Path";
constexpr char kDefaultName[] = "nameIt";

// Whether the file can be written: opened exclusively when it exists,
// else created exclusively and deleted again.
bool CanWrite(const CString& path)
{
    // A folder of that name is refused before the open is tried.
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // Share mode 0 makes the open fail while another handle to the file is in use. OPEN_EXISTING
    // leaves the contents of an existing file alone, and CREATE_NEW fails if the file has appeared
    // since the attributes were read.
    HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, exists ? OPEN_EXISTING : CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    // The file is removed only if this probe created it.
    if (!exists)
        ::DeleteFileA(path);
    return true;
}

} // namespace

const char* OutputExtensionOf(int outputType) { return KindOf(outputType).extension; }

UINT OutputFilterIdOf(int outputType) { return KindOf(outputType).filterId; }

// Adding 1 steps over the dot, so ".mpg" gives "mpg", the form the file dialog takes.
const char* OutputDefaultExtensionOf(int outputType) { return KindOf(outputType).extension + 1; }

// The name is rewritten even when the result is FALSE, so callers get the completed name to show
// in a message or to store.
BOOL CheckOutputFileName(CString& name, const char* defaultName, int outputType)
{
    if (name.IsEmpty())
        name = defaultName ? defaultName : "";
    if (name.IsEmpty())
        name = kDefaultName;
    // The extension starts at the file part's last '.', unless that is the
    // file part's first character (a hidden name such as ".hidden").
    const int filePart = name.ReverseFind('/') + 1;
    const int dot = name.ReverseFind('.');
    // For "a.b/clip" the file part starts at 4 and the last dot is at 1, so the dot belongs to the
    // folder and the whole name is kept: "a.b/clip.avi" for an AVI type. "clip.avi" with type 2
    // becomes "clip.mpg".
    const CString base = dot > filePart ? name.Left(dot) : name;
    name = base + OutputExtensionOf(outputType);
    // A doubled separator is refused inside the name; at its start it is a
    // network path.
    if (base.Find("//") > 0)
        return FALSE;
    return CanWrite(name) ? TRUE : FALSE;
}

BEGIN_MESSAGE_MAP(CProduceOutputPage, KLPropertyPage)
    ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_SAVE_AS, OnSaveAs)
    ON_BN_CLICKED(IDC_INFO, OnInfo)
END_MESSAGE_MAP()

CProduceOutputPage::CProduceOutputPage() : KLPropertyPage(IDD) {}

CProduceWizSheet* CProduceOutputPage::Sheet() const { return WizSheetOf(this); }

BOOL CProduceOutputPage::CheckOutputName(CString& name)
{
    return CheckOutputFileName(name, m_pProduction->GetSecondPath(), m_pProduction->GetOutputType());
}

void CProduceOutputPage::SetOutputPath(const CString& path) { m_pProduction->SetOutputPath(path); }

// Works on its own copy of the name, so the caller's string stays as it was; callers read the
// accepted name back from the production settings.
void CProduceOutputPage::TakeOutputName(CString name)
{
    if (!CheckOutputName(name)) {
        name = m_pProduction->GetSecondPath();
        // Called for what it does to the name: it adds the extension and turns an empty default
        // into "nameIt". Its result is not used, so the fallback is stored even if it cannot be
        // opened.
        CheckOutputName(name);
    }
    SetOutputPath(name);
}

BOOL CProduceOutputPage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    TakeSheetPointers(this, m_pWizSettings, m_pProduction);
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, kNameLimit, 0);
    // The file the main frame proposes (named after the storyboard) is
    // offered; without one, the untitled name in the productions folder.
    CString name = m_pProduction->GetOutputPath();
    if (name.IsEmpty()) {
        name.LoadString(4376);
        name = JoinPath(CProduceWizHost::Get().GetStandardDirectory("PRODUCE"), name);
    }
    TakeOutputName(name);
    SetDlgItemText(IDC_NAME, m_pProduction->GetOutputPath());
    EnableDlgItem(IDC_SAVE_AS, CProduceWizHost::Get().IsStoryboardModified());
    return TRUE;
}

void CProduceOutputPage::FillSummary()
{
    CProduceWizSettings& model = *m_pWizSettings;
    // A complete PCM format to start from: one 8-bit channel is 1 byte per block, and 11025 blocks
    // a second make 11025 bytes. EstimateOutput gets its address, and the branches below may
    // replace it.
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 11025;
    format.wBitsPerSample = 8;
    format.nBlockAlign = 1;
    format.nAvgBytesPerSec = 11025;
    DWORD bytesPerSecond = 0;
    CMediaTime duration;
    const LONGLONG frames =
        CProduceWizHost::Get().EstimateOutput(*m_pProduction, &duration, &format, &bytesPerSecond);
    const int type = m_pProduction->GetOutputType();
    // These writers' encoders choose the sound the file holds themselves.
    if (type == CProductionSettings::kMpeg || type == CProductionSettings::kWindowsMedia ||
        type == CProductionSettings::kRealVideo) {
        INT bytes = 0;
        m_pProduction->GetStreamAudioFormat(&bytes, &format);
        bytesPerSecond = static_cast<DWORD>(bytes);
    } else if (type == CProductionSettings::kDv) {
        // DV's sound is the PCM of the template's DV audio choice.
        INT known = 0;
        WAVEFORMATEX dv{};
        m_pProduction->GetAudioFormat(&dv, &known);
        // Without a known DV format, the format and byte rate from the estimate stay in place.
        if (known) {
            format = dv;
            bytesPerSecond = dv.nAvgBytesPerSec;
        }
    }
    struct Line {
        int id;
        CString text;
    };
    // Built after the format and byte rate are settled, because the audio and total rate texts are
    // worked out from them.
    const Line lines[] = {
        {1290, model.GetOutputTypeText()},
        {1129, model.GetCompressionText()},
        {1291, model.GetFrameSizeText()},
        {1292, model.GetFrameRateText()},
        {1293, model.GetAudioText(format)},
        {1295, model.GetDataRateText()},
        {1296, model.GetAudioFormatText(format)},
        {1297, model.GetAudioRateText(format)},
        {1298, model.GetAudioBitRateText(bytesPerSecond)},
        {1299, model.GetBitDepthText()},
        {1300, model.GetRangeText()},
        {1301, model.GetTotalDataRateText(bytesPerSecond)},
    };
    for (const Line& line : lines)
        SetDlgItemTextSkinned(line.id, line.text);
    // The time format shows the unit itself; the stored form's "ms" would
    // name the wrong one, and its cut-off digits a time short of the movie's.
    CString text(duration.FormatShown().c_str());
    LocalizeDecimalPointStr(text);
    SetDlgItemTextSkinned(IDC_DURATION, text);
    // A negative frame count from the estimate is shown as 0; cast directly, it would appear as a
    // huge unsigned number.
    text.Format("%llu", static_cast<unsigned long long>(frames < 0 ? 0 : frames));
    SetDlgItemTextSkinned(IDC_FRAMES, text);
}

BOOL CProduceOutputPage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    ProductionParams& params = m_pProduction->GetParams();
    // A 480-line DV setting may carry either NTSC frame time, so the rule is applied again before
    // the summary is worked out. PAL settings, with 576 lines, are left alone.
    if (params.m_nOutputType == CProductionSettings::kDv && params.m_nHeight == 480)
        params.m_nFrameMicroseconds = NtscDvFrameTime();
    CProduceWizSheet* sheet = Sheet();
    // Refusing activation here also keeps the summary from being filled before the sheet is ready.
    if (!sheet->IsInitialised())
        return FALSE;
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    sheet->SetButtonText(CProduceWizSheet::IDC_FINISH, 50093);
    FillSummary();
    CString name;
    GetDlgItemText(IDC_NAME, name);
    // The output type may have changed since the last visit, so the extension is renewed:
    // "clip.avi" becomes "clip.mpg" for type 2.
    TakeOutputName(name);
    SetDlgItemText(IDC_NAME, m_pProduction->GetOutputPath());
    EnableDlgItem(IDC_INFO, params.m_nOutputType == CProductionSettings::kRealVideo);
    return TRUE;
}

// Stores the typed name on leaving the page, so the settings do not keep the one from the last
// activation.
BOOL CProduceOutputPage::OnKillActive()
{
    UpdateData(TRUE);
    CString name;
    GetDlgItemText(IDC_NAME, name);
    TakeOutputName(name);
    return KLPropertyPage::OnKillActive();
}

LRESULT CProduceOutputPage::OnWizardBack()
{
    // Undoes the button caption set on activation, since the page gone back to is not the last
    // one.
    Sheet()->SetButtonText(CProduceWizSheet::IDC_NEXT, 50094);
    return CProduceTemplatePage::IDD;
}

BOOL CProduceOutputPage::OnWizardFinish()
{
    CString name;
    GetDlgItemText(IDC_NAME, name);
    if (name.IsEmpty())
        name = m_pProduction->GetSecondPath();
    if (name.IsEmpty())
        name = "nameIt";
    // A bare name goes into the productions folder before it is tried, so
    // that the name tried is the file written.
    if (!name.IsEmpty() && name.Find('/') < 0)
        name = JoinPath(ProductionFolder(), name);
    // From here the name carries its folder and extension, so the message, the edit box and the
    // overwrite question all refer to the real file.
    if (!CheckOutputName(name)) {
        ShowFormattedMessage(61480, name, MB_OK | MB_ICONSTOP);
        if (CWnd* edit = GetDlgItem(IDC_NAME))
            edit->SetFocus();
        return FALSE;
    }
    SetDlgItemText(IDC_NAME, name);
    SetOutputPath(name);
    // Asked after the name check, whose probe file is already deleted by now, so a new name does
    // not bring up the overwrite question. Answering No keeps the page open with the new path
    // already in the settings.
    if (FileExistsStr(name)) {
        CString question;
        FormatResourceMessage(61464, FilePartOf(name), question);
        CString caption;
        caption.LoadString(57344);
        if (KLMessageBox(nullptr, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return FALSE;
    }
    TakeOutputName(name);
    // Read back from the settings and not taken from the local name, because TakeOutputName may
    // have stored the fallback instead.
    const CString path = m_pProduction->GetOutputPath();
    CProduceWizHost::Get().SetProductionFileName(path);
    HKEY key = nullptr;
    // Remembering the folder is optional: if the key cannot be opened, the wizard still finishes.
    // The stored length is one more than the text's, because REG_SZ data includes the terminating
    // null.
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kDirectoriesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const CString folder = FolderOfPath(path);
        ::RegSetValueExA(key, kLastProductionPath, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(folder)),
                         static_cast<DWORD>(folder.GetLength() + 1));
        ::RegCloseKey(key);
    }
    return KLPropertyPage::OnWizardFinish();
}

// Picks the folder in order: the folder part of string 4376 if it has one, then a non-empty
// "Productions Directory" registry value, then the standard directory.
CString CProduceOutputPage::ProductionFolder() const
{
    // String 4376 is a bare file name, so the folder is the user's
    // productions folder, never the program's own.
    CString folder;
    folder.LoadString(4376);
    const int slash = folder.ReverseFind('/');
    if (slash > 0)
        folder = folder.Left(slash + 1);
    else if (!CProduceWizHost::Get().QueryRegistryString("Productions Directory", folder) || folder.IsEmpty())
        folder = CProduceWizHost::Get().GetStandardDirectory("PRODUCE");
    // The folder with its separator.
    return JoinPath(folder, CString());
}

void CProduceOutputPage::OnBrowse()
{
    CString name;
    GetDlgItemText(IDC_NAME, name);
    // Run first so that the dialog opens on a name that already has the extension of the current
    // type.
    TakeOutputName(name);
    const int type = m_pProduction->GetOutputType();
    CString filter;
    filter.LoadString(OutputFilterIdOf(type));
    // A file-dialog filter needs '|' between its parts; a string without one, for instance when
    // the resource did not load, is replaced by the built-in filter.
    if (filter.Find('|') < 0)
        filter = KindOf(type).filter;
    KLFileDialog dialog(FALSE, OutputDefaultExtensionOf(type), m_pProduction->GetOutputPath(),
                        OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, filter, Sheet());
    CString title;
    title.LoadString(4225);
    // The dialog keeps just a pointer, so the title string has to live until DoModal returns.
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    if (path.IsEmpty())
        return;
    // The chosen path is stored as it is; leaving the page or finishing runs the name check on it.
    SetOutputPath(path);
    SetDlgItemText(IDC_NAME, m_pProduction->GetOutputPath());
}

void CProduceOutputPage::OnSaveAs() { CProduceWizHost::Get().SaveStoryboardAs(); }

void CProduceOutputPage::OnInfo()
{
    CProductionInfoDlg dialog(this, m_pProduction->GetOutputPath());
    if (dialog.DoModal() != IDOK)
        return;
    m_pProduction->SetAuthor(dialog.m_strAuthor);
    m_pProduction->SetTitle(dialog.m_strTitle);
    m_pProduction->SetRights(dialog.m_strCopyright);
}
