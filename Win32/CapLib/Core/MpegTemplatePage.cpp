/*
 * Runs the wizard page on which an MPEG capture template is set up. OnInitDialog asks the capture
 * manager for the device's size mask and standard class, derives the family from that, and fills
 * the stream types, sizes and rates in that order, because each list depends on what was settled
 * before it. Stream type and frame size go into the settings as soon as they change, while the bit
 * rates, audio values, frame rate and encoder words wait for OnWizardFinish. Combo rows carry
 * their meaning as item data, so code looks rows up by data and not by position.
 */
#include "Win32/CapLib/Core/MpegTemplatePage.h"

#include <algorithm>

#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/VideoTemplateWizard.h"
#include "Win32/Toolkit/DialogListRows.h"
#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/WizardSlider.h"
#include "Win32/Utils/FileUtils.h"

namespace {

// The rate is only shown; the code is kept as the row's item data and is what the settings
// receive. The codes match the frame rate codes of the MPEG video standard, such as 3 for 25
// frames per second.
struct RateRow {
    double rate;
    int code;
};
constexpr RateRow kNtscRates[] = {{29.97, 4}};
constexpr RateRow kPalRates[] = {{25.0, 3}};
constexpr RateRow kOtherRates[] = {{23.97, 1}, {24.0, 2}, {25.0, 3}, {29.97, 4}, {30.0, 5}};

struct StreamTypeRow {
    UINT nameId;
    int type;
};
constexpr StreamTypeRow kStreamTypes[] = {{61369, 0}, {61370, 1}, {61371, 2}};

// These values must match the standard field of the kMpegFrameSizes rows, since FillSizes compares
// the two directly.
constexpr int kNtscGroup = 0;
constexpr int kPalGroup = 8;
constexpr int kOtherGroup = 16;
constexpr int kVideoCd = 2;
// An index into kAudioBitRates: entry 6 is 112 kbit/s for one channel, so stereo makes 224 kbit/s
// and the label shows 224 / 8 = 28.
constexpr int kVideoCdAudioIndex = 6;
constexpr int kStereo = 1;

UINT StandardNameOf(int group) { return group == kNtscGroup ? 61372 : group == kPalGroup ? 61373 : 61374; }

void SetNumber(CWnd* page, int id, int value)
{
    CString text;
    text.Format("%d", value);
    page->SetDlgItemText(id, text);
}

} // namespace

// A 352 x 240 frame passes for all three types, 720 x 480 only for type 0 and 176 x 144 only for
// type 1. An unknown type allows nothing, which leaves the size list empty and so blocks
// finishing.
bool IsMpegTemplateSizeAllowed(int streamType, int width, int height)
{
    switch (streamType) {
    case 0:
        return width >= 352;
    case 1:
        return width <= 352 && height <= 288;
    case 2:
        return width == 352 && (height == 240 || height == 288);
    default:
        return false;
    }
}

// Only Video CD changes word 8 within a group: NTSC gives {2, 12} for it and {2, 2} for the other
// types, PAL gives {1, 8} and {1, 2}.
MpegStandardWords MpegWordsFor(int group, int streamType)
{
    if (group == kNtscGroup)
        return {2, streamType == kVideoCd ? 12 : 2};
    if (group == kPalGroup)
        return {1, streamType == kVideoCd ? 8 : 2};
    // The other sizes ask for word 9 = 5, which its bound refuses.
    return {5, 1};
}

BEGIN_MESSAGE_MAP(CMpegTemplatePage, KLPropertyPage)
    ON_CBN_SELCHANGE(IDC_FRAME_SIZE, OnSizeChange)
    ON_CBN_SELCHANGE(IDC_AUDIO_MODE, OnChannelsChange)
    ON_CBN_SELCHANGE(IDC_STREAM_TYPE, OnStreamTypeChange)
    ON_WM_HSCROLL()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMpegTemplatePage::CMpegTemplatePage(CVideoTemplateWizard* wizard, CCapMpegSettings* settings, int editing)
    : KLPropertyPage(IDD), m_pWizard(wizard), m_pSettings(settings), m_bEditing(editing)
{
}

CMpegTemplatePage::~CMpegTemplatePage() { DeleteSliders(); }

// Clearing the pointers lets this run repeatedly: OnInitDialog, OnDestroy and the destructor all
// call it, and other methods test the pointers before they touch a slider.
void CMpegTemplatePage::DeleteSliders()
{
    delete m_pVideoSlider;
    m_pVideoSlider = nullptr;
    delete m_pAudioSlider;
    m_pAudioSlider = nullptr;
}

