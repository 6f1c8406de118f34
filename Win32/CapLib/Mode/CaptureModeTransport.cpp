// The capture dialog's DV and CD transport: the DV panel of the device's
// driver stack in the preview area, attached to the capture filter while
// the filter is in the graph, the panel's notices and the manager's around
// the filter (DVPanelMessages.h),
// device arrival and removal, and the CD panel while sound is captured.

#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Mode/CaptureModeDlg.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/DVTransportPanel.h"
#include "Win32/Utils/ModalPump.h"

namespace {

constexpr UINT kStatusNoPapi = 5027;
// The preview area's transport panels.
constexpr int kPlainPanel = 0;
constexpr int kCDPanel = 1;
constexpr int kPapiDVPanel = 3;
constexpr int kDVcamDVPanel = 4;
constexpr int kMSDVDVPanel = 5;

using PapiSupportProc = int (*)(BYTE*);

// The 1394 bus library answers that it is there and handles the stack.
bool PapiSupported()
{
    HMODULE papi = LoadLibraryA("Wnpapi32.dll");
    if (!papi)
        return false;
    bool supported = false;
    if (auto query = reinterpret_cast<PapiSupportProc>(GetProcAddress(papi, "GetPAPISupportInfo"))) {
        BYTE flag = 0;
        supported = query(&flag) == 1 && flag != 0;
    }
    FreeLibrary(papi);
    return supported;
}

// The notices of the DV panels take the dialog's lock as they come in.
class NoticeLock {
public:
    explicit NoticeLock(CRITICAL_SECTION* lock)
    {
        EnterCriticalSection(lock);
        LeaveCriticalSection(lock);
    }
};

} // namespace

QKLCtrlPanel* CQORCaptureModeDlg::TransportPanel() const
{
    return m_pPreview ? m_pPreview->GetTransportPanel() : nullptr;
}

DVTransportPanel* CQORCaptureModeDlg::DVPanel() const
{
    return m_nTransportPanel == kDVTransport ? dynamic_cast<DVTransportPanel*>(TransportPanel()) : nullptr;
}

QKLCDCtrlPanel* CQORCaptureModeDlg::CDPanel() const
{
    return m_nTransportPanel == kCDTransport ? dynamic_cast<QKLCDCtrlPanel*>(TransportPanel()) : nullptr;
}

void CQORCaptureModeDlg::LockDVPanelForCapture(bool capturing)
{
    if (m_nTransportPanel != kDVTransport)
        return;
    if (QKLCtrlPanel* panel = TransportPanel()) {
        panel->EnableButtons(capturing ? 0 : 0xFFFF, -1);
        panel->EnableShuttle(!capturing);
    }
    DVTransportPanel* dv = DVPanel();
    if (!dv)
        return;
    if (m_nDVPanelKind == kMSDVPanel)
        dv->SetCaptureRunning(capturing);
    else if (!capturing && m_nDVPanelKind == kDVcamPanel)
        dv->CaptureStopped();
}

void CQORCaptureModeDlg::SetTransportPanel(int kind)
{
    CWaitCursor wait;
    SetStatus(" ");
    if (kind == kDVTransport)
        EnterDVMode();
    else if (kind == kCDTransport)
        ShowCDPanel();
    else
        CleanupDeviceControl();
}

void CQORCaptureModeDlg::EnterDVMode()
{
    TRACE("DV: Enter Mode\n");
    if (!m_pPreview || !m_pCapture)
        return;
    const int deviceKind = m_pCapture->GetDeviceKind();
    if (deviceKind == CaptureDevice::kDVcam) {
        if (!m_pPreview->SelectControlPanel(kDVcamDVPanel, this))
            return;
        m_nTransportPanel = kDVTransport;
        m_nDVPanelKind = kDVcamPanel;
        com::ComPtr<IKsPropertySet> properties;
        if (SUCCEEDED(m_pCapture->QueryVideoDeviceInterface(IID_IKsPropertySet, properties.ReceiveVoid()))) {
            if (DVTransportPanel* panel = DVPanel())
                panel->AttachByPropertySet(properties.Get(), FALSE);
            m_bDVPanelAttached = true;
        }
        return;
    }
    if (deviceKind == CaptureDevice::kMicrosoftDv) {
        if (!m_pPreview->SelectControlPanel(kMSDVDVPanel, this))
            return;
        m_nTransportPanel = kDVTransport;
        m_nDVPanelKind = kMSDVPanel;
        com::ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(m_pCapture->GetVideoCaptureFilter(filter.Receive()))) {
            if (DVTransportPanel* panel = DVPanel())
                panel->AttachByFilter(filter.Get(), FALSE);
            m_bDVPanelAttached = true;
        }
        return;
    }
    if (!PapiSupported()) {
        SetStatus(Text(kStatusNoPapi));
        return;
    }
    TRACE("DV: Enter Mode -- Create Control Panel\n");
    if (!m_pPreview->SelectControlPanel(kPapiDVPanel, this)) {
        m_nDVPanelKind = kNoDVPanel;
        m_bCaptureAllowed = true;
        return;
    }
    m_nTransportPanel = kDVTransport;
    m_nDVPanelKind = kPapiPanel;
}

