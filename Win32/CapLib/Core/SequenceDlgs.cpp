/*
 * Asks how a sequence of frames is to be taken and drives the taking through the capture manager.
 * The settings dialog loads its choice from the registry in the constructor and writes it back on
 * OK. In both frame dialogs OnInitDialog registers the window for writer events, and then the
 * timer or the button leads to TakeFrame, which checks the disk, triggers a frame and counts it.
 * EndWithResult and OnWriterEvent both stop the taking before they close the dialog.
 */
#include "Win32/CapLib/Core/SequenceDlgs.h"

#include <algorithm>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CaptureDiskSpace.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace {

// An interval of seconds within the bounds a timer can count.
UINT BoundedInterval(DWORD seconds)
{
    // 0 becomes 1, and the top is 2147483 (0x7FFFFFFF / 1000), whose 2147483000 milliseconds still
    // fit a timer period. The timed dialog raises negative seconds to 0 before the cast to DWORD,
    // so -5 gives 1 and not the maximum.
    return std::clamp<UINT>(static_cast<UINT>(seconds), CQORSequenceSettingsDlg::kMinInterval,
                            CQORSequenceSettingsDlg::kMaxInterval);
}

} // namespace

// --- settings ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQORSequenceSettingsDlg, KLDialog)
    ON_COMMAND(CQORSequenceSettingsDlg::IDC_TIMED, OnTimed)
    ON_COMMAND(CQORSequenceSettingsDlg::IDC_MANUAL, OnManual)
END_MESSAGE_MAP()

CQORSequenceSettingsDlg::CQORSequenceSettingsDlg(const char* captureKey, QORCapManager* manager, CWnd* parent)
    : KLDialog(kTemplate, parent), m_pManager(manager), m_strKey(CString(captureKey ? captureKey : "") + "Sequence")
{
    HKEY key = nullptr;
    // Without a stored key the member defaults stand: manual, one second.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, m_strKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExA(key, "SeqType", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        size == sizeof(value))
        m_nSequenceType = static_cast<int>(value);
    // Any stored number but 0 and 1 means manual, so DDX_Radio gets an index that has a button.
    if (m_nSequenceType < 0 || m_nSequenceType > 1)
        m_nSequenceType = 1;
    // The query above overwrote size with the stored value's byte count, so it is set again before
    // it serves as the buffer size.
    size = sizeof(value);
    if (RegQueryValueExA(key, "SeqTime", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        size == sizeof(value))
        m_nInterval = BoundedInterval(value);
    RegCloseKey(key);
}

BOOL CQORSequenceSettingsDlg::OnInitDialog()
{
    CWaitCursor wait;
    KLDialog::OnInitDialog();
    SetDlgItemIntSkinned(IDC_INTERVAL, m_nInterval, TRUE);
    // The field's enabled state is more than looks: DoDataExchange reads it to decide whether the
    // interval is parsed and checked.
    if (m_nSequenceType == 1)
        ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDC_INTERVAL), FALSE);
    return TRUE;
}

void CQORSequenceSettingsDlg::OnTimed() { ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDC_INTERVAL), TRUE); }

void CQORSequenceSettingsDlg::OnManual() { ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDC_INTERVAL), FALSE); }

void CQORSequenceSettingsDlg::DoDataExchange(CDataExchange* pDX)
{
    KLDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_TIMED, m_nSequenceType);
    HWND edit = ::GetDlgItem(GetSafeHwnd(), IDC_INTERVAL);
    if (!edit)
        return;
    // In manual mode the field is disabled and its text ignored, so a leftover such as 0 can't
    // block OK; m_nInterval keeps its value, or becomes 1 if the field is blank.
    if (::IsWindowEnabled(edit)) {
        DDX_Text(pDX, IDC_INTERVAL, m_nInterval);
        // No frames as fast as timers run: a timed sequence waits at least
        // a second between frames.
        DDV_MinMaxUInt(pDX, m_nInterval, kMinInterval, kMaxInterval);
    } else if (pDX->m_bSaveAndValidate && ::GetWindowTextLengthA(edit) == 0) {
        m_nInterval = 1;
    }
}

void CQORSequenceSettingsDlg::OnOK()
{
    // An interval out of range makes UpdateData return FALSE, and the dialog stays open with
    // nothing saved.
    if (!UpdateData(TRUE))
        return;
    Save();
    EndDialog(IDOK);
}

