/*
 * Builds three gallery pages out of real control panels filled with fixed texts, positions and
 * selections. Each public function passes ShowHost a size and a maker; ShowHost creates a
 * PanelHost window, lets the maker create its panels as children of it, then pumps messages until
 * that window is gone. The makers hand their panels to the host, which owns them and frees them
 * when it closes. A maker that returns false ends the page before the pump starts.
 */
#include "Win32/Toolkit/Gallery/PanelPages.h"

#include <memory>
#include <vector>

#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/Gallery/PageRunner.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/QKLToolBar.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Toolkit/TrimmerPanel.h"

namespace toolkit_gallery {

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 740;
constexpr LONG kColumnWidth = 68;
constexpr LONG kTopBarHeight = 56;
constexpr LONG kStatusBarHeight = 24;
// This and the tool strip are left, top, right, bottom, and both are centred across the page: 330
// + 670 and 249 + 751 each make kWidth.
constexpr RECT kTransport{330, 430, 670, 542};
constexpr RECT kToolStrip{249, 580, 751, 610};
constexpr int kTrimmerWidth = 320;
constexpr int kTrimmerHeight = 92;
// The mode whose button shows pressed, as when its tool is open.
constexpr INT kTextMode = 53324;

// A borderless window on the skin's dialog colour that owns the panels
// made in it; closing it lets the panels go first, while their windows
// still exist.
class PanelHost : public CWnd {
public:
    // The background brush is taken from the skin state here, so the skin must be in place before
    // the host is made. WS_CLIPCHILDREN keeps the background from being painted over the panels.
    bool Make(const char* title, int x, int y, int width, int height)
    {
        const HBRUSH back = GetSkinState().GetCtlColorBrush(nullptr, nullptr, CTLCOLOR_DLG, FALSE);
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, back), title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x,
                        y, width, height, nullptr, nullptr);
    }
    // The panel, kept for the window's life.
    template <class Panel>
    Panel& Keep(std::unique_ptr<Panel> panel)
    {
        // The reference is taken before the move empties `panel`. It stays good when the vector
        // grows, because only the pointers move, not the panels.
        Panel& kept = *panel;
        m_panels.push_back(std::move(panel));
        return kept;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Returns without calling the base class, since the window is already destroyed by then.
        if (message == WM_CLOSE) {
            Release();
            DestroyWindow();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Covers a window destroyed without WM_CLOSE; after a normal close the list is already empty
    // and this does nothing.
    void PostNcDestroy() override { Release(); }

private:
    void Release()
    {
        // Popping from the back frees the panels in the reverse of the order they were made, which
        // vector::clear does not promise.
        while (!m_panels.empty())
            m_panels.pop_back();
    }

    std::vector<std::unique_ptr<ContainerElement>> m_panels;
};

// The editing screen's frame: the column down the left edge, the bars
// across the top and the bottom to its right, the panels in the middle.
bool MakeColumn(PanelHost& host)
{
    // The host takes the panel before Create runs, so a panel whose creation fails is still owned
    // and is freed with the host. The other makers do the same.
    auto& column = host.Keep(std::make_unique<QKLModeCtrlPanel>());
    const RECT bounds{0, 0, kColumnWidth, kHeight};
    if (!column.Create(&host, 700, &bounds, 0, nullptr))
        return false;
    column.MoveTo(&bounds);
    column.EnableButtonsByMask(0xFFFFFFFF);
    column.SelectOnly(kTextMode, 1);
    return true;
}

bool MakeBars(PanelHost& host)
{
    auto& topBar = host.Keep(std::make_unique<QKLToolBar>(FALSE));
    auto& statusBar = host.Keep(std::make_unique<QKLToolBar>(TRUE));
    const RECT top{kColumnWidth, 0, kWidth, kTopBarHeight};
    // Starts where the column ends and sits on the bottom edge: 740 - 24 gives rows 716 to 740.
    const RECT status{kColumnWidth, kHeight - kStatusBarHeight, kWidth, kHeight};
    if (!topBar.Create(&host, 600, &top) || !statusBar.Create(&host, 601, &status))
        return false;
    topBar.RelayoutButtons();
    statusBar.SetLabel1Text("Holiday 2026.sbd");
    statusBar.SetLabel2Text("12 scenes, 4:35");
    statusBar.SetLabel3Text("Ready");
    statusBar.Redraw();
    return true;
}

bool MakeTransport(PanelHost& host)
{
    auto& transport = host.Keep(std::make_unique<QKLPlayCtrlPanel>());
    if (!transport.Create(&host, 53350, &kTransport, 0, nullptr))
        return false;
    transport.EnableButtons(0xFFFFFFFF, -1);
    transport.SetShuttleRange(0.0, 60000.0);
    // A third of the range set above; the pane text "0:00:20" is set by hand and has to be changed
    // along with it.
    transport.SetShuttlePosition(20000.0);
    transport.GetFourButtonStrip().Show(true);
    transport.SetPaneText(CGfxString("0:00:20"), 0);
    transport.SetPaneText(CGfxString("Scene 3"), 3);
    return true;
}

bool MakeToolStrip(PanelHost& host)
{
    auto& strip = host.Keep(std::make_unique<klToolFourButton>(0));
    if (!strip.Create(&host, 53410, &kToolStrip, 0, nullptr))
        return false;
    strip.SetSelection(0, &host);
    return true;
}

// The trimmer with a clip's range, the thumb a third of the way and a
// marked stretch.
bool MakeTrimmer(PanelHost& host)
{
    auto& trimmer = host.Keep(std::make_unique<QKLTrimmerPanel>());
    const RECT bounds{0, 0, kTrimmerWidth, kTrimmerHeight};
    if (!trimmer.Create(&host, 53420, &bounds, 0, nullptr))
        return false;
    trimmer.SetShuttleRange(0.0, 30000.0);
    trimmer.SetShuttlePosition(10000.0);
    // The marks are percentages of the range and agree with the pane texts: 20% of 30000 is 6000,
    // shown as 0:00:06, and 60% is 18000, shown as 0:00:18.
    trimmer.SetShuttleMarker(0, 20, 60);
    trimmer.SetPaneText(CGfxString("0:00:10"), 0);
    trimmer.SetPaneText(CGfxString("In 0:00:06"), 1);
    trimmer.SetPaneText(CGfxString("Out 0:00:18"), 2);
    return true;
}

// The CD transport over a disc of five tracks, the third playing at a
// third of its length: a player that only fills the panel's lists and
// panes.
class CGalleryCDPlayer : public ICDAudioPlayer {
public:
    explicit CGalleryCDPlayer(QKLCDCtrlPanel* panel) : m_panel(panel) {}
    // The transport commands report success and change nothing, so the picture stays the same.
    BOOL Play() override { return TRUE; }
    BOOL Pause() override { return TRUE; }
    BOOL Stop() override { return TRUE; }
    BOOL PreviousTrack() override { return TRUE; }
    BOOL NextTrack() override { return TRUE; }
    BOOL SelectTrack(int) override { return TRUE; }
    BOOL OpenCDDrive(int) override { return TRUE; }
    BOOL SeekToPercent(int) override { return TRUE; }
    void GetPositionText(CString& text, int& percent) override
    {
        // 1:12 is 72 seconds of the selected track's 3:36, or 216 seconds, which is 33 percent.
        text = "1:12";
        percent = 33;
    }
    BOOL IsPlaying() override { return TRUE; }

    // Uses the panel's lists, so it may run only after the panel has been created.
    void FillPanel()
    {
        m_panel->GetDriveList()->AddString("/dev/cdrom");
        m_panel->GetDriveList()->SetCurSel(0);
        for (const char* track : {"1  3:41", "2  4:05", "3  3:36", "4  5:12", "5  2:58"})
            m_panel->GetTrackList()->AddString(track);
        // The index counts from zero, so 2 selects the third track.
        m_panel->GetTrackList()->SetCurSel(2);
        m_panel->SetCDReady(1);
        m_panel->EnableButtonsByMask(QKLCDCtrlPanel::kDiscButtons);
        m_panel->SetPaneText(CGfxString("Audio CD ready"), 5);
    }

private:
    // Not owned; the panel must outlive its use here.
    QKLCDCtrlPanel* m_panel;
};

constexpr int kCDWidth = 345;
constexpr int kCDHeight = 90;

bool MakeCDPanel(PanelHost& host)
{
    CGalleryCDPlayer* player = nullptr;
    // The factory captures the local `player` by reference, so it must not stay installed after
    // this function returns. It gives the player away and keeps only a plain pointer for filling
    // the panel.
    const CDAudioPlayerFactory previous = SetCDAudioPlayerFactory([&player](QKLCDCtrlPanel* panel) {
        auto made = std::make_unique<CGalleryCDPlayer>(panel);
        player = made.get();
        return std::unique_ptr<ICDAudioPlayer>(std::move(made));
    });
    auto& panel = host.Keep(std::make_unique<QKLCDCtrlPanel>());
    const RECT bounds{0, 0, kCDWidth, kCDHeight};
    // The result is held rather than returned at once, so that the previous factory is put back on
    // failure too.
    const bool made = panel.Create(&host, 53352, &bounds, 0, nullptr) && panel.ResetPlayer();
    SetCDAudioPlayerFactory(previous);
    // `player` is still null if the factory was never called.
    if (!made || !player)
        return false;
    player->FillPanel();
    panel.OnCommand(QKLCDCtrlPanel::kPlay, 0, nullptr);
    // The same position as GetPositionText reports, so the thumb and the pane agree with the
    // player.
    panel.SetShuttlePercent(33);
    panel.SetPaneText(CGfxString("1:12"), 4);
    return true;
}

// Shows the host once `make` has filled it, until it closes.
template <class Make>
void ShowHost(const WhileShown& whileShown, const char* title, int width, int height, Make make)
{
    PanelHost host;
    if (!host.Make(title, 12, 14, width, height))
        return;
    if (!make(host)) {
        // Closing through the message frees the panels while their windows still exist.
        host.SendMessage(WM_CLOSE);
        return;
    }
    // Copied now because the host's own handle is cleared once its window is destroyed, and the
    // pump needs it to notice that.
    const HWND window = host.m_hWnd;
    Watch watch{title, whileShown, Close};
    Run(watch, [&] { PumpWhileAlive(window); });
}

} // namespace

void ShowPanels(const GalleryModules&, const WhileShown& whileShown)
{
    // Stops at the first part that fails, and ShowHost then closes the host with whatever was
    // made.
    ShowHost(whileShown, "Panels", kWidth, kHeight, [](PanelHost& host) {
        return MakeColumn(host) && MakeBars(host) && MakeTransport(host) && MakeToolStrip(host);
    });
}

void ShowTrimmer(const GalleryModules&, const WhileShown& whileShown)
{
    ShowHost(whileShown, "Trimmer", kTrimmerWidth, kTrimmerHeight, MakeTrimmer);
}

void ShowCDPanel(const GalleryModules&, const WhileShown& whileShown)
{
    ShowHost(whileShown, "CD Transport", kCDWidth, kCDHeight, MakeCDPanel);
}

} // namespace toolkit_gallery