// The sliders go while the page's window still exists, before the base class handles the
// destruction.
void CMpegTemplatePage::OnDestroy()
{
    DeleteSliders();
    KLPropertyPage::OnDestroy();
}

// Both members hold row numbers, not values: audio mode 0 is one channel and 1 is two, and sample
// rate row 1 stands for 48000. A list without a selection reads back as -1.
void CMpegTemplatePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_AUDIO_MODE, m_nAudioMode);
    DDX_CBIndex(pDX, IDC_SAMPLE_RATE, m_nSampleRateIndex);
}

bool CMpegTemplatePage::IsSizeAllowed(const CMpegFrameSize& size) const
{
    return IsMpegTemplateSizeAllowed(m_nStreamType, size.width, size.height);
}

// Takes the widest captured size filed under the page's own family; among equal widths the first
// table row wins. If the mask matches nothing the result is 0 x 0, which OnInitDialog treats as a
// small size and so starts with type 1.
CMpegFrameSize CMpegTemplatePage::GetLargestSize() const
{
    CMpegFrameSize largest{0, 0, m_nFamily, -1};
    for (const CMpegFrameSize& size : kMpegFrameSizes)
        if (size.standard == m_nFamily && (m_nSizeMask & (1 << size.bit)) && size.width > largest.width)
            largest = size;
    return largest;
}