HRESULT CQORSequenceSettingsDlg::Save()
{
    if (m_strKey.IsEmpty())
        return E_FAIL;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_strKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return E_FAIL;
    const DWORD type = static_cast<DWORD>(m_nSequenceType);
    const DWORD interval = m_nInterval;
    RegSetValueExA(key, "SeqType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof(type));
    const LONG last = RegSetValueExA(key, "SeqTime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&interval),
                                     sizeof(interval));
    RegCloseKey(key);
    return last == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// --- the frame dialogs ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQORSequenceFrameDlg, KLDialog)
    ON_MESSAGE(kGraphEventMessage, OnWriterEvent)
END_MESSAGE_MAP()

CQORSequenceFrameDlg::CQORSequenceFrameDlg(UINT templateId, QORCapManager* manager, CWnd* parent)
    : KLDialog(templateId, parent), m_pManager(manager)
{
}

void CQORSequenceFrameDlg::LoadLowDiskLevel() { m_nLowDiskLevel = ReadLowDiskLevel(); }

HRESULT CQORSequenceFrameDlg::CheckDiskSpace()
{
    // 1 is a success code, so the FAILED test in TakeFrame lets the count go on.
    if (!m_pManager)
        return 1;
    // The warning is made as the capture dialog makes it, but not shown.
    CString warning;
    return CheckCaptureDiskSpace(m_pManager->GetSettings().m_strPath, m_nLowDiskLevel, &warning);
}

// Three frames taken give IDOK even when Cancel was pressed; none give IDCANCEL even on OK.
void CQORSequenceFrameDlg::EndWithResult()
{
    StopTaking();
    EndDialog(m_nFramesTaken > 0 ? IDOK : IDCANCEL);
}

void CQORSequenceFrameDlg::TakeFrame()
{
    if (FAILED(CheckDiskSpace())) {
        EndWithResult();
        return;
    }
    if (m_pManager)
        m_pManager->TriggerSequenceFrame();
    // Counts the triggers sent; nothing here waits for the writer to confirm a frame.
    ++m_nFramesTaken;
    SetDlgItemInt(IDC_FRAME_COUNT, static_cast<UINT>(m_nFramesTaken), FALSE);
}

void CQORSequenceFrameDlg::OnOK() { EndWithResult(); }

void CQORSequenceFrameDlg::OnCancel() { EndWithResult(); }

LRESULT CQORSequenceFrameDlg::OnWriterEvent(WPARAM, LPARAM lParam)
{
    // A writer failure gives IDCANCEL even after frames were taken, unlike EndWithResult.
    if (m_pManager && FAILED(m_pManager->HandleGraphEvent(lParam))) {
        StopTaking();
        EndDialog(IDCANCEL);
    }
    return 0;
}

BEGIN_MESSAGE_MAP(CQORSeqTimedDlg, CQORSequenceFrameDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CQORSeqTimedDlg::CQORSeqTimedDlg(int intervalSeconds, QORCapManager* manager, CWnd* parent)
    : CQORSequenceFrameDlg(kTemplate, manager, parent),
      m_nInterval(static_cast<int>(BoundedInterval(static_cast<DWORD>(std::max(intervalSeconds, 0)))))
{
}

BOOL CQORSeqTimedDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    LoadLowDiskLevel();
    SetDlgItemIntSkinned(IDC_INTERVAL_SHOWN, static_cast<UINT>(m_nInterval), TRUE);
    m_nFramesTaken = 0;
    // The window is registered before the timer starts, so the first frame's events have a
    // receiver. An interval of 5 gives 5000 milliseconds, and the first frame comes after one full
    // interval.
    if (m_pManager) {
        m_pManager->SetSequenceNotifyWindow(GetSafeHwnd(), kGraphEventMessage);
        SetTimer(kFrameTimer, static_cast<UINT>(m_nInterval) * 1000, nullptr);
    }
    return TRUE;
}

void CQORSeqTimedDlg::OnTimer(UINT_PTR id)
{
    if (id == kFrameTimer) {
        TakeFrame();
        return;
    }
    KLDialog::OnTimer(id);
}

void CQORSeqTimedDlg::StopTaking() { KillTimer(kFrameTimer); }

BEGIN_MESSAGE_MAP(CQORSeqManualDlg, CQORSequenceFrameDlg)
    ON_COMMAND(CQORSeqManualDlg::IDC_TAKE_FRAME, OnTakeFrame)
END_MESSAGE_MAP()

CQORSeqManualDlg::CQORSeqManualDlg(QORCapManager* manager, CWnd* parent)
    : CQORSequenceFrameDlg(kTemplate, manager, parent)
{
}

BOOL CQORSeqManualDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    LoadLowDiskLevel();
    SetDlgItemInt(IDC_FRAME_COUNT, 0, FALSE);
    if (m_pManager)
        m_pManager->SetSequenceNotifyWindow(GetSafeHwnd(), kGraphEventMessage);
    return TRUE;
}

void CQORSeqManualDlg::OnTakeFrame() { TakeFrame(); }
