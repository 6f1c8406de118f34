/*
 * Turns a PCM format into list rows and back, and runs the dialog that edits it. OnInitDialog
 * borrows the store's current entry and settings or makes new ones, then shows them. Nothing is
 * written to them until OnOK, which reads the controls and passes both to the store. m_bOwned
 * records whether the destructor must delete the pair.
 */
#include "Win32/CapLib/Core/AudioTemplateDlg.h"

#include <algorithm>

#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/Toolkit/DialogListRows.h"

namespace {

constexpr UINT kEditCaption = 35052;
constexpr UINT kNewCaption = 35053;
constexpr int kNameLimit = 58;
constexpr int kDescriptionLimit = 514;
constexpr int kRateRows = 5;

} // namespace

AudioTemplateRows AudioRowsOf(const WAVEFORMATEX& wave)
{
    const int rate = static_cast<int>(wave.nSamplesPerSec);
    AudioTemplateRows rows{};
    // The list is not in numeric order, so the two rate families are mapped apart: 11025, 22050
    // and 44100 divide by 22050 to rows 0, 1 and 2, while 32000 and 48000 give 3 and 4.
    rows.rate = rate % 16000 != 0 ? rate / 22050 : rate / 16000 + 1;
    rows.bits = wave.wBitsPerSample / 8 - 1;
    rows.channels = wave.nChannels - 1;
    // Formats outside the lists land on the nearest end: 96000 Hz gives row 7 and becomes 4, and
    // 24 bits gives row 2 and becomes 1.
    rows.rate = std::clamp(rows.rate, 0, kRateRows - 1);
    rows.bits = std::clamp(rows.bits, 0, 1);
    rows.channels = std::clamp(rows.channels, 0, 1);
    return rows;
}

WAVEFORMATEX WaveFormatOf(const AudioTemplateRows& rows)
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    // Rows 0 to 2 double 11025 by shifting; rows 3 and 4 give 32000 and 48000. The row must not be
    // negative, as it is a shift count.
    wave.nSamplesPerSec = rows.rate <= 2 ? 11025u << rows.rate : static_cast<DWORD>(rows.rate * 16000 - 16000);
    wave.wBitsPerSample = static_cast<WORD>(rows.bits * 8 + 8);
    wave.nChannels = static_cast<WORD>(rows.channels + 1);
    // Block size comes first because the byte rate uses it: 16-bit stereo gives 4 bytes, and at
    // 44100 Hz 176400 bytes a second.
    wave.nBlockAlign = static_cast<WORD>(wave.wBitsPerSample * wave.nChannels / 8);
    wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
    wave.cbSize = 0;
    return wave;
}

CAudioTemplateDlg::CAudioTemplateDlg(CWnd* parent) : KLDialog(IDD, parent) {}

CAudioTemplateDlg::~CAudioTemplateDlg()
{
    // In mode 1 the pair belongs to the store and must not be deleted here.
    if (m_bOwned) {
        delete m_pEntry;
        delete m_pSettings;
    }
}

BOOL CAudioTemplateDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    for (int id : {IDC_RATE, IDC_BITS, IDC_CHANNELS})
        FillListFromTemplate(this, IDD, id);
    CString caption;
    if (m_nMode == 1 && m_pStore) {
        caption.LoadString(kEditCaption);
        m_pEntry = m_pStore->m_pCurAudio;
        m_pSettings = m_pStore->m_pAudioSettings;
    }
    // Also reached in mode 1 when the store lacks either object. Resetting the mode makes OnOK
    // hand the pair over as a new template.
    if (!m_pEntry || !m_pSettings) {
        m_nMode = 0;
        caption.LoadString(kNewCaption);
        m_pEntry = new CCapTemplateEntry;
        m_pEntry->InitAudioEntry(m_pStore ? m_pStore->GetAudioDevice() : nullptr);
        m_pSettings = new CCapAudioSettings;
        m_bOwned = true;
    } else {
        char description[CCapTemplateEntry::kDescriptionLength + 1];
        NarrowTemplateText(m_pEntry->m_szDescription, description, CCapTemplateEntry::kDescriptionLength);
        SetDlgItemText(IDC_DESCRIPTION, description);
        char name[CCapTemplateEntry::kDisplayNameLength + 1];
        NarrowTemplateText(m_pEntry->m_szDisplayName, name, CCapTemplateEntry::kDisplayNameLength);
        SetDlgItemText(IDC_NAME, name);
    }
    SetWindowText(caption);
    // 44100 Hz, 16-bit stereo stands in when the settings have no wave format.
    WAVEFORMATEX shown = WaveFormatOf({2, 1, 1});
    if (const WAVEFORMATEX* wave = m_pSettings->GetWaveFormat())
        shown = *wave;
    const AudioTemplateRows rows = AudioRowsOf(shown);
    SendDlgItemMessage(IDC_RATE, CB_SETCURSEL, static_cast<WPARAM>(rows.rate), 0);
    SendDlgItemMessage(IDC_BITS, CB_SETCURSEL, static_cast<WPARAM>(rows.bits), 0);
    SendDlgItemMessage(IDC_CHANNELS, CB_SETCURSEL, static_cast<WPARAM>(rows.channels), 0);
    // EM_LIMITTEXT limits what the user types, not text already set above.
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, kNameLimit, 0);
    SendDlgItemMessage(IDC_DESCRIPTION, EM_LIMITTEXT, kDescriptionLimit, 0);
    return TRUE;
}

void CAudioTemplateDlg::OnOK()
{
    CString name;
    GetDlgItemText(IDC_NAME, name);
    if (name.IsEmpty() || !m_pEntry || !m_pSettings)
        return;
    CString description;
    GetDlgItemText(IDC_DESCRIPTION, description);
    WidenTemplateText(name, m_pEntry->m_szDisplayName, CCapTemplateEntry::kDisplayNameLength);
    WidenTemplateText(description, m_pEntry->m_szDescription, CCapTemplateEntry::kDescriptionLength);
    // CB_GETCURSEL returns -1 with no selection; that becomes row 0.
    auto row = [this](int id) { return std::max(0, static_cast<int>(SendDlgItemMessage(id, CB_GETCURSEL, 0, 0))); };
    WAVEFORMATEX wave = WaveFormatOf({row(IDC_RATE), row(IDC_BITS), row(IDC_CHANNELS)});
    // A new format block of its own size, whatever the old one's was.
    AM_MEDIA_TYPE type = *m_pSettings->GetMediaType();
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = sizeof wave;
    // The block is a local, so this pointer is valid only until OnOK returns.
    type.pbFormat = reinterpret_cast<BYTE*>(&wave);
    type.pUnk = nullptr;
    m_pSettings->SetMediaType(type);
    if (m_pStore) {
        if (m_nMode == 0) {
            // Ownership is given up before the handover so that the destructor leaves the pair
            // alone. Without a store the flag stays set and the destructor frees them.
            m_bOwned = false;
            m_pStore->SetAudioTemplate(m_pEntry, m_pSettings);
        } else {
            m_pStore->AddAudioTemplate(m_pEntry, m_pSettings);
        }
    }
    EndDialog(IDOK);
}

// A newly made pair is still owned at this point, so the destructor deletes it.
void CAudioTemplateDlg::OnCancel() { EndDialog(IDCANCEL); }
