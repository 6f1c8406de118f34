/*
 * Plays the clip as a preview, turns the same player into a scene scan, and keeps the transport
 * buttons in step with both. StartScan builds and starts the scan graph, OnTimerTick moves cuts
 * one by one from the detector to the scene list through PollScene, and StopScan drains the rest
 * before the preview returns. m_bScanning and m_bManual decide which buttons work and what a stop
 * click means. The player may be missing after a failed open or a suspend, so code that can run
 * then tests m_pPlayer first.
 */
#include "Win32/Sb/Panels/SceneDetectorControlPanel.h"

#include <algorithm>
#include <cmath>

#include "Win32/Sb/Media/SceneDetectHelper.h"
#include "Win32/Sb/Panels/SceneList.h"
#include "Win32/Sb/Preview/AMPlayControl.h"

namespace {

constexpr INT kPanes[] = {0, 1};
// How much of a frame before a frame's start still counts as that frame.
constexpr double kOnFrameStart = 0.01;

} // namespace

CSceneDetectorControlPanel::CSceneDetectorControlPanel(LPCSTR clipPath, LONGLONG in, LONGLONG out, LONGLONG frame)
    : ClipPreviewPanel(clipPath, in, out, frame)
{
    SetTable(kRows.data(), static_cast<INT>(kRows.size()));
    SetPaneRect(0, 17, 57, 64, 16);
    SetPaneRect(1, 117, 57, 64, 16);
    SetPaneRect(3, 13, 30, 129, 22);
}

CSceneDetectorControlPanel::~CSceneDetectorControlPanel() = default;

const INT* CSceneDetectorControlPanel::PaneOrder(INT* count) const
{
    *count = static_cast<INT>(std::size(kPanes));
    return kPanes;
}

bool CSceneDetectorControlPanel::CreateWindow()
{
    return BuildPanel(kBackground, static_cast<INT>(kRows.size()), "CSceneDetectorControlPanel");
}

HRESULT CSceneDetectorControlPanel::OpenPreview(bool quiet)
{
    // The first argument picks the graph: false here for playback, true in BuildScanGraph for the
    // scan.
    if (FAILED(OpenPlayer(false, quiet)))
        return E_FAIL;
    SetPaneTime(1, static_cast<DWORD>(std::max(0, m_pPlayer->GetStop())));
    SetShuttleRange(m_pPlayer->GetStart(), m_pPlayer->GetStop());
    SetShuttlePosition(m_pPlayer->GetPosition());
    return S_OK;
}

bool CSceneDetectorControlPanel::OnCommand(UINT id, UINT, void*)
{
    if (CAMPlayControl* player = m_pPlayer.get()) {
        switch (id) {
        case kPlay:
            player->Play();
            break;
        case kPause:
            player->Pause();
            break;
        case kNext:
            player->SeekNext();
            break;
        case kPrevious:
            player->SeekPrevious();
            break;
        case kStop:
            if (!m_bScanning)
                player->Stop();
            break;
        default:
            break;
        }
    }
    UpdateButtonStates(id);
    // A stop during a scan goes to the owner as the detect command, so the dialog ends the scan
    // through its own toggle and its state stays right.
    PostToOwner(id == kStop && m_bScanning ? static_cast<UINT>(kDetect) : id);
    return true;
}

void CSceneDetectorControlPanel::UpdateButtonStates(UINT id)
{
    switch (id) {
    case kDetect:
    case kStop:
        // Automatic mode locks the transport and leaves stop usable only while a scan runs; manual
        // mode opens it all.
        if (!m_bManual) {
            SetButtonState(kPlay, 0);
            SetButtonState(kPause, 0);
        }
        for (INT button : {kDetect, kPlay, kPause, kPrevious, kNext})
            EnableButton(button, m_bManual);
        EnableButton(kStop, m_bManual || m_bScanning);
        EnableShuttle(m_bManual);
        break;
    case kPlay:
        SetButtonState(kPlay, 1);
        SetButtonState(kPause, 0);
        break;
    case kPause:
    case kNext:
    case kPrevious:
        SetButtonState(kPlay, 0);
        SetButtonState(kPause, 1);
        break;
    default:
        SetButtonState(kPlay, 0);
        SetButtonState(kPause, 0);
        for (INT button : {kPlay, kPause, kPrevious, kNext})
            EnableButton(button, true);
        EnableShuttle(true);
        break;
    }
}

