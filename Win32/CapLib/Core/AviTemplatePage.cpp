/*
 * Fills the AVI template page from the capture graph or from the template being edited, and writes
 * the choices back when the wizard finishes. OnInitDialog first settles format and compressor in
 * the graph, then reads the compressor settings, the allowed frame rates and the master stream
 * from the result. OnFormat and OnCompression open dialogs that work on the graph and then read it
 * again to refresh the page. The compressor is kept as a one-based place in the options' list,
 * with 0 for none, beside a copy of its settings and driver state that the page owns.
 * OnWizardFinish turns all this into template settings.
 */
#include "Win32/CapLib/Core/AviTemplatePage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Platform/Vfw/Vfw.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/CapLib/Core/CompressionDlg.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/QORCompressorSettings.h"
#include "Win32/CapLib/Core/VideoTemplateWizard.h"
#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Utils/FileUtils.h"

namespace {

constexpr UINT kNoCompressor = 33034;
constexpr UINT kMasterStreamTexts[] = {35002, 35003, 35004};
constexpr int kCapturePinPages = 2;
constexpr int kFormatDialog = 2;
constexpr DWORD kPalClass = 3;
constexpr double kPalRate = 25.0;
// Lets a table rate pass when a range end differs from it only in the last binary digits, as 2997
// * 0.01 may differ from 29.97.
constexpr double kRateSlack = 1e-6;

constexpr double kPalRates[] = {25, 24, 15, 12.5, 14, 12, 10, 5};
constexpr double kOtherRates[] = {30, 29.97, 25, 24, 15, 14, 12, 10, 5};

// The base GUID of the subtypes made from a FOURCC.
constexpr BYTE kFourccTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Checks the format tag, the pointer and the block size before the cast, so callers need to test
// just for null. The result points into the type's own format block and lives no longer than the
// type.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& type)
{
    if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

struct MediaTypeDeleter {
    // DeleteMediaType frees the format block as well as the structure, which a plain delete would
    // not.
    void operator()(AM_MEDIA_TYPE* type) const { DeleteMediaType(type); }
};
using OwnedMediaType = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

} // namespace

double AviTemplateRateOf(LONGLONG interval)
{
    // An interval of 333667 gives 29.96999, which times 100 and rounded is 2997, so 29.97.
    // Rounding here lets rates match the two decimals shown in the combo.
    const double frames = 10000000.0 / static_cast<double>(interval > 0 ? interval : 1);
    return std::floor(frames * 100.0 + 0.5) * 0.01;
}

std::vector<double> AviTemplateRates(DWORD standardClass, double low, double high)
{
    std::vector<double> rates;
    const double* first = standardClass == kPalClass ? kPalRates : kOtherRates;
    const size_t count = standardClass == kPalClass ? std::size(kPalRates) : std::size(kOtherRates);
    for (size_t i = 0; i < count; ++i)
        if (first[i] >= low - kRateSlack && first[i] <= high + kRateSlack)
            rates.push_back(first[i]);
    return rates;
}

CString FormatTemplateRate(double rate)
{
    CString text;
    text.Format("%0.2f", rate);
    LocalizeDecimalPointStr(text, GetWizardDecimalSeparator());
    return text;
}

// Checks that all but the first GUID field match the FOURCC base, then takes that field as four
// characters, lowest byte first. The characters are a fallback, replaced when an installed video
// codec answers with a description.
bool FourccSubtypeName(const GUID& subtype, CString& text)
{
    if (subtype.Data2 != 0 || subtype.Data3 != 0x0010 || std::memcmp(subtype.Data4, kFourccTail, 8) != 0)
        return false;
    DWORD fourcc = subtype.Data1;
    // Value 1 is the BI_RLE8 compression code and not four printable characters, so the codec is
    // looked up under its FOURCC.
    if (fourcc == 1)
        fourcc = mmioFOURCC('m', 'r', 'l', 'e');
    text.Format("%c%c%c%c", static_cast<char>(fourcc & 0xFF), static_cast<char>((fourcc >> 8) & 0xFF),
                static_cast<char>((fourcc >> 16) & 0xFF), static_cast<char>((fourcc >> 24) & 0xFF));
    // Query mode opens the codec just for information; it is closed before the result is looked
    // at, as info already holds the copy.
    if (HIC codec = ICOpen(ICTYPE_VIDEO, fourcc, ICMODE_QUERY)) {
        ICINFO info{};
        info.dwSize = sizeof info;
        const LRESULT got = ICGetInfo(codec, &info, sizeof info);
        ICClose(codec);
        if (got > 0 && info.szDescription[0]) {
            // The description has up to 128 wide characters; each may take two bytes in a
            // double-byte code page, plus the terminator.
            char description[2 * 128 + 1];
            NarrowTemplateText(info.szDescription, description, sizeof description);
            text = description;
        }
    }
    return true;
}

BEGIN_MESSAGE_MAP(CAviTemplatePage, KLPropertyPage)
    ON_BN_CLICKED(IDC_FORMAT, OnFormat)
    ON_BN_CLICKED(IDC_COMPRESSION, OnCompression)
END_MESSAGE_MAP()

CAviTemplatePage::CAviTemplatePage(CVideoTemplateWizard* wizard, QORCapManager* capture, CCapTemplate* store,
                                   int editing)
    : KLPropertyPage(IDD), m_bEditing(editing), m_pWizard(wizard), m_pCapture(capture), m_pStore(store)
{
}

CAviTemplatePage::~CAviTemplatePage()
{
    delete m_pOptions;
    delete[] m_pState;
}

void CAviTemplatePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_MASTER, m_nMasterStream);
    DDX_CBIndex(pDX, IDC_RATE, m_nRateIndex);
}