void CQORCaptureModeDlg::CleanupDeviceControl()
{
    TRACE("Cleanup device control\n");
    if (m_pPreview && m_pPreview->GetSafeHwnd()) {
        m_pPreview->SelectControlPanel(kPlainPanel, nullptr);
        if (QKLCtrlPanel* panel = TransportPanel()) {
            panel->EnableButtons(0, -1);
            panel->EnableShuttle(false);
        }
    }
    m_nTransportPanel = kNoTransport;
    m_bDVPanelAttached = false;
}

void CQORCaptureModeDlg::ShowCDPanel()
{
    m_bDVPanelAttached = false;
    if (m_pPreview && m_pPreview->SelectControlPanel(kCDPanel, this))
        m_nTransportPanel = kCDTransport;
}

LRESULT CQORCaptureModeDlg::DVNPlay(WPARAM, LPARAM)
{
    NoticeLock lock(&m_lock);
    TRACE("DVN: Play\n");
    if (!m_pCapture)
        return 0;
    CaptureGraphMode mode = CaptureGraphMode::Empty;
    m_pCapture->GetMode(&mode);
    if (mode == CaptureGraphMode::Capture)
        return 0;
    if (mode != CaptureGraphMode::Preview) {
        TRACE("DVN: Play -- mode %d\n", static_cast<int>(mode));
        m_pCapture->RebuildPreview();
        UpdateCaptureButtons();
    }
    TRACE("CQORCaptureModeDlg::DVNPlay -- sp\n");
    m_pCapture->StartPreview();
    TRACE("DVN: Play -- END\n");
    return 0;
}

void CQORCaptureModeDlg::DeckStopped()
{
    if (m_bCapturing)
        StopCapture(kStopNormal);
    else
        m_pCapture->StopPreview();
    m_bCaptureAllowed = false;
}

LRESULT CQORCaptureModeDlg::DVNStop(WPARAM, LPARAM)
{
    NoticeLock lock(&m_lock);
    TRACE("DVN: Stop\n");
    if (!m_pCapture)
        return 0;
    DeckStopped();
    for (int id : {IDC_SEQUENCE, IDC_STILL, IDC_CAPTURE_BOTH})
        EnableItem(id, FALSE);
    TRACE("DVN: Stop -- END\n");
    return 0;
}

LRESULT CQORCaptureModeDlg::DVNKill(WPARAM, LPARAM)
{
    NoticeLock lock(&m_lock);
    TRACE("DVN: Kill\n");
    if (!m_pCapture)
        return 0;
    DeckStopped();
    m_pCapture->RemovePreviewFilters(false);
    UpdateCaptureButtons();
    TRACE("DVN: Kill -- END\n");
    return 0;
}

LRESULT CQORCaptureModeDlg::DVNRestore(WPARAM, LPARAM)
{
    NoticeLock lock(&m_lock);
    TRACE("DVN: Restore\n");
    if (!m_pCapture)
        return 0;
    CaptureGraphMode mode = CaptureGraphMode::Empty;
    m_pCapture->GetMode(&mode);
    if (mode != CaptureGraphMode::Capture) {
        m_pCapture->RebuildPreview();
        UpdateCaptureButtons();
        TRACE("DVN: Restore -- END\n");
    }
    return 0;
}

LRESULT CQORCaptureModeDlg::OnDVDeviceControl(WPARAM, LPARAM)
{
    TRACE("OnDVDeviceControl\n");
    if (m_nTransportPanel == kDVTransport) {
        DVNPlay(0, 0);
    } else {
        SetTransportPanel(kDVTransport);
        // A device no panel takes: later selections ask no more.
        if (m_nTransportPanel != kDVTransport && m_pCapture)
            m_pCapture->SetDeviceWindow(nullptr);
    }
    TRACE("OnDVDeviceControl End\n");
    return m_nTransportPanel == kDVTransport ? 1 : 0;
}