void CMpegTemplatePage::FillStreamTypes()
{
    SendDlgItemMessage(IDC_STREAM_TYPE, CB_RESETCONTENT, 0, 0);
    const int widest = GetLargestSize().width;
    for (const StreamTypeRow& row : kStreamTypes) {
        // Type 0 needs a width of at least 352, so offering it to a narrower device would lead to
        // an empty size list. Leaving it out shifts the rows, which is why the type is stored as
        // item data.
        if (row.type == 0 && widest < 352)
            continue;
        CString text;
        text.LoadString(row.nameId);
        const LRESULT item =
            SendDlgItemMessage(IDC_STREAM_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
        SendDlgItemMessage(IDC_STREAM_TYPE, CB_SETITEMDATA, static_cast<WPARAM>(item), row.type);
    }
}

// Leaves the list without a selection if the current type has no row, as happens when
// FillStreamTypes left type 0 out.
void CMpegTemplatePage::SelectStreamType()
{
    const int count = static_cast<int>(SendDlgItemMessage(IDC_STREAM_TYPE, CB_GETCOUNT, 0, 0));
    for (int item = 0; item < count; ++item)
        if (SendDlgItemMessage(IDC_STREAM_TYPE, CB_GETITEMDATA, static_cast<WPARAM>(item), 0) == m_nStreamType)
            SendDlgItemMessage(IDC_STREAM_TYPE, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

// Lists the sizes that pass three tests: the group fits the family, the device's mask has the
// size's bit, and the stream type allows it. Needs m_nFamily, m_nSizeMask and m_nStreamType to be
// set first.
void CMpegTemplatePage::FillSizes()
{
    SendDlgItemMessage(IDC_FRAME_SIZE, CB_RESETCONTENT, 0, 0);
    INT width = 0;
    INT height = 0;
    if (m_pSettings)
        m_pSettings->GetFrameSize(&width, &height);
    // The size held in the settings stays chosen if it is still listed; otherwise the first row is
    // taken. In an empty list, choosing row 0 fails and SelectedSize then returns null.
    int selected = 0;
    for (int group : {kNtscGroup, kPalGroup, kOtherGroup}) {
        // An NTSC device gets no PAL sizes and the reverse, while the "other" family sees all
        // three groups.
        if ((group == kNtscGroup && m_nFamily == kPalGroup) || (group == kPalGroup && m_nFamily == kNtscGroup))
            continue;
        for (const CMpegFrameSize& size : kMpegFrameSizes) {
            if (size.standard != group || !(m_nSizeMask & (1 << size.bit)) || !IsSizeAllowed(size))
                continue;
            CString text;
            text.Format("%d x %d", size.width, size.height);
            const int item = static_cast<int>(
                SendDlgItemMessage(IDC_FRAME_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text))));
            // Item data points into the constant table: nothing to free.
            SendDlgItemMessage(IDC_FRAME_SIZE, CB_SETITEMDATA, static_cast<WPARAM>(item),
                               reinterpret_cast<LPARAM>(&size));
            if (size.width == width && size.height == height)
                selected = item;
        }
    }
    SendDlgItemMessage(IDC_FRAME_SIZE, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Null means no row is chosen. The pointer refers to the constant size table, so it outlives the
// list and must not be freed.
const CMpegFrameSize* CMpegTemplatePage::SelectedSize()
{
    const LRESULT item = SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETCURSEL, 0, 0);
    if (item < 0)
        return nullptr;
    const LRESULT data = SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
    return data == CB_ERR ? nullptr : reinterpret_cast<const CMpegFrameSize*>(data);
}

void CMpegTemplatePage::ShowStandardName(int group)
{
    CString name;
    name.LoadString(StandardNameOf(group));
    SetDlgItemTextSkinned(IDC_STANDARD, name);
}

// Also called directly after the list is refilled, because CB_SETCURSEL sends no selection notice.
// Storing the size at once is what lets FillSizes find it again when the stream type changes.
void CMpegTemplatePage::OnSizeChange()
{
    const CMpegFrameSize* size = SelectedSize();
    if (!size)
        return;
    if (m_pSettings)
        m_pSettings->SetFrameSize(size->width, size->height);
    FillRates(size->standard);
    ShowStandardName(size->standard);
}

// The group only decides whether a refill is due; the rows come from the page's family. Returning
// early for the same group keeps the user's rate choice, whereas a refill selects the last row,
// for instance 30.0 in the "other" family.
void CMpegTemplatePage::FillRates(int group)
{
    if (group == m_nShownGroup)
        return;
    m_nShownGroup = group;
    SendDlgItemMessage(IDC_RATE, CB_RESETCONTENT, 0, 0);
    const RateRow* first = kOtherRates;
    size_t count = std::size(kOtherRates);
    if (m_nFamily == kNtscGroup) {
        first = kNtscRates;
        count = std::size(kNtscRates);
    } else if (m_nFamily == kPalGroup) {
        first = kPalRates;
        count = std::size(kPalRates);
    }
    for (size_t i = 0; i < count; ++i) {
        CString text;
        // The format always writes a point, as in "29.970000", which the next call swaps for the
        // wizard's separator.
        text.Format("%f", first[i].rate);
        LocalizeDecimalPointStr(text, GetWizardDecimalSeparator());
        const LRESULT item =
            SendDlgItemMessage(IDC_RATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
        SendDlgItemMessage(IDC_RATE, CB_SETITEMDATA, static_cast<WPARAM>(item), first[i].code);
    }
    SendDlgItemMessage(IDC_RATE, CB_SETCURSEL, count - 1, 0);
}

// One position is 51200 bit/s, which is 50 x 1024, so the label counts units of 1024 bytes per
// second: position 36 shows 36 * 50 / 8 = 225.
void CMpegTemplatePage::ShowVideoRateLabel() { SetNumber(this, IDC_VIDEO_RATE_TEXT, m_nVideoRatePos * 50 / 8); }

// The division drops the remainder, so GetDataRate may return less than was passed in: 2,000,000
// bit/s becomes position 39, which reads back as 1,996,800. Positions above 200 are cut to the
// slider's end.
void CMpegTemplatePage::ShowDataRate(int bitsPerSecond)
{
    m_nVideoRatePos = std::min(bitsPerSecond / kMpegBitsPerPosition, 200);
    if (m_pVideoSlider)
        m_pVideoSlider->SetPos(m_nVideoRatePos);
    ShowVideoRateLabel();
}

// Caps the index at 9 but keeps a negative one, which GetAudioBitRateIndex turns into 0. Before
// the slider exists only the index is stored.
void CMpegTemplatePage::SetAudioBitRateIndex(int index)
{
    m_nAudioRateIndex = std::min(index, 9);
    if (!m_pAudioSlider)
        return;
    // Fetches the channel choice for the label, and overwrites m_nAudioMode and m_nSampleRateIndex
    // with what the lists show. A caller that has just changed either member must put it into its
    // list first or lose it.
    UpdateData(TRUE);
    m_pAudioSlider->SetPos(m_nAudioRateIndex);
    // The table holds the rate of one channel: index 1 in stereo gives 48 * 2 / 8 = 12 kilobytes
    // per second.
    SetNumber(this, IDC_AUDIO_RATE_TEXT, kAudioBitRates[GetAudioBitRateIndex()] * (m_nAudioMode + 1) / 8);
}

// For Video CD, forces the fixed values and locks their controls; for other types it only unlocks
// them and leaves the values alone. It unlocks the sample rate too, so both callers disable that
// list again afterwards.
void CMpegTemplatePage::ApplyStreamTypeRules()
{
    const bool videoCd = m_nStreamType == kVideoCd;
    if (videoCd) {
        ShowDataRate(kVideoCdBitRate);
        m_nAudioMode = kStereo;
        // The list must show stereo before SetAudioBitRateIndex runs, since that reads the mode
        // back from the list. The sample rate is set after the call for the same reason.
        SendDlgItemMessage(IDC_AUDIO_MODE, CB_SETCURSEL, kStereo, 0);
        SetAudioBitRateIndex(kVideoCdAudioIndex);
        m_nSampleRateIndex = 0;
        SendDlgItemMessage(IDC_SAMPLE_RATE, CB_SETCURSEL, 0, 0);
    }
    EnableDlgItem(IDC_AUDIO_MODE, !videoCd);
    EnableDlgItem(IDC_SAMPLE_RATE, !videoCd);
    for (KLSliderCtrl* slider : {m_pVideoSlider, m_pAudioSlider})
        if (slider)
            slider->Enable(!videoCd);
}

BOOL CMpegTemplatePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    if (SendDlgItemMessage(IDC_AUDIO_MODE, CB_GETCOUNT, 0, 0) == 0)
        FillListFromTemplate(this, IDD, IDC_AUDIO_MODE);
    if (SendDlgItemMessage(IDC_SAMPLE_RATE, CB_GETCOUNT, 0, 0) == 0)
        FillListFromTemplate(this, IDD, IDC_SAMPLE_RATE);
    // The channel and sample-rate rows show the members before anything
    // reads them back.
    UpdateData(FALSE);
    QORCapManager* capture = m_pWizard ? m_pWizard->GetCapture() : nullptr;
    int standardClass = 0;
    if (capture)
        capture->GetMPEGSourceFormat(&m_nSubtype, &m_nSizeMask, &standardClass);
    // Without a capture manager the class stays 0, giving the "other" family, and the size mask
    // keeps its initial 0, so no size is offered.
    m_nFamily = standardClass == 2 ? kNtscGroup : standardClass == 3 ? kPalGroup : kOtherGroup;
    const CMpegFrameSize largest = GetLargestSize();
    m_nDefaultWidth = largest.width;
    m_nDefaultHeight = largest.height;
    // No group has this value, so the next FillRates call is certain to fill the list.
    m_nShownGroup = -1;

    if (m_bEditing) {
        if (m_pSettings)
            m_nStreamType = m_pSettings->GetStreamType();
    } else {
        // A new template starts with type 1 if the device's widest size is at most 352, otherwise
        // with type 0. An edited one keeps its stored type.
        m_nStreamType = m_nDefaultWidth <= 352 ? 1 : 0;
        if (m_pSettings) {
            m_pSettings->SetStreamType(m_nStreamType);
            m_pSettings->SetColourFormat(m_nSubtype);
        }
    }
    FillStreamTypes();
    SelectStreamType();
    FillSizes();

    // Removes sliders left from an earlier run before new ones replace the pointers. The video
    // range of 8 to 200 spans 409,600 to 10,240,000 bit/s.
    DeleteSliders();
    m_pVideoSlider = CreateWizardSlider(this, IDC_VIDEO_RATE, 8, 200, m_nVideoRatePos);
    ShowVideoRateLabel();
    m_pAudioSlider = CreateWizardSlider(this, IDC_AUDIO_RATE, 0, 9, m_nAudioRateIndex);
    SetAudioBitRateIndex(m_nAudioRateIndex);

    if (m_bEditing && m_pSettings) {
        INT width = 0;
        INT height = 0;
        m_pSettings->GetFrameSize(&width, &height);
        const int count = static_cast<int>(SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
            const auto* size = reinterpret_cast<const CMpegFrameSize*>(
                SendDlgItemMessage(IDC_FRAME_SIZE, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
            if (size && size->width == width && size->height == height)
                SendDlgItemMessage(IDC_FRAME_SIZE, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        }
        // Fills the rate list for the chosen size; only then can the stored frame rate code be
        // searched for among its rows.
        OnSizeChange();
        const int rates = static_cast<int>(SendDlgItemMessage(IDC_RATE, CB_GETCOUNT, 0, 0));
        for (int item = 0; item < rates; ++item)
            if (SendDlgItemMessage(IDC_RATE, CB_GETITEMDATA, static_cast<WPARAM>(item), 0) ==
                m_pSettings->GetFrameRateCode())
                SendDlgItemMessage(IDC_RATE, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        m_nAudioMode = m_pSettings->GetAudioMode();
        // Shows the stored channel mode before SetAudioBitRateIndex reads the list back; otherwise
        // the old row would replace it.
        UpdateData(FALSE);
        SetAudioBitRateIndex(m_pSettings->GetAudioBitRateIndex());
    } else {
        OnSizeChange();
    }
    // The template's own sample rate, in both modes.
    m_nSampleRateIndex = m_pSettings && m_pSettings->GetAudioSampleRate() == 48000 ? 1 : 0;
    UpdateData(FALSE);
    // Comes after the stored values are loaded, so that Video CD's fixed ones win: a stored 48000
    // ends as row 0, which is 44100.
    ApplyStreamTypeRules();
    EnableDlgItem(IDC_SAMPLE_RATE, FALSE);
    ShowStandardName(m_nFamily);
    return TRUE;
}

// Choosing the same type again returns early and so keeps the other settings. After a real change,
// FillSizes keeps the current size if the new type allows it, and OnSizeChange then stores
// whichever size ended up selected.
void CMpegTemplatePage::OnStreamTypeChange()
{
    const LRESULT item = SendDlgItemMessage(IDC_STREAM_TYPE, CB_GETCURSEL, 0, 0);
    if (item < 0)
        return;
    const int type = static_cast<int>(SendDlgItemMessage(IDC_STREAM_TYPE, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
    if (type == m_nStreamType)
        return;
    m_nStreamType = type;
    if (m_pSettings)
        m_pSettings->SetStreamType(type);
    FillSizes();
    OnSizeChange();
    m_nSampleRateIndex = 0;
    SendDlgItemMessage(IDC_SAMPLE_RATE, CB_SETCURSEL, 0, 0);
    ApplyStreamTypeRules();
    EnableDlgItem(IDC_SAMPLE_RATE, FALSE);
}

// The index stays the same, but the label depends on the channel count: index 1 shows 6 for mono
// and 12 for stereo.
void CMpegTemplatePage::OnChannelsChange()
{
    UpdateData(TRUE);
    SetAudioBitRateIndex(m_nAudioRateIndex);
}

// Both sliders report here, so each position is compared with the stored one instead of using the
// message's arguments. Only the slider that moved is acted on.
void CMpegTemplatePage::OnHScroll(UINT, UINT, CScrollBar*)
{
    if (m_pVideoSlider && m_pVideoSlider->GetPos() != m_nVideoRatePos) {
        m_nVideoRatePos = m_pVideoSlider->GetPos();
        ShowVideoRateLabel();
    }
    if (m_pAudioSlider && m_pAudioSlider->GetPos() != m_nAudioRateIndex)
        SetAudioBitRateIndex(m_pAudioSlider->GetPos());
}

BOOL CMpegTemplatePage::OnWizardFinish()
{
    if (!UpdateData(TRUE))
        return FALSE;
    const CMpegFrameSize* size = SelectedSize();
    const LRESULT rateItem = SendDlgItemMessage(IDC_RATE, CB_GETCURSEL, 0, 0);
    // Nothing is written without both a size and a rate.
    if (!size || rateItem < 0) {
        // Puts the focus on the list that lacks a choice, the size first if both do; returning
        // FALSE keeps the wizard open.
        if (CWnd* list = GetDlgItem(size ? IDC_RATE : IDC_FRAME_SIZE))
            list->SetFocus();
        return FALSE;
    }
    if (m_pSettings) {
        m_pSettings->SetStreamType(m_nStreamType);
        m_pSettings->SetFrameSize(size->width, size->height);
        // Video CD's rate is written as the exact constant, because the slider can only hold
        // multiples of kMpegBitsPerPosition.
        m_pSettings->SetBitRate(m_nStreamType == kVideoCd ? kVideoCdBitRate : GetDataRate());
        const MpegStandardWords words = MpegWordsFor(m_nFamily, m_nStreamType);
        m_pSettings->SetWord9(words.word9);
        m_pSettings->SetWord8(words.word8);
        m_pSettings->SetAudioMode(m_nAudioMode);
        m_pSettings->SetAudioSampleRate(m_nSampleRateIndex == 1 ? 48000 : 44100);
        m_pSettings->SetFrameRateCode(
            static_cast<INT>(SendDlgItemMessage(IDC_RATE, CB_GETITEMDATA, static_cast<WPARAM>(rateItem), 0)));
        m_pSettings->SetAudioBitRateIndex(GetAudioBitRateIndex());
    }
    return KLPropertyPage::OnWizardFinish();
}