DWORD CAviTemplatePage::StandardClass() const { return m_pStore ? m_pStore->GetVideoStandard() : 0; }

void CAviTemplatePage::ShowSubtypeName(const AM_MEDIA_TYPE& type)
{
    CString text;
    if (FourccSubtypeName(type.subtype, text))
        SetDlgItemTextSkinned(IDC_SUBTYPE, text);
}

void CAviTemplatePage::ShowFormat(const AM_MEDIA_TYPE& type)
{
    if (VideoInfoOf(type)) {
        ShowSubtypeName(type);
        ShowFrameSize(type);
    }
}

void CAviTemplatePage::ShowFrameSize(const AM_MEDIA_TYPE& type)
{
    const VIDEOINFOHEADER* info = VideoInfoOf(type);
    if (!info)
        return;
    CString size;
    size.Format("%d x %d", static_cast<int>(info->bmiHeader.biWidth), static_cast<int>(info->bmiHeader.biHeight));
    SetDlgItemTextSkinned(IDC_FRAME_SIZE, size);
}

void CAviTemplatePage::ForgetState()
{
    delete[] m_pState;
    m_pState = nullptr;
    m_nStateSize = 0;
}

// Copies the current compressor's settings into the page's fields. A value that the compressor
// reports as fixed, or that cannot be read, becomes 0. When no settings object can be made, the
// fields keep what they had.
void CAviTemplatePage::ReadCompressorSettings(bool state)
{
    QORCompressorSettings* made = nullptr;
    if (!m_pCapture || FAILED(m_pCapture->CreateCompressorSettings(&made)) || !made)
        return;
    std::unique_ptr<QORCompressorSettings> compressor(made);
    if (state) {
        int size = 0;
        BYTE* block = nullptr;
        compressor->GetState(&size, &block);
        // The block becomes the page's own and is later freed with delete[]. An empty answer
        // leaves the earlier state in place, so a caller that changed compressors must call
        // ForgetState first.
        if (block && size > 0) {
            ForgetState();
            m_pState = block;
            m_nStateSize = size;
        } else {
            delete[] block;
        }
    }
    int keyFrames = 0;
    double quality = 0.0;
    int pFrames = 0;
    DWORDLONG window = 0;
    m_nKeyFrameRate = !compressor->IsKeyFrameRateFixed() && SUCCEEDED(compressor->GetKeyFrameRate(&keyFrames)) ? keyFrames : 0;
    m_dQuality = !compressor->IsQualityFixed() && SUCCEEDED(compressor->GetQuality(&quality)) ? quality : 0.0;
    m_nPFrames = !compressor->IsPFrameCountFixed() && SUCCEEDED(compressor->GetPFramesPerKeyFrame(&pFrames)) ? pFrames : 0;
    m_nWindowSize = !compressor->IsWindowSizeFixed() && SUCCEEDED(compressor->GetWindowSize(&window)) ? window : 0;
}

