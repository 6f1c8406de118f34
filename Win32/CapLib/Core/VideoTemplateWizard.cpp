/*
 * Builds the pages of the template wizard and turns their fields into a store entry at the end. In
 * mode 0 the wizard creates its own AVI and MPEG settings, and OnFinish gives one of them to the
 * store with a new entry; in mode 1 it works on the store's live settings and changes the current
 * entry in place. The destructor therefore deletes settings in mode 0 alone, but pages in both
 * modes. OnFinish has to run before the destructor, which otherwise discards the new settings.
 */
#include "Win32/CapLib/Core/VideoTemplateWizard.h"

#include <algorithm>
#include <string>

#include "Win32/CapLib/Core/AviTemplatePage.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/MpegTemplatePage.h"
#include "Win32/CapLib/Core/TemplateNamePage.h"

namespace {

constexpr int kAviKind = 0;
constexpr int kMpegKind = 1;

CString NarrowText(const WCHAR* text, int bytes)
{
    // One byte more than the text may take, zero-filled, leaves room for the closing null.
    std::string buffer(static_cast<size_t>(bytes) + 1, '\0');
    NarrowTemplateText(text, buffer.data(), bytes + 1);
    return CString(buffer.c_str());
}

} // namespace

CVideoTemplateWizard::CVideoTemplateWizard(LPCSTR caption, CCapTemplate* store, QORCapManager* capture, int mode,
                                           CWnd* parent, UINT firstPage)
    : KLPropertySheet(caption, parent, firstPage), m_pStore(store), m_pCapture(capture), m_nMode(mode)
{
    m_psh.dwFlags |= PSH_WIZARD | PSH_NOAPPLYNOW;
    m_pNamePage = new CTemplateNamePage(this);
    CCapTemplateEntry* entry = store ? store->GetCurrentVideo() : nullptr;
    CCapVideoSettings* current = store ? store->GetVideoSettings() : nullptr;
    // Editing needs a current entry and its settings; lacking either, the wizard makes a new
    // template. Past the mode 0 branch both pointers are therefore set.
    if (m_nMode == 1 && (!entry || !current))
        m_nMode = 0;
    if (m_nMode == 0) {
        m_pAviSettings = new CCapAviSettings;
        m_pAviPage = new CAviTemplatePage(this, capture, store, 0);
        m_pMpegSettings = new CCapMpegSettings;
        MakeMpegPage(m_pMpegSettings, 0);
        m_pNamePage->m_nKind = kAviKind;
        m_pNamePage->SetKindChoice(store && store->MpegTemplatesAllowed());
        // Both kinds are prepared, but only the AVI page joins the sheet; the name page's
        // OnKindChange swaps in the MPEG page when it is chosen.
        AddPage(m_pNamePage);
        AddPage(m_pAviPage);
        return;
    }
    m_pNamePage->SetEditing(1);
    m_pNamePage->m_strDescription = NarrowText(entry->m_szDescription, CCapTemplateEntry::kDescriptionLength);
    m_pNamePage->m_strName = NarrowText(entry->m_szDisplayName, CCapTemplateEntry::kDisplayNameLength);
    AddPage(m_pNamePage);
    if (current->IsAviKind()) {
        // This points to the store's object, not to a copy, so the wizard must not delete it.
        m_pAviSettings = static_cast<CCapAviSettings*>(current);
        m_pAviPage = new CAviTemplatePage(this, capture, store, 1);
        m_pNamePage->m_nKind = kAviKind;
        AddPage(m_pAviPage);
    } else {
        m_pMpegSettings = static_cast<CCapMpegSettings*>(current);
        MakeMpegPage(m_pMpegSettings, 1);
        m_pNamePage->m_nKind = kMpegKind;
        AddPage(m_pMpegPage);
    }
}

CVideoTemplateWizard::~CVideoTemplateWizard()
{
    delete m_pNamePage;
    delete m_pAviPage;
    delete m_pMpegPage;
    if (m_nMode == 0) {
        delete m_pAviSettings;
        delete m_pMpegSettings;
    }
}

void CVideoTemplateWizard::MakeMpegPage(CCapMpegSettings* settings, int editing)
{
    m_pMpegPage = new CMpegTemplatePage(this, settings, editing);
    m_pMpegPage->m_nStreamType = settings->GetStreamType();
    // Positions stop at 200, however high the bit rate.
    m_pMpegPage->m_nVideoRatePos = std::min(settings->GetBitRate() / kMpegBitsPerPosition, 200);
    // Codes count from 1 and the index from 0: code 4 gives index 3.
    m_pMpegPage->m_nFrameRateIndex = settings->GetFrameRateCode() - 1;
    m_pMpegPage->m_bWord9 = settings->GetWord9() != 2;
    m_pMpegPage->m_nAudioMode = settings->GetAudioMode();
    // 44100 gives index 0; every other rate, such as 48000, gives 1.
    m_pMpegPage->m_nSampleRateIndex = settings->GetAudioSampleRate() == 44100 ? 0 : 1;
    m_pMpegPage->m_nAudioRateIndex = settings->GetAudioBitRateIndex();
}

BOOL CVideoTemplateWizard::OnFinish()
{
    if (!m_pStore)
        return TRUE;
    WCHAR name[CCapTemplateEntry::kDisplayNameLength];
    WCHAR description[CCapTemplateEntry::kDescriptionLength];
    WidenTemplateText(m_pNamePage->m_strName, name, CCapTemplateEntry::kDisplayNameLength);
    WidenTemplateText(m_pNamePage->m_strDescription, description, CCapTemplateEntry::kDescriptionLength);
    if (m_nMode == 0) {
        auto* entry = new CCapTemplateEntry;
        entry->InitVideoEntry(m_pStore->GetVideoDevice(), m_pStore->GetVideoStandard());
        entry->SetDisplayName(name);
        entry->SetDescription(description);
        if (m_pNamePage->m_nKind == kMpegKind) {
            entry->m_nType = CCapTemplateEntry::kMpegType;
            CCapMpegSettings* settings = m_pMpegSettings;
            // The pointer is cleared before the handover; otherwise the destructor would delete
            // settings the store has taken. The AVI settings, left unused, are still deleted
            // there.
            m_pMpegSettings = nullptr;
            m_pStore->SetVideoTemplate(entry, settings);
        } else {
            CCapAviSettings* settings = m_pAviSettings;
            m_pAviSettings = nullptr;
            m_pStore->SetVideoTemplate(entry, settings);
        }
        return TRUE;
    }
    CCapTemplateEntry* entry = m_pStore->GetCurrentVideo();
    if (!entry)
        return TRUE;
    entry->SetDisplayName(name);
    entry->SetDescription(description);
    // In mode 1 the constructor assigned just one of the two pointers, so a set AVI pointer tells
    // the kind.
    if (m_pAviSettings)
        m_pStore->AddVideoTemplate(entry, m_pAviSettings);
    else
        m_pStore->AddVideoTemplate(entry, m_pMpegSettings);
    return TRUE;
}