HRESULT CSceneDetectorControlPanel::BuildScanGraph(double sensitivity)
{
    if (!m_pPlayer || FAILED(OpenPlayer(true)))
        return E_FAIL;
    SceneDetectHelper* helper = m_pPlayer->GetSceneDetectHelper();
    if (!helper)
        return E_FAIL;
    const HRESULT hr = helper->SetParameters(sensitivity, kDetectorWindow);
    if (FAILED(hr))
        StopScan();
    return hr;
}

HRESULT CSceneDetectorControlPanel::StartScan(int detection)
{
    // PollScene counts cuts from 0 in each scan; the initial -1 keeps it idle before the first
    // one.
    m_nNextCut = 0;
    HRESULT hr = BuildScanGraph(detection * 0.01);
    if (FAILED(hr))
        return hr;
    SceneDetectHelper* helper = m_pPlayer ? m_pPlayer->GetSceneDetectHelper() : nullptr;
    if (!helper)
        return E_FAIL;
    hr = helper->Start();
    if (FAILED(hr)) {
        StopScan();
        return hr;
    }
    // Set before the buttons are updated, because in automatic mode stop is enabled only while
    // this flag is true.
    m_bScanning = true;
    UpdateButtonStates(kDetect);
    return S_OK;
}

bool CSceneDetectorControlPanel::PollScene()
{
    SceneDetectHelper* helper = m_pPlayer ? m_pPlayer->GetSceneDetectHelper() : nullptr;
    // A busy list takes nothing, and m_nNextCut stays put, so the same cut is asked for again on a
    // later call.
    if (!helper || !m_pSceneList || m_pSceneList->IsBusy() || m_nNextCut < 0)
        return false;
    double seconds = 0.0;
    if (FAILED(helper->GetScene(m_nNextCut, &seconds)))
        return false;
    m_pSceneList->OnCutDetected(FrameStartOf(seconds));
    ++m_nNextCut;
    return true;
}

double CSceneDetectorControlPanel::FrameStartOf(double seconds, LONGLONG frameUnits)
{
    // Without a frame length the time comes back as it is, and a negative time becomes 0.
    if (frameUnits <= 0 || seconds <= 0.0)
        return std::max(0.0, seconds);
    // With 400000 units a frame lasts 0.04 s: 1.02 s is 25.5 frames and gives 1.00 s, while 0.9999
    // s is 24.9975 frames, reaches 25 with the tolerance and also gives 1.00 s.
    const double frame = static_cast<double>(frameUnits) / 1e7;
    // A time on a frame's start, a hair short of it by rounding, is that
    // frame's.
    return std::floor(seconds / frame + kOnFrameStart) * frame;
}

void CSceneDetectorControlPanel::StopScan()
{
    // The cuts found since the last tick would go with the detector.
    while (PollScene()) {
    }
    m_bScanning = false;
    // The plain preview graph back: rebuilt behind the source, or loaded
    // again after a scan graph that could not be built.
    if (m_pPlayer && m_pPlayer->GetSceneDetectHelper())
        m_pPlayer->RebuildGraph(FALSE);
    else if (!m_pPlayer)
        OpenPreview(true);
}

void CSceneDetectorControlPanel::OnTimerTick()
{
    if (m_bScanning)
        PollScene();
    if (!m_pPlayer)
        return;
    const INT position = m_pPlayer->GetPosition();
    SetShuttlePosition(position);
    // The position is in milliseconds; a negative one would turn into a huge DWORD, hence the
    // clamp.
    SetPaneTime(0, static_cast<DWORD>(std::max(0, position)));
    // Tested at each tick, since whether a cut may go here changes as the clip plays or is
    // scrubbed.
    if (m_bManual)
        EnableButton(kDetect, m_pSceneList && m_pSceneList->IsNewCutPosition(FrameStartOf(position / 1000.0)));
}

void CSceneDetectorControlPanel::SeekToSeconds(double seconds)
{
    SetShuttlePosition(seconds * 1000.0);
    if (m_pPlayer)
        m_pPlayer->SeekTo(static_cast<INT>(seconds * 1000.0));
}

double CSceneDetectorControlPanel::GetPositionSeconds() { return m_pPlayer ? m_pPlayer->GetPosition() * 0.001 : 0.0; }

void CSceneDetectorControlPanel::Suspend()
{
    // Resume brings back the preview and not the scan, so the flag must not outlive the player.
    m_bScanning = false;
    DeletePlayer();
}

void CSceneDetectorControlPanel::Resume()
{
    if (!m_pPlayer)
        OpenPreview();
}