// Finds the graph's compressor by comparing monikers, not names. Returns its place counted from
// one, so the first device gives 1 and 0 is left to mean none or not listed; users of
// m_nCompressor subtract one before GetDevice.
int CAviTemplatePage::CompressorInUse()
{
    com::ComPtr<IMoniker> current;
    QORCompressorDevices* list = m_pOptions ? m_pOptions->GetCompressors() : nullptr;
    if (!list || !m_pCapture || FAILED(m_pCapture->GetVideoCompressorMoniker(current.Receive())) || !current)
        return 0;
    int count = 0;
    list->GetCount(&count);
    for (int i = 0; i < count; ++i) {
        QORCapDevice* device = nullptr;
        if (SUCCEEDED(list->GetDevice(i, &device)) && device && device->m_pMoniker &&
            device->m_pMoniker->IsEqual(current.Get()) == S_OK)
            return i + 1;
    }
    return 0;
}

// Searches by text, so the rate must be formatted just as AddRate formats it. The start index -1
// covers the whole list, and a missing rate gives CB_ERR, which is negative.
int CAviTemplatePage::FindRate(double rate)
{
    const CString text = FormatTemplateRate(rate);
    return static_cast<int>(
        SendDlgItemMessage(IDC_RATE, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text))));
}

int CAviTemplatePage::AddRate(double rate)
{
    const CString text = FormatTemplateRate(rate);
    return static_cast<int>(
        SendDlgItemMessage(IDC_RATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text))));
}

