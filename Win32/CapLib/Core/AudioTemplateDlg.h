#pragma once
// CAudioTemplateDlg: makes a new audio template (mode 0) or edits the
// store's current one (mode 1) (template 355): name, description, and the
// PCM format as sample rate, bits per sample and channels. OK with an
// empty name does nothing; otherwise the template goes to the store (a new
// one handed over, an edited one stored under its entry name) and the
// dialog ends with IDOK. The caller sets the mode and the store before
// DoModal. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Platform/Mm/MmTypes.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CCapAudioSettings;
class CCapTemplate;
class CCapTemplateEntry;

// The rows of the format lists: sample rate (11025, 22050, 44100, 32000,
// 48000 Hz), bits (8, 16), channels (1, 2).
struct AudioTemplateRows {
    int rate;
    int bits;
    int channels;
};
// The rows that show `wave` (each kept within its list).
AudioTemplateRows AudioRowsOf(const WAVEFORMATEX& wave);
// The PCM format of the rows.
WAVEFORMATEX WaveFormatOf(const AudioTemplateRows& rows);

class CAudioTemplateDlg : public KLDialog {
public:
    static constexpr UINT IDD = 355;
    static constexpr int IDC_NAME = 1059;
    static constexpr int IDC_DESCRIPTION = 1060;
    static constexpr int IDC_RATE = 1033;
    static constexpr int IDC_BITS = 1061;
    static constexpr int IDC_CHANNELS = 1034;

    explicit CAudioTemplateDlg(CWnd* parent);
    ~CAudioTemplateDlg() override;

    BOOL OnInitDialog() override;

    CCapTemplate* m_pStore = nullptr;
    int m_nMode = 0;
    CCapTemplateEntry* m_pEntry = nullptr;
    CCapAudioSettings* m_pSettings = nullptr;

protected:
    void OnOK() override;
    void OnCancel() override;

private:
    // Mode 0 owns what it made until the store takes it.
    bool m_bOwned = false;
};