LRESULT CQORCaptureModeDlg::OnDVDriverEvent(WPARAM, LPARAM)
{
    if (m_pPreview && m_pPreview->GetSafeHwnd()) {
        m_pPreview->Invalidate();
        m_pPreview->UpdateWindow();
        m_pPreview->RedrawModePanel();
    }
    if (m_nTransportPanel == kDVTransport && m_pCapture &&
        (m_nDVPanelKind == kDVcamPanel || m_nDVPanelKind == kMSDVPanel)) {
        // Both panels let go of the filter before it leaves the graph, so
        // that neither polls a filter that has gone.
        if (DVTransportPanel* panel = DVPanel())
            panel->DetachDevice(m_nDVPanelKind == kMSDVPanel);
        m_bDVPanelAttached = false;
        m_pCapture->RemovePreviewFilters(false);
        if (FAILED(m_pCapture->ReloadVideoDevice())) {
            for (int id : {IDC_SEQUENCE, IDC_STILL, IDC_CAPTURE, IDC_CAPTURE_BOTH, IDC_DETECT_SCENES,
                           IDC_CAPTURE_VIDEO, IDC_CAPTURE_AUDIO})
                EnableItem(id, FALSE);
        } else {
            AttachDVPanel();
        }
    }
    if (m_bCapturing)
        StopCapture(kStopFailed);
    return 1;
}

LRESULT CQORCaptureModeDlg::DetachDVPanel(WPARAM, LPARAM)
{
    if (!m_bDVPanelAttached || m_nTransportPanel != kDVTransport)
        return 0;
    if (DVTransportPanel* panel = DVPanel())
        if (m_nDVPanelKind == kDVcamPanel || m_nDVPanelKind == kMSDVPanel)
            panel->DetachDevice(TRUE);
    m_bDVPanelAttached = false;
    return 0;
}

LRESULT CQORCaptureModeDlg::AttachDVPanel(WPARAM, LPARAM)
{
    if (m_bDVPanelAttached || m_nTransportPanel != kDVTransport || !m_pCapture)
        return 0;
    DVTransportPanel* panel = DVPanel();
    if (m_nDVPanelKind == kDVcamPanel) {
        com::ComPtr<IKsPropertySet> properties;
        if (SUCCEEDED(m_pCapture->QueryVideoDeviceInterface(IID_IKsPropertySet, properties.ReceiveVoid())) &&
            panel && SUCCEEDED(panel->AttachByPropertySet(properties.Get(), FALSE)))
            m_bDVPanelAttached = true;
    } else if (m_nDVPanelKind == kMSDVPanel) {
        com::ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(m_pCapture->GetVideoCaptureFilter(filter.Receive())) && panel &&
            panel->AttachByFilter(filter.Get(), FALSE))
            m_bDVPanelAttached = true;
    }
    return 0;
}

LRESULT CQORCaptureModeDlg::OnDVCaptureEnable(WPARAM wParam, LPARAM)
{
    const bool enable = wParam != 0;
    m_bCaptureAllowed = enable;
    if (m_nTransportPanel == kDVTransport) {
        EnableItem(IDC_SEQUENCE, enable && !m_bCapturing);
        EnableItem(IDC_STILL, enable && !m_bCapturing);
        EnableItem(IDC_CAPTURE, enable);
        EnableItem(IDC_CAPTURE_BOTH, enable);
    }
    return 1;
}

void CQORCaptureModeDlg::ChooseDevicesAgain()
{
    CWaitCursor wait;
    m_pCapture->SelectDevice();
    PumpModalMessages(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr, TRUE);
    UpdateVideoControls();
    UpdateAudioControls();
    UpdateCaptureButtons();
    if (m_nTransportPanel != kDVTransport)
        m_pCapture->StartPreview();
    UpdateAdjustButton();
}

BOOL CQORCaptureModeDlg::OnDeviceChange(UINT event, DWORD_PTR data)
{
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    const bool deviceNode = header && header->dbch_devicetype == DBT_DEVTYP_DEVNODE;
    if (event == DBT_DEVNODES_CHANGED || (event == DBT_DEVICEARRIVAL && deviceNode)) {
        CaptureGraphMode mode = CaptureGraphMode::Preview;
        if (m_pCapture && SUCCEEDED(m_pCapture->GetMode(&mode)) && mode == CaptureGraphMode::Empty &&
            SUCCEEDED(m_pCapture->ReloadVideoDevice()) && m_nTransportPanel == kDVTransport)
            AttachDVPanel();
        else if (!m_bCapturing && PreviewFailed())
            ChooseDevicesAgain();
    } else if (event == DBT_DEVICEREMOVECOMPLETE && deviceNode && m_nDVPanelKind == kMSDVPanel) {
        if (DVTransportPanel* panel = DVPanel())
            panel->DeviceRemoved();
    }
    return TRUE;
}