// The order matters: the format and compressor go into the graph before the compressor settings
// and the frame interval range are read from it, since both can depend on them.
BOOL CAviTemplatePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    m_pSettings = m_pWizard ? m_pWizard->GetAviSettings() : nullptr;
    // Frees the options of an earlier initialisation before new ones are made.
    delete m_pOptions;
    m_pOptions = nullptr;
    if (m_pCapture && SUCCEEDED(m_pCapture->CreateVideoOptions(&m_pOptions)) && m_pOptions)
        m_pOptions->RefreshCompressors();

    if (GetDlgItem(IDC_FRAME_SIZE)) {
        if (m_bEditing) {
            const AM_MEDIA_TYPE* type = m_pSettings ? m_pSettings->GetMediaType() : nullptr;
            if (type && m_pCapture) {
                m_pCapture->StopGraph();
                m_pCapture->SetVideoFormat(type);
                m_pCapture->RestartGraph();
            }
            if (type)
                ShowFormat(*type);
        } else {
            AM_MEDIA_TYPE* made = nullptr;
            if (m_pCapture && SUCCEEDED(m_pCapture->GetVideoFormat(&made)) && made) {
                // Takes ownership at once, so the type is freed on leaving the block.
                OwnedMediaType type(made);
                // A new template starts from the format the page shows.
                if (m_pSettings)
                    m_pSettings->SetMediaType(*type);
                ShowFormat(*type);
            }
        }
    }

    CString compressorText;
    compressorText.LoadString(kNoCompressor);
    if (m_bEditing) {
        if (m_pSettings && m_pSettings->UsesCompressor() && m_pSettings->GetCompressorName()) {
            char name[2 * 100 + 1];
            NarrowTemplateText(m_pSettings->GetCompressorName(), name, sizeof name);
            compressorText = name;
        }
        if (m_pCapture && m_pSettings)
            m_pCapture->ApplyCompressorTemplate(m_pSettings);
    } else {
        com::ComPtr<IMoniker> moniker;
        if (m_pCapture && SUCCEEDED(m_pCapture->GetVideoCompressorMoniker(moniker.Receive())) && moniker) {
            com::ComPtr<IPropertyBag> bag;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()))) {
                VARIANT value;
                VariantInit(&value);
                // Asks the property bag for a string; the type is checked again after the read,
                // before bstrVal is used.
                value.vt = VT_BSTR;
                if (SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) {
                    char name[81];
                    NarrowTemplateText(value.bstrVal, name, sizeof name);
                    compressorText = name;
                }
                // Frees the string the bag returned, after its text has been copied into name.
                VariantClear(&value);
            }
        }
    }
    // The compressor in use stays the template's unless the user changes
    // it: its place in the list, its settings and its driver state.
    m_nCompressor = CompressorInUse();
    // Driver state is read just for a compressor that was found in the list; the other settings
    // are read either way.
    ReadCompressorSettings(m_nCompressor > 0);
    SetDlgItemTextSkinned(IDC_COMPRESSOR, compressorText);

    LONGLONG minimum = 0;
    LONGLONG maximum = 0;
    SendDlgItemMessage(IDC_RATE, CB_RESETCONTENT, 0, 0);
    if (m_pCapture && SUCCEEDED(m_pCapture->GetFrameIntervalRange(&minimum, &maximum))) {
        // The longest interval gives the lowest rate: a range of 333333 to 2000000 becomes 5 to 30
        // frames per second. The swap covers a device that reports its limits the other way round.
        double low = AviTemplateRateOf(maximum);
        double high = AviTemplateRateOf(minimum);
        if (low > high)
            std::swap(low, high);
        for (double rate : AviTemplateRates(StandardClass(), low, high))
            AddRate(rate);
    }
    double current = 0.0;
    if (m_bEditing) {
        current = m_pSettings ? m_pSettings->GetFrameRate() : 0.0;
    } else {
        LONGLONG interval = 0;
        // Equals 10000000 / interval, so 400000 gives 25. An interval of 0 is left out by the
        // condition and leaves no rate selected unless the standard sets one.
        if (m_pCapture && SUCCEEDED(m_pCapture->GetVideoFrameRate(&interval)) && interval > 0)
            current = 1000000000.0 / static_cast<double>(interval) * 0.01;
        // A new template of this class starts at 25 whatever rate the graph reports.
        if (StandardClass() == kPalClass)
            current = kPalRate;
    }
    if (current > 0.0) {
        int item = FindRate(current);
        // A rate outside the offered table, such as 7.5, is added as its own entry, then looked up
        // again for its index.
        if (item < 0) {
            AddRate(current);
            item = FindRate(current);
        }
        m_nRateIndex = item;
        SendDlgItemMessage(IDC_RATE, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }

    SendDlgItemMessage(IDC_MASTER, CB_RESETCONTENT, 0, 0);
    for (UINT id : kMasterStreamTexts) {
        CString text;
        text.LoadString(id);
        SendDlgItemMessage(IDC_MASTER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
    }
    if (m_bEditing) {
        m_nMasterStream = m_pSettings ? static_cast<int>(m_pSettings->m_nOption) : 0;
    } else {
        const int master = m_pCapture ? m_pCapture->GetSettings().m_nMasterStream : -1;
        // The combo's entries sit one above the manager's numbers: 0 becomes 1, 1 becomes 2, and
        // anything else, such as -1, selects entry 0.
        m_nMasterStream = master == 0 ? 1 : master == 1 ? 2 : 0;
    }
    SendDlgItemMessage(IDC_MASTER, CB_SETCURSEL, static_cast<WPARAM>(m_nMasterStream), 0);
    return TRUE;
}

BOOL CAviTemplatePage::OnKillActive() { return KLPropertyPage::OnKillActive(); }

// Prefers the capture pin's property pages and falls back to the VFW format dialog. When the
// device has neither, nothing counts as failed and the page is still refreshed from the graph.
void CAviTemplatePage::OnFormat()
{
    bool failed = false;
    if (m_pOptions && (m_pOptions->GetPages() & kCapturePinPages))
        failed = FAILED(m_pOptions->ShowPropertyPages(kCapturePinPages, m_hWnd));
    else if (m_pOptions && SUCCEEDED(m_pOptions->HasVfwDialog(kFormatDialog)))
        failed = FAILED(m_pOptions->ShowVfwDialog(kFormatDialog, m_hWnd));
    if (failed)
        return;
    CString text;
    UpdateCompressorText(text);
    SetDlgItemTextSkinned(IDC_COMPRESSOR, text);
    AM_MEDIA_TYPE* made = nullptr;
    if (!m_pCapture || FAILED(m_pCapture->GetVideoFormat(&made)) || !made)
        return;
    OwnedMediaType type(made);
    if (m_pSettings)
        m_pSettings->SetMediaType(*type);
    ShowSubtypeName(*type);
    const VIDEOINFOHEADER* info = VideoInfoOf(*type);
    if (!info)
        return;
    ShowFrameSize(*type);
    double rate = AviTemplateRateOf(info->AvgTimePerFrame);
    // Caps the rate at 25 for this class, so a device reporting 30 selects the 25 entry.
    if (StandardClass() == kPalClass && rate > kPalRate)
        rate = kPalRate;
    int item = FindRate(rate);
    if (item < 0) {
        // For a rate not yet listed, the graph is set to the value as shown: 7.5 is added as 7.50,
        // read back, and becomes an interval of 1333333. The lower limit of 1 keeps the division
        // away from zero.
        item = AddRate(rate);
        CString added;
        static_cast<CComboBox*>(GetDlgItem(IDC_RATE))->GetLBText(item, added);
        DelocalizeDecimalPoint(added, GetWizardDecimalSeparator());
        const double read = std::atof(added);
        m_pCapture->SetVideoFrameRate(static_cast<LONGLONG>(10000000.0 / (read > 1.0 ? read : 1.0)));
        item = FindRate(rate);
    }
    m_nRateIndex = item;
    SendDlgItemMessage(IDC_RATE, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

void CAviTemplatePage::OnCompression()
{
    CCompressionDlg dialog(m_pCapture, m_pOptions, this);
    dialog.DoModal();
    // A negative selection counts as no compressor, like 0.
    m_nCompressor = dialog.m_nSelected > 0 ? dialog.m_nSelected : 0;
    CString text;
    UpdateCompressorText(text);
    SetDlgItemTextSkinned(IDC_COMPRESSOR, text);
}

// The text starts as the no-compressor string and is replaced once a device is found. True with
// that string still in place is possible, when the device or its settings cannot be had, so
// callers should show the text and not judge by the result.
bool CAviTemplatePage::UpdateCompressorText(CString& text)
{
    text.LoadString(kNoCompressor);
    if (!m_pCapture || FAILED(m_pCapture->VerifyVideoCompressor()) || m_nCompressor == 0)
        return false;
    QORCompressorDevices* list = m_pOptions ? m_pOptions->GetCompressors() : nullptr;
    QORCapDevice* device = nullptr;
    if (!list || FAILED(list->GetDevice(m_nCompressor - 1, &device)) || !device)
        return true;
    char name[101];
    NarrowTemplateText(device->m_szName, name, sizeof name);
    text = name;
    // The stored state belongs to the compressor chosen before and must not be saved with the new
    // one.
    ForgetState();
    QORCompressorSettings* made = nullptr;
    if (FAILED(m_pCapture->CreateCompressorSettings(&made)) || !made) {
        text.LoadString(kNoCompressor);
        return true;
    }
    // This object just shows that settings can be made; ReadCompressorSettings creates its own.
    delete made;
    ReadCompressorSettings(true);
    return true;
}

// Saves the page into the template's settings. UpdateData brings in the combo positions first, and
// a failure there keeps the wizard open. The rate is taken from the selected text, not from
// m_nRateIndex.
BOOL CAviTemplatePage::OnWizardFinish()
{
    if (!UpdateData(TRUE))
        return FALSE;
    if (m_pWizard && m_pSettings) {
        if (m_nMasterStream >= 0 && m_nMasterStream <= 2)
            m_pSettings->m_nOption = static_cast<DWORD>(m_nMasterStream);
        CString text;
        const int item = static_cast<int>(SendDlgItemMessage(IDC_RATE, CB_GETCURSEL, 0, 0));
        if (item >= 0)
            static_cast<CComboBox*>(GetDlgItem(IDC_RATE))->GetLBText(item, text);
        DelocalizeDecimalPoint(text, GetWizardDecimalSeparator());
        const double rate = std::atof(text);
        // With nothing selected the text is empty and atof gives 0, so the template gets 15; so
        // does any rate below 1.
        m_pSettings->SetFrameRate(rate < 1.0 ? 15.0 : rate);
        m_pSettings->SetCompressorState(m_pState, m_nStateSize);
        QORCompressorDevices* list = m_pOptions ? m_pOptions->GetCompressors() : nullptr;
        QORCapDevice* device = nullptr;
        if (list && m_nCompressor > 0 && SUCCEEDED(list->GetDevice(m_nCompressor - 1, &device)) && device) {
            m_pSettings->SetUsesCompressor(TRUE);
            m_pSettings->SetCompressorName(device->m_szName);
            m_pSettings->SetKeyFrameRate(m_nKeyFrameRate);
            m_pSettings->SetQuality(m_dQuality);
            m_pSettings->SetPFramesPerKeyFrame(m_nPFrames);
            m_pSettings->SetWindowSize(m_nWindowSize);
        } else {
            // The compressor's name and numbers are not touched here; the flag alone says that
            // none is used.
            m_pSettings->SetUsesCompressor(FALSE);
        }
    }
    return KLPropertyPage::OnWizardFinish();
}
