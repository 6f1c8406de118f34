// The preview area in a test view on the headless desktop: which player
// shows what by editing mode, the button masks of both panels by
// selection, scene and mode, the transport commands, drops and take-back,
// and the progress and status text. The view and its mode panels are
// small ones of the test's own.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Imaging/IplAlphaMask.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/VideoMaterial.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/PreviewAreaLink.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Preview/PreviewHost.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Preview/tests/PlayerTestSupport.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Toolkit/WindowRef.h"
#include "Win32/Utils/MessageBoxes.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

using namespace preview_test;

namespace {

constexpr INT kSizeIndex = 4; // 320 x 240
constexpr LONG kVideoWidth = 320;
constexpr LONG kVideoHeight = 240;
// The preview is 320 wide and 352 high: 240 for the picture and 112 for the controls. The controls
// are 390 wide and end at the same right edge, so they begin at 230, 70 to the left of the
// preview.
const CRect kPreview{300, 40, 300 + kVideoWidth, 40 + kVideoHeight + 112};
const CRect kVideo{300, 43, 300 + kVideoWidth, 40 + kVideoHeight + 6};
const CRect kControls{300 + kVideoWidth - 390, 40 + kVideoHeight, 300 + kVideoWidth, 40 + kVideoHeight + 112};
const CRect kModeBar{0, 0, 68, 680};
constexpr UINT kPreviewId = 700;
constexpr char kStreamingServers[] = "SOFTWARE\\QOR\\Kestrelon\\WebPublish\\Servers";

// A clip whose video the reader calls Windows Media Video 7, as a Windows
// Media file's reader does; the file itself is an ordinary clip the
// players can open.
class WindowsMediaVideo : public VideoMaterial {
public:
    explicit WindowsMediaVideo(LPCSTR path) : VideoMaterial(path, 25.0, 0, CMediaTime(), CMediaTime(), 1) {}
    // A copy has to be of this class too, or it would report the subtype of the file itself. It is
    // made from the path alone.
    Material* Clone() const override { return new WindowsMediaVideo(m_strPath); }
    INT GetVideoSubtype(GUID* subtype) const override
    {
        if (subtype != nullptr) {
            *subtype = GUID{};
            // The four characters go into Data1 with the first in the lowest byte, which gives
            // 0x31564D57; the other fields stay zero. A null pointer is allowed and still gets the
            // answer 1.
            subtype->Data1 = 'W' | 'M' << 8 | 'V' << 16 | static_cast<DWORD>('1') << 24;
        }
        return 1;
    }
};

// A mode panel that records what the preview hands it.
class TestPanel : public KLToolDialog {
public:
    TestPanel(int mode, BOOL wantsStoryboardPlayer) : KLToolDialog(0, nullptr, 0, ModeOfNumber(mode)), m_bWants(wantsStoryboardPlayer)
    {
    }
    BOOL WantsEffectPlayer() override { return m_bWants; }
    void AttachPreviewScene(Scene* scene, int slot) override
    {
        // The scene is kept as a bare pointer to compare with the preview's item; the panel does
        // not own it.
        attached = scene;
        attachedSlot = slot;
    }
    void AttachScene(Scene* scene) override { attached = scene; }
    int CanAcceptDrop(int kind, LPARAM) override { return kind == acceptedKind; }
    int AcceptDrop(int kind, LPARAM data) override
    {
        // An accepted drop hands the data over, so it is deleted here once its kind is noted. Kind
        // 17 carries a Scene and any other kind is taken to be a CString; deleting through the
        // wrong type would be undefined.
        drops.push_back(kind);
        if (kind == 17)
            delete reinterpret_cast<Scene*>(data);
        else
            delete reinterpret_cast<CString*>(data);
        return 1;
    }

    Scene* attached = nullptr;
    // -1 already stands for no slot elsewhere, so -2 marks a panel that was never given one.
    int attachedSlot = -2;
    int acceptedKind = 0;
    std::vector<int> drops;

private:
    BOOL m_bWants;
};

// The view, as the preview sees it.
class TestHost : public StandalonePreviewHost {
public:
    // The mode is kept as a plain number and turned into an EditingMode on the way out, so a test
    // can simply set 4 or 8.
    EditingMode GetMode() override { return ModeOfNumber(mode); }
    KLToolDialog* GetModePanel(EditingMode wanted) override
    {
        // A panel is given only when its mode is asked for and is also the current one. A test may
        // therefore register several panels and switch between them by changing the mode alone.
        const auto found = panels.find(ModeNumber(wanted));
        return ModeNumber(wanted) == mode && found != panels.end() ? found->second : nullptr;
    }
    CPlayControl* GetAudioPlayer() override { return mode == 4 ? audio : nullptr; }
    INT GetEditedTransitionSlot() override { return editedSlot; }
    TransitionEffect* GetEditedTransition() override { return editedTransition; }
    CRect GetPreviewRect() override { return kPreview; }
    CRect GetPreviewControlsRect() override { return kControls; }
    CRect GetVideoRect() override { return kVideo; }
    CRect GetModeBarRect() override { return kModeBar; }
    // Both slots are written even when nothing is selected; the answer tells whether they count. A
    // single selected slot has first equal to last.
    BOOL GetStripSelection(INT* f, INT* l) override
    {
        *f = first;
        *l = last;
        return first >= 0;
    }
    // emptySelection lets a test have slots selected that hold no item, which is not the same as
    // having no selection.
    BOOL IsSelectionEmpty() override { return first < 0 || emptySelection; }
    void ClearStripSelection() override { first = last = -1; }
    void SetMode(EditingMode wanted) override
    {
        // The wish is recorded and takes effect at once, but the preview is not told of it; a test
        // that needs that calls OnEditModeChanged itself.
        modesAsked.push_back(ModeNumber(wanted));
        mode = ModeNumber(wanted);
    }
    void CloseModePanel() override { ++panelsClosed; }
    void SetToolbarStatus(LPCSTR text) override { status = text ? text : ""; }
    void SetToolbarFileName(LPCSTR path) override { fileName = path ? path : ""; }
    void ClearToolbarFileName() override { fileName.clear(); }
    BOOL BeginDrag(INT kind, CWnd*) override
    {
        // The drag is recorded and reported as begun; no data moves.
        drags.push_back(kind);
        return TRUE;
    }
    void UpdateFrameTitle() override { ++frameTitles; }
    BOOL IsMainWindowIconic() override { return iconic; }

    INT mode = -1;
    std::map<INT, KLToolDialog*> panels;
    CPlayControl* audio = nullptr;
    INT editedSlot = -1;
    TransitionEffect* editedTransition = nullptr;
    INT first = -1;
    INT last = -1;
    BOOL emptySelection = FALSE;
    std::vector<INT> modesAsked;
    std::vector<INT> drags;
    std::string status;
    std::string fileName;
    int frameTitles = 0;
    int panelsClosed = 0;
    BOOL iconic = FALSE;
};

HWND Window(const PanelElement* panel)
{
    // The panel may be null, have no window yet or have no window object behind it. Each of these
    // gives a null handle, which the callers can check.
    return panel && panel->HasWindow() && panel->GetWindowRef() && panel->GetWindowRef()->GetWnd()
               ? panel->GetWindowRef()->GetWnd()->GetSafeHwnd()
               : nullptr;
}

CString Language(UINT id, LPCSTR argument = nullptr)
{
    // The expected texts come from the string resources and not from literals, so the tests hold
    // in whatever language those are loaded.
    CString text;
    FormatResourceMessage(id, argument, text);
    return text;
}

// Holds a view window, a document and a preview area for each test. Injected input and posted
// messages wait in the queue, so a test calls Pump after such an action and before it looks at the
// outcome.
class PreviewAreaTest : public PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        media_fixtures::QuietMediaLogs();
        MakeArea();
    }
    // The view, the document and the area; the test's folder stays.
    void MakeArea()
    {
        // The view comes first because it is the area's parent. Document, host and size are given
        // before Create, since the panels and both players already exist when Create returns.
        ASSERT_TRUE(m_view.Make(0, 0, 1000, 700));
        m_document = std::make_unique<CSBDoc>();
        m_preview = std::make_unique<CPreviewArea>();
        m_preview->SetDocument(m_document.get());
        m_preview->SetHost(&m_host);
        m_preview->SetSizeIndex(kSizeIndex);
        ASSERT_TRUE(m_preview->Create(&m_view, kPreview, kPreviewId));
        Pump();
    }
    // A still scene in the preview, played by the storyboard player.
    std::unique_ptr<Scene> PreviewStill()
    {
        // A picture file leaves no clip to play, so kind 1, the storyboard player, has to take it.
        // The caller keeps this scene; the preview shows a copy of its own.
        const std::string still = Path("still.bmp");
        EXPECT_TRUE(media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, 64, 48));
        auto picture = std::make_unique<Scene>(still.c_str());
        m_preview->SetPreviewScene(picture.get(), 0);
        Pump();
        EXPECT_EQ(m_preview->GetActivePlayerKind(), 1);
        return picture;
    }
    void TearDown() override
    {
        // The area goes before the base class takes down what it set up.
        DestroyArea();
        PreviewTest::TearDown();
    }
    void DestroyArea()
    {
        // The area's window ends first, then the area, then the document it points to, and last
        // the view that is its parent. The checks let this run a second time, as happens when a
        // test has already taken the area down.
        if (m_preview && m_preview->GetSafeHwnd())
            m_preview->DestroyWindow();
        m_preview.reset();
        m_document.reset();
        if (m_view.GetSafeHwnd())
            m_view.DestroyWindow();
    }

    std::string ClipFile(const char* name, int frames = 25)
    {
        const std::string path = Path(name);
        EXPECT_TRUE(playback_test::WriteClip(path, NumberedClip(frames, false)));
        return path;
    }
    // Even slots hold scenes and odd slots the transitions between them. SetItem answers 0 when
    // the item was placed.
    void Place(INT slot, StoryboardItem* item) { ASSERT_EQ(m_document->GetStoryboard()->SetItem(item, slot), 0); }
    static Transition* Dissolve()
    {
        // Row 1 of the catalogue is the dissolve. Its overlap of 0.5 s shows later as a length of
        // 500 ms.
        TransitionEffect* effect = TransitionCatalog::Create(1);
        effect->SetOverlapDuration(0.5f);
        return new Transition(effect);
    }
    // Mode rows 0 to 11 that have an enabled button.
    DWORD ModeMask() const
    {
        // Bit n stands for row n, so rows 0, 1 and 10 enabled give 0x403. Bits from 12 up stay 0.
        DWORD mask = 0;
        for (INT row = 0; row < 12; ++row)
            if (m_preview->IsModeButtonEnabled(static_cast<UINT>(QKLModeCtrlPanel::kRows[row].id)))
                mask |= 1u << row;
        return mask;
    }
    // The mode rows the column built a button for.
    DWORD BuiltModeRows() const
    {
        // Expected masks are cut down to these rows before they are compared, since a row without
        // a button cannot be enabled.
        DWORD mask = 0;
        for (INT row = 0; row < 12; ++row)
            if (::GetDlgItem(Window(m_preview->GetModePanel()), QKLModeCtrlPanel::kRows[row].id))
                mask |= 1u << row;
        return mask;
    }
    BOOL TransportEnabled(INT id) const
    {
        // A button that does not exist counts as disabled, so a check for a disabled button does
        // not prove that the button is there.
        HWND button = ::GetDlgItem(Window(m_preview->GetTransportPanel()), id);
        return button && ::IsWindowEnabled(button);
    }
    // Clicks a transport button the way a user does.
    void Click(INT id)
    {
        HWND button = ::GetDlgItem(Window(m_preview->GetTransportPanel()), id);
        ASSERT_NE(button, nullptr) << id;
        RECT rect{};
        ::GetWindowRect(button, &rect);
        // The mouse works in screen coordinates, as GetWindowRect gives them. The queue is pumped
        // after the move, the press and the release, so the button has handled the press before
        // the release arrives.
        const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        win::user::InjectMouseMove(centre);
        Pump();
        win::user::InjectMouseButton(win::user::MouseButton::Left, true, centre);
        Pump();
        win::user::InjectMouseButton(win::user::MouseButton::Left, false, centre);
        Pump();
    }
    std::string Title() const { return std::string(m_preview->GetVideoPlayer()->GetTitle()); }
    // Makes the area again, with or without a web server that accepts both
    // Windows Media and RealMedia streams (the area reads that when made).
    // The clips the test wrote stay.
    void RemakeWithStreamingServer(bool server)
    {
        // The key is removed in both cases, so a server written by an earlier round is gone when
        // none is wanted.
        RegDeleteTreeA(HKEY_CURRENT_USER, kStreamingServers);
        if (server) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kStreamingServers) + "\\Web").c_str(), 0,
                                      nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            // The value joins two bits, 0x200 and 0x400, one for each kind of stream.
            const DWORD both = 0x600;
            RegSetValueExA(key, "StreamableType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&both), sizeof both);
            RegCloseKey(key);
        }
        DestroyArea();
        MakeArea();
    }

    // Members are destroyed from the last to the first, so the area goes before the document, the
    // host and the view it refers to.
    HostWindow m_view;
    TestHost m_host;
    std::unique_ptr<CSBDoc> m_document;
    std::unique_ptr<CPreviewArea> m_preview;
};

TEST_F(PreviewAreaTest, ThePanelsAreMadeInTheViewsRectangles)
{
    EXPECT_EQ(m_preview->GetPanelKind(), 0);
    ASSERT_NE(Window(m_preview->GetTransportPanel()), nullptr);
    ASSERT_NE(Window(m_preview->GetModePanel()), nullptr);
    EXPECT_NE(m_preview->GetRdxControl(), nullptr);
    EXPECT_NE(m_preview->GetAMPlayer(), nullptr);
    EXPECT_EQ(m_preview->GetActivePlayerKind(), 0);
    EXPECT_EQ(m_preview->GetCurrentFrame(), 0) << "no player: frame 0";
    EXPECT_EQ(m_preview->SelectControlPanel(0, nullptr), 1) << "the same kind again changes nothing";
    // The CD panel, without a player while the program has installed none.
    const int baseId = ::GetDlgCtrlID(Window(m_preview->GetTransportPanel()));
    // Changing the kind replaces the panel: while the CD panel is shown the play panel is null,
    // and after the way back the CD panel is null.
    ASSERT_EQ(m_preview->SelectControlPanel(1, nullptr), 1);
    QKLCDCtrlPanel* cd = m_preview->GetCDPanel();
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(m_preview->GetPlayPanel(), nullptr);
    EXPECT_EQ(cd->GetOwnerWindow(), m_preview.get());
    EXPECT_EQ(::GetDlgCtrlID(Window(cd)), baseId + 1);
    EXPECT_EQ(cd->GetPlayer(), nullptr);
    ASSERT_EQ(m_preview->SelectControlPanel(0, nullptr), 1);
    EXPECT_EQ(m_preview->GetCDPanel(), nullptr);
    // The window itself is looked at after each refusal, as the kind number alone would not show
    // that the old panel had been destroyed.
    for (INT kind = 2; kind <= 5; ++kind) {
        EXPECT_EQ(m_preview->SelectControlPanel(kind, nullptr), 0) << kind;
        EXPECT_EQ(m_preview->GetPanelKind(), 0) << "a panel that cannot be made keeps the old one";
        EXPECT_NE(Window(m_preview->GetTransportPanel()), nullptr);
    }
}

// The storyboard player's render layers ask it for the view's mode: the
// preview area's.
TEST_F(PreviewAreaTest, TheStoryboardPlayerKnowsTheViewsMode)
{
    RDXControl* player = m_preview->GetRdxControl();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetEditingMode(), -1);
    // The player is not told of the change. It asks for the mode anew at each call, so setting the
    // field is enough.
    m_host.mode = 4;
    EXPECT_EQ(player->GetEditingMode(), 4);
    EXPECT_EQ(CRenderOwner::Get().GetEditingMode(player), 4) << "as its layers ask it";
    m_host.mode = -1;
}

// The mode column marks the modes whose effects the previewed scene
// carries; the transport panels know the preview area as theirs.
TEST_F(PreviewAreaTest, TheModeColumnMarksTheEffectsOfThePreviewedScene)
{
    // Effects with their default values count as carried: what matters is that they are set on the
    // scene, not what they would draw.
    Scene scene(RGB(20, 200, 40));
    scene.SetTextEffect(TextEffect());
    scene.SetColorEffect(ColorEffect());
    m_preview->SetPreviewScene(&scene, 0);
    QKLModeCtrlPanel* modes = m_preview->GetModePanel();
    ASSERT_NE(modes, nullptr);
    // The flag of a mode button's row: 0 marks the mode as carried.
    const auto flagOf = [modes](INT id) {
        // The button id leads to the row, and the row's user value to the flag. An id without a
        // row gives -1, which matches neither 0 nor 1 in the checks below.
        for (INT i = 0; i < modes->GetRowCount(); ++i)
            if (modes->GetRows()[i].id == id)
                return modes->GetModeFlag(modes->GetRows()[i].user);
        return -1;
    };
    EXPECT_EQ(flagOf(53324), 0) << "text";
    EXPECT_EQ(flagOf(53321), 0) << "colour";
    EXPECT_EQ(flagOf(53325), 1) << "no motion";
    EXPECT_EQ(flagOf(53322), 1) << "no spectrum";
    EXPECT_TRUE(CPreviewAreaLink::Get().IsPreviewArea(m_preview.get()));
    // DetachScene hands the preview's copy to the caller, who must delete it; the scene on the
    // stack is a separate object.
    delete m_preview->DetachScene(TRUE, TRUE);
}

// A DV kind's stand-in: a panel of one table-less window.
class KindPanel : public QKLCtrlPanel {
public:
    // Goes past QKLCtrlPanel to the creation of a plain container, so the panel gets its window
    // without any control definitions.
    bool CreateWindow() override { return ContainerElement::CreateWindow(); }
};

TEST_F(PreviewAreaTest, TheDvKindsComeFromTheTableTheProgramFills)
{
    std::vector<std::pair<c_VideoPlayer*, QKLCtrlPanel*>> started;
    for (INT kind : {2, 3}) {
        TransportPanelKind entry;
        entry.make = [](c_VideoPlayer*) -> std::unique_ptr<QKLCtrlPanel> { return std::make_unique<KindPanel>(); };
        entry.started = [&started, this](QKLCtrlPanel& panel) {
            // The owner is already set when this callback runs, and it is the window passed to
            // SelectControlPanel, not the preview area.
            EXPECT_EQ(panel.GetOwnerWindow(), &m_view);
            started.emplace_back(m_preview->GetVideoPlayer(), &panel);
        };
        SetTransportPanelKind(kind, std::move(entry));
    }
    // Kind 3 is asked for but stored as 2. Asking for kind 2 next is therefore the same kind
    // again: it succeeds without making or starting a second panel.
    EXPECT_EQ(m_preview->SelectControlPanel(3, &m_view), 1);
    EXPECT_EQ(m_preview->GetPanelKind(), 2) << "both 1394 kinds are kept as 2";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].second, m_preview->GetTransportPanel());
    EXPECT_EQ(m_preview->SelectControlPanel(2, &m_view), 1);
    EXPECT_EQ(started.size(), 1u) << "the kind shown already";
    // Kind 4 has no entry in the table, so the request gives 0 and the panel of kind 2 stays.
    EXPECT_EQ(m_preview->SelectControlPanel(4, &m_view), 0) << "no maker";
    EXPECT_EQ(m_preview->GetPanelKind(), 2);
    EXPECT_EQ(m_preview->SelectControlPanel(0, nullptr), 1);
    EXPECT_NE(m_preview->GetPlayPanel(), nullptr);
    // The table belongs to the whole program and not to the area, so entries left here would
    // change what later tests get for kinds 2 and 3.
    for (INT kind : {2, 3})
        SetTransportPanelKind(kind, {});
    EXPECT_FALSE(GetTransportPanelKind(2).make);
    // A kind outside the table, such as 9, is answered with an entry that has no maker.
    EXPECT_FALSE(SetTransportPanelKind(9, {}).make);
}

TEST_F(PreviewAreaTest, TheButtonMasksFollowSelectionSceneAndMode)
{
    const std::string clip = ClipFile("clip.avi");
    // Slot 0 has a clip from a file, slot 1 a transition and slot 2 a plain colour, one for each
    // kind of single selection in the table below.
    Place(0, new Scene(clip.c_str()));
    Place(1, Dissolve());
    Place(2, new Scene(RGB(0, 128, 0)));
    struct Case {
        const char* what;
        INT mode;
        INT first;
        INT last;
        bool preview;
        DWORD modes;
        BOOL transport;
    };
    // Bit n is mode row n. 0x7BF is rows 0 to 5 and 7 to 10; taking away 0x203 removes rows 0, 1
    // and 9 and leaves 0x5BC, and taking away 0x8 as well leaves 0x5B4 for the colour slot. Bits
    // 12 to 14 of 0x7407 lie above the twelve rows and drop out when the mask is cut to the built
    // rows.
    const Case cases[] = {
        {"nothing", -1, -1, -1, false, 0x7407, FALSE},
        {"a transition slot", -1, 1, 1, false, 0x443, TRUE},
        {"a clip slot", -1, 0, 0, false, 0x7BF, TRUE},
        {"a clip slot in the text mode", 0, 0, 0, false, 0x7BF & ~0x203u, TRUE},
        {"a colour slot", -1, 2, 2, false, 0x7BF & ~0x203u & ~0x8u, TRUE},
        {"two slots", -1, 0, 2, false, 0, TRUE},
        {"a previewed clip", -1, -1, -1, true, 0x7BF, TRUE},
        {"a previewed clip in video output", 8, -1, -1, true, 0x7BF, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // UpdateButtons reads mode and selection from the host, so they are set before it is
        // called. The cases without a preview detach the scene first, so that the buttons follow
        // the selection alone; the detached scene is the test's to delete.
        m_host.mode = c.mode;
        m_host.first = c.first;
        m_host.last = c.last;
        if (c.preview)
            m_preview->SetPreviewScene(m_document->GetItem(0), 1);
        else
            delete m_preview->DetachScene(TRUE, TRUE);
        m_preview->UpdateButtons();
        EXPECT_EQ(ModeMask(), c.modes & BuiltModeRows()) << std::hex << ModeMask();
        EXPECT_EQ(TransportEnabled(53363), c.transport);
    }
    // The clip of the last case is still previewed, which enables the transport in the table
    // above, so it is mode 6 that turns it off.
    m_host.mode = 6;
    m_preview->UpdateButtons();
    EXPECT_FALSE(TransportEnabled(53363)) << "the capture mode disables the transport";
}

TEST_F(PreviewAreaTest, PassThroughFilesNarrowTheButtons)
{
    playback_test::Clip windowsMedia;
    windowsMedia.container = "asf";
    windowsMedia.video = "wmv1";
    windowsMedia.frames = 10;
    // The copy keeps the length of 10 frames; container and codec are what changes.
    playback_test::Clip realMedia = windowsMedia;
    realMedia.container = "rm";
    realMedia.video = "rv10";
    const std::string wmv = Path("clip.wmv"), rm = Path("clip.rm");
    ASSERT_TRUE(playback_test::WriteClip(wmv, windowsMedia));
    ASSERT_TRUE(playback_test::WriteClip(rm, realMedia));
    // A streaming server adds 0x800, row 11, for both formats: 0x7603 becomes 0x7E03 and 0x7403
    // becomes 0x7C03. The masks of the two formats differ by 0x200, row 9, which RealMedia does
    // not get.
    struct Case {
        const std::string* file;
        bool server;
        DWORD modes;
        std::vector<INT> enabled;
        std::vector<INT> disabled;
        INT player; // 1 storyboard, 2 DirectShow
    };
    // The reader of an ASF file names the picture its stream handler puts
    // out, not the file's codec, so only the Windows Media clip's mode
    // buttons are checked.
    const Case cases[] = {
        {&wmv, false, 0x7603, {53363}, {}, 2},
        {&wmv, true, 0x7E03, {53363}, {}, 2},
        {&rm, false, 0x7403, {53363}, {53364, 53375, 53367}, 1},
        {&rm, true, 0x7C03, {53363}, {53364, 53375, 53367}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file + (c.server ? " with a streaming server" : ""));
        // An ASSERT inside a helper leaves only the helper; this wrapper makes a failed remake end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(RemakeWithStreamingServer(c.server));
        Scene scene(c.file->c_str());
        m_preview->SetPreviewScene(&scene, 0);
        Pump();
        EXPECT_EQ(ModeMask(), c.modes & BuiltModeRows()) << std::hex << ModeMask();
        EXPECT_EQ(m_preview->GetActivePlayerKind(), c.player);
        for (INT id : c.enabled)
            EXPECT_TRUE(TransportEnabled(id)) << id;
        for (INT id : c.disabled)
            EXPECT_FALSE(TransportEnabled(id)) << id;
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, kStreamingServers);
    // The search path leads to a folder that does not exist, so no program is found to open the
    // file. The RealMedia scene of the last case is still previewed, and play hands such a scene
    // to the shell, which is what brings up the message.
    display_test::ScopedEnvironment environment;
    environment.Set("PATH", Path("nothing-here").c_str());
    m_boxes.clear();
    m_preview->PlayPause();
    EXPECT_EQ(m_boxes, std::vector<std::string>{std::string(Language(60412))}) << "no opener answers";
}

TEST_F(PreviewAreaTest, APlainClipPlaysThroughDirectShowUntilAnEffectModeOpens)
{
    const std::string clip = ClipFile("clip.avi");
    Scene scene(clip.c_str());
    m_preview->SetPreviewScene(&scene, 0);
    Pump();
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 2) << "DirectShow";
    EXPECT_EQ(m_preview->GetAMPlayer()->m_rtFrame, 400001) << "25 fps: one unit over a frame";
    EXPECT_EQ(m_preview->GetCurrentSlotIndex(), -1) << "not on the storyboard";
    // 480 ms is the start of frame 12. The position is read back instead of assumed, because it is
    // what the other player has to take over further down.
    m_preview->SeekCommand(PanelMessage::kSeek, 480);
    const INT shown = m_preview->GetPosition();

    // This panel does not want the effect player, so opening its mode must leave the active player
    // as it is.
    TestPanel output(8, FALSE);
    m_host.panels[8] = &output;
    m_host.mode = 8;
    m_preview->OnEditModeChanged(CPreviewArea::kEditingPreview);
    EXPECT_EQ(m_preview->GetActivePlayerKind(), 2) << "video output keeps the clip on DirectShow";

    // This panel wants the effect player, so the preview changes players and carries the position
    // along. The tolerance of 40 ms is one frame at 25 per second, as the two players need not
    // round to the same frame times.
    TestPanel text(0, TRUE);
    m_host.panels[0] = &text;
    m_host.mode = 0;
    m_preview->OnEditModeChanged(CPreviewArea::kEditingPreview);
    Pump();
    EXPECT_EQ(m_preview->GetActivePlayerKind(), 1) << "the text mode needs the storyboard player";
    EXPECT_NEAR(m_preview->GetPosition(), shown, 40) << "at the same frame";
    // The panel has to work on the preview's own item and not on the scene on the stack, so the
    // pointers are compared.
    EXPECT_EQ(text.attached, m_preview->GetCurrentItem());
}

// A double-click on the previewed scene's cell hands the preview its own
// copy again: the clip stays loaded and plays, whole.
TEST_F(PreviewAreaTest, ThePreviewedSceneHandedBackStaysShown)
{
    const std::string clip = ClipFile("clip.avi");
    Scene scene(clip.c_str());
    m_preview->SetPreviewScene(&scene, 0);
    Pump();
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 2);
    StoryboardItem* shown = m_preview->GetCurrentItem();
    const INT length = m_preview->GetActivePlayer()->GetLength();
    ASSERT_GT(length, 0);
    // The argument is the very item the preview holds. Were the old item deleted before the new
    // one was taken over, the path read at the end would come from freed memory.
    m_preview->SetPreviewScene(shown, 1);
    Pump();
    EXPECT_EQ(m_preview->GetCurrentItem(), shown);
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 2);
    EXPECT_EQ(m_preview->GetActivePlayer()->GetLength(), length);
    EXPECT_STREQ(static_cast<Scene*>(m_preview->GetCurrentItem())->GetMediaPath(), clip.c_str());
}

TEST_F(PreviewAreaTest, TheAudioModeDrivesThePanelsPlayerAndCaptureDropsTheStoryboardPlayer)
{
    Scene colour(RGB(200, 0, 0));
    // This player comes from the host and is not one the preview made, so the check below compares
    // pointers and not the player kind.
    BarePlayer audioPlayer;
    TestPanel audio(4, TRUE);
    m_host.panels[4] = &audio;
    m_host.audio = &audioPlayer;
    m_host.mode = 4;
    m_preview->SetPreviewScene(&colour, 0);
    Pump();
    EXPECT_EQ(m_preview->GetActivePlayer(), &audioPlayer);
    // The panel's player is the active one in this mode, and the storyboard player has its clip
    // sound switched off.
    EXPECT_FALSE(m_preview->GetRdxControl()->GetClipAudio());
    EXPECT_EQ(audio.attached, m_preview->GetCurrentItem());

    // The host's mode changes before the notice is given, because the area asks the host for the
    // mode while it handles the notice.
    m_host.mode = 6;
    m_preview->OnEditModeChanged(CPreviewArea::kCapturePreview);
    EXPECT_EQ(m_preview->GetActivePlayerKind(), 0);
    EXPECT_EQ(m_preview->GetRdxControl(), nullptr) << "deleted on the stop in the capture mode";
}

TEST_F(PreviewAreaTest, TheTransitionsModePlaysTheEditedTransitionBetweenItsNeighbours)
{
    Place(0, new Scene(RGB(255, 0, 0)));
    Place(1, Dissolve());
    Place(2, new Scene(RGB(0, 0, 255)));
    TestPanel transitions(2, TRUE);
    m_host.panels[2] = &transitions;
    m_host.mode = 2;
    // The transition to play comes from the host's edited slot and effect. The strip selection
    // stays at -1 and plays no part.
    m_host.editedSlot = 1;
    m_host.editedTransition = static_cast<Transition*>(m_document->GetItem(1))->GetEffect();
    m_preview->OnEditModeChanged(CPreviewArea::kEditingPreview);
    Pump();
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 1);
    // The one layer is the transition itself, without the scenes around it, so the length is its
    // overlap: 0.5 s, or 500 ms.
    EXPECT_EQ(m_preview->GetRdxControl()->GetLayerCount(), 1);
    EXPECT_EQ(m_preview->GetRdxControl()->GetLength(), 500);
    EXPECT_EQ(m_preview->GetEditedTransitionSlot(), 1);
}

TEST_F(PreviewAreaTest, PlayWithTwoSlotsSelectedPlaysThemAsOneRun)
{
    Place(0, new Scene(RGB(255, 0, 0)));
    Place(1, Dissolve());
    Place(2, new Scene(RGB(0, 0, 255)));
    m_host.first = 0;
    m_host.last = 2;
    // Changing the host's fields tells the area nothing; the message makes it read the selection
    // again and enable the play button.
    m_preview->SendMessage(EditingMessage::kSelectionChanged, 0, 0);
    ASSERT_TRUE(TransportEnabled(53363));
    // The click takes the whole way from the mouse to the area's play command. The three layers
    // are the two scenes and the dissolve between them, so the slot inside the selected range is
    // played too.
    Click(53363);
    EXPECT_EQ(m_preview->GetActivePlayerKind(), 1);
    EXPECT_EQ(m_preview->GetPreviewKind(), CPreviewArea::kRunPreview);
    EXPECT_EQ(Title(), std::string(Language(52006)));
    EXPECT_EQ(m_preview->GetRdxControl()->GetLayerCount(), 3);
    EXPECT_EQ(m_preview->GetActivePlayer()->GetPlayState(), CPlayControl::kPlaying);
    EXPECT_TRUE(m_preview->IsTimerRunning());
    // Stop goes back to the first picture and leaves the player paused there, not in the stopped
    // state; the run stays loaded.
    Click(53375);
    EXPECT_EQ(m_preview->GetPosition(), 0) << "stop ends on the first frame";
    EXPECT_FALSE(m_preview->IsTimerRunning());
    EXPECT_EQ(m_preview->GetActivePlayer()->GetPlayState(), CPlayControl::kPaused);
}

TEST_F(PreviewAreaTest, TheTransportCommandsMoveTheStoryboardPlayer)
{
    const std::unique_ptr<Scene> picture = PreviewStill();
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 1);
    const INT length = m_preview->GetActivePlayer()->GetLength();
    struct Step {
        WPARAM command;
        LPARAM value;
        INT position;
    };
    using namespace PanelMessage;
    // The steps build on each other: from the start, one frame on is 67 ms, a fifteenth of a
    // second rounded up, and one frame back is 0 again. Seeking and releasing the shuttle both
    // take their target in milliseconds from lParam.
    const Step steps[] = {{kToEnd, 0, length},     {kToStart, 0, 0},    {kNextFrame, 0, 67},
                          {kPreviousFrame, 0, 0}, {kSeek, 1000, 1000}, {kShuttleReleased, 2000, 2000}};
    for (const Step& step : steps) {
        m_preview->SendMessage(PanelMessage::kPlayer, step.command, step.value);
        EXPECT_EQ(m_preview->GetPosition(), step.position) << step.command;
    }
    // 61234 ms are 1 minute, 1 second and 234 thousandths.
    EXPECT_EQ(std::string(CPreviewArea::FormatTime(61234.0)), "01:01.234");
    EXPECT_EQ(m_preview->SendMessage(PanelMessage::kPlayer, 77, 0), 0);
}

TEST_F(PreviewAreaTest, OnePlayAtTheEndPlaysAgainFromTheStart)
{
    const std::unique_ptr<Scene> picture = PreviewStill();
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 1);
    CPlayControl* player = m_preview->GetActivePlayer();
    // Played to its end: the last picture stays, the player pauses there.
    m_preview->SendMessage(PanelMessage::kPlayer, PanelMessage::kToEnd, 0);
    // At the end the position equals the length, so a play from there would have nothing left to
    // show; PlayPause has to go back to 0 first.
    ASSERT_EQ(m_preview->GetPosition(), player->GetLength());
    m_preview->PlayPause();
    EXPECT_EQ(player->GetPlayState(), CPlayControl::kPlaying);
    EXPECT_EQ(m_preview->GetPosition(), 0) << "the play starts over";
    // A player paused in the middle goes on from there.
    m_preview->PlayPause();
    // The call above paused the player. After the move to 2000 ms the next PlayPause goes on from
    // there: a lower position would mean that it had started over, and a higher one is allowed
    // because playback may have advanced.
    m_preview->SendMessage(PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 2000);
    m_preview->PlayPause();
    EXPECT_EQ(player->GetPlayState(), CPlayControl::kPlaying);
    EXPECT_GE(m_preview->GetPosition(), 2000);
}

// The audio panel's player: it records the marks it is given.
class MarkingPlayer : public BarePlayer {
public:
    // The answers are fixed so that the marks can be foretold. 300 lies apart from both ends,
    // which tells a mark at the position from a cleared in point at 0.
    INT GetPosition() override { return 300; }
    INT GetStop() override { return 1000; }
    INT GetDuration() override { return 1000; }
    void MarkIn(INT ms) override { marks.push_back("in " + std::to_string(ms)); }
    void MarkOut(INT ms) override { marks.push_back("out " + std::to_string(ms)); }
    std::vector<std::string> marks;
};

TEST_F(PreviewAreaTest, ThePointCommandsToggleThePointsOrOnlyMarkInTheAudioMode)
{
    // 50 frames at 25 per second last 2000 ms, the value the out point returns to below.
    const std::string clip = ClipFile("points.avi", 50);
    TestPanel text(0, TRUE);
    m_host.panels[0] = &text;
    // The text mode is opened before the scene is set: its panel wants the effect player, so a
    // plain clip that would otherwise go to DirectShow is given to the storyboard player.
    m_host.mode = 0;
    m_preview->OnEditModeChanged(CPreviewArea::kEditingPreview);
    Scene scene(clip.c_str());
    m_preview->SetPreviewScene(&scene, 0);
    Pump();
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 1);
    CPlayControl* player = m_preview->GetActivePlayer();
    auto* previewed = static_cast<Scene*>(m_preview->GetCurrentItem());
    m_preview->SeekCommand(PanelMessage::kSeek, 400);
    // The command is a toggle. With the in point at 0 it moves it to the position, 400; with an in
    // point already set it clears it to 0, even though the position is 800 by then. The previewed
    // scene takes the point along with the player.
    m_preview->SendMessage(PanelMessage::kPoint, PanelMessage::kClearIn, 0);
    EXPECT_EQ(player->GetStart(), 400);
    EXPECT_EQ(previewed->GetInPoint().GetMilliseconds(), 400);
    m_preview->SeekCommand(PanelMessage::kSeek, 800);
    m_preview->SendMessage(PanelMessage::kPoint, PanelMessage::kClearIn, 0);
    EXPECT_EQ(player->GetStart(), 0) << "pressed again, the in point is cleared";
    m_preview->SeekCommand(PanelMessage::kSeek, 1200);
    // For the out point the end of the clip is the cleared value: the first press moves it from
    // 2000 to 1200, the second brings 2000 back.
    m_preview->SendMessage(PanelMessage::kPoint, PanelMessage::kClearOut, 0);
    EXPECT_EQ(player->GetStop(), 1200) << "the out point at the end moves to the position";
    m_preview->SendMessage(PanelMessage::kPoint, PanelMessage::kClearOut, 0);
    EXPECT_EQ(player->GetStop(), 2000) << "pressed again, it returns to the end";

    MarkingPlayer audioPlayer;
    TestPanel audio(4, TRUE);
    m_host.panels[4] = &audio;
    m_host.audio = &audioPlayer;
    m_host.mode = 4;
    m_preview->OnEditModeChanged(CPreviewArea::kPlainPreview);
    Pump();
    ASSERT_EQ(m_preview->GetActivePlayer(), &audioPlayer);
    const CMediaTime in = previewed->GetInPoint();
    // Three commands leave four marks, so one of them sets both points. Nothing is toggled here:
    // the marks go straight to the panel's player and the scene keeps its own points.
    for (WPARAM command : {2, 3, 4})
        m_preview->SendMessage(PanelMessage::kPoint, command, 0);
    EXPECT_EQ(audioPlayer.marks, (std::vector<std::string>{"in 300", "out 300", "in 0", "out 0"}));
    EXPECT_EQ(previewed->GetInPoint().GetMilliseconds(), in.GetMilliseconds()) << "the scene is left alone";
}

TEST_F(PreviewAreaTest, DropsPreviewTheirMaterialAndTheSceneCanBeTakenBack)
{
    const std::string clip = ClipFile("drop.avi");
    // The string belongs to the receiver once it is dropped, so the test does not delete it.
    m_preview->SendMessage(DragMessage::kDrop, 2, reinterpret_cast<LPARAM>(new CString(clip.c_str())));
    Pump();
    ASSERT_NE(m_preview->GetCurrentItem(), nullptr);
    EXPECT_EQ(std::string(static_cast<Scene*>(m_preview->GetCurrentItem())->GetMediaPath()), clip);
    // The data of 1 is no usable pointer, so the area has to turn the kind down before it looks at
    // the data.
    EXPECT_EQ(m_preview->SendMessage(DragMessage::kDrop, 99, 1), 0) << "unknown kinds are ignored";
    EXPECT_EQ(m_preview->SendMessage(DragMessage::kDrop, 1, 0), 0) << "null data is ignored";

    BarePlayer audioPlayer;
    TestPanel audio(4, TRUE);
    m_host.panels[4] = &audio;
    m_host.audio = &audioPlayer;
    // The test panel accepts kind 0 alone and so refuses this drop. That matters because the data
    // of 1 is no pointer and must not reach the deletion in AcceptDrop.
    m_preview->SendMessage(DragMessage::kDrop, 4, 1);
    EXPECT_EQ(m_host.modesAsked, std::vector<INT>{4}) << "kind 4 opens the audio mode first";

    m_host.mode = -1;
    // Taking moves the scene out: the answer is the scene itself, which the receiver deletes, and
    // the preview is left empty.
    auto* back = reinterpret_cast<Scene*>(m_preview->SendMessage(DragMessage::kTake, 1, 0));
    ASSERT_NE(back, nullptr);
    delete back;
    EXPECT_EQ(m_preview->GetCurrentItem(), nullptr);
    EXPECT_EQ(m_host.panelsClosed, 1);

    std::unique_ptr<Scene> scene(new Scene(RGB(1, 2, 3)));
    // The area becomes the owner, so the pointer is released; left in the unique_ptr, the scene
    // would be deleted twice.
    m_preview->SendMessage(DragMessage::kDrop, 17, reinterpret_cast<LPARAM>(scene.release()));
    EXPECT_NE(m_preview->GetCurrentItem(), nullptr);
    m_preview->SendMessage(DragMessage::kStart, 0, 0);
    EXPECT_EQ(m_host.drags, std::vector<INT>{1});

    const POINT inside{kVideo.left + 100, kVideo.top + 100};
    // Unlike the kDrop messages above, this drop comes in through the window system and lands on
    // the window at the given point, which lies inside the video area.
    ASSERT_TRUE(win::user::InjectFileDrop({clip}, inside));
    Pump();
    ASSERT_NE(m_preview->GetCurrentItem(), nullptr);
    EXPECT_EQ(std::string(static_cast<Scene*>(m_preview->GetCurrentItem())->GetMediaPath()), clip);
    // A name longer than the drop's buffer is cut, and names no file.
    ASSERT_TRUE(win::user::InjectFileDrop({"/" + std::string(700, 'a') + ".avi"}, inside));
    Pump();
    // A file name that leads nowhere empties the preview, whereas a pipe or a folder in the next
    // test leaves the old clip in place.
    EXPECT_EQ(m_preview->GetCurrentItem(), nullptr);
}

// A pipe, a folder or a device named as a clip to preview (from the command
// line, a drop from the file manager or the library): refused by name at
// once, without waiting for a writer; the clip shown before stays shown.
TEST_F(PreviewAreaTest, APipeFolderOrDeviceToPreviewIsRefusedByNameWithoutWaiting)
{
    const std::string clip = ClipFile("shown.avi");
    m_preview->PreviewFile(clip.c_str(), 0, 0);
    Pump();
    ASSERT_NE(m_preview->GetCurrentItem(), nullptr);
    // Opening a pipe for reading waits until a writer comes, and this one has none, so the path
    // has to be judged before it is opened.
    testing_support::Fifo pipe(Path("pipe.avi"));
    std::filesystem::create_directory(Path("folder.avi"));
    const POINT inside{kVideo.left + 100, kVideo.top + 100};
    const struct Case {
        const char* what;
        std::string path;
        bool dropped;
    } cases[] = {
        {"a pipe", pipe.Path(), false},
        {"a pipe dropped", pipe.Path(), true},
        {"a folder", Path("folder.avi"), false},
        {"a device", "/dev/null", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // The boxes of the case before are dropped, so the count of one belongs to this path.
        m_boxes.clear();
        if (each.dropped)
            ASSERT_TRUE(win::user::InjectFileDrop({each.path}, inside));
        else
            m_preview->PreviewFile(each.path.c_str(), 0, 0);
        Pump();
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].find(each.path + " cannot be opened: it is a folder, a pipe or a device"),
                  std::string::npos)
            << m_boxes[0];
        // The clip is checked after each refusal, so a case that cleared the preview fails under
        // its own name.
        ASSERT_NE(m_preview->GetCurrentItem(), nullptr);
        EXPECT_EQ(std::string(static_cast<Scene*>(m_preview->GetCurrentItem())->GetMediaPath()), clip);
    }
    EXPECT_FALSE(pipe.Released()) << "the pipe was opened and waited on";
}

TEST_F(PreviewAreaTest, GrabCurrentFrameGivesTheFrameAtThePosition)
{
    const std::string clip = ClipFile("grab.avi");
    Scene scene(clip.c_str());
    m_preview->SetPreviewScene(&scene, 0);
    Pump();
    m_preview->SeekCommand(PanelMessage::kSeek, 400);
    // The DIB belongs to the caller, who frees it with FreeDib once the pixels are copied.
    BITMAPINFOHEADER* dib = m_preview->GrabCurrentFrame(TRUE);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(dib->biBitCount, 24);
    HeldPicture picture;
    picture.width = dib->biWidth;
    picture.height = std::abs(dib->biHeight);
    const BYTE* bits = GetDibBits(dib);
    const int stride = GetDibStride(dib);
    // The rows are collected top first, which for a positive height means starting at the last
    // stored row. The stride is used because rows of 24 bits a pixel are padded to four bytes. The
    // 255 fills the fourth byte that HeldPicture expects; the comparison does not read it.
    for (int y = 0; y < picture.height; ++y) {
        const BYTE* row = bits + static_cast<size_t>(dib->biHeight > 0 ? picture.height - 1 - y : y) * stride;
        for (int x = 0; x < picture.width; ++x)
            picture.bgra.insert(picture.bgra.end(), {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255});
    }
    FreeDib(dib);
    EXPECT_LT(DifferenceFromReference(picture, clip, 10), 6.0) << "frame 10, the one shown at 400 ms";
}

TEST_F(PreviewAreaTest, ProgressShowsInTheStatusPaneAndAProductionInTheTitle)
{
    m_preview->SetProgressText("Importing");
    m_preview->BeginProgress();
    // Progress counts in hundredths of a percent: 512 is 5.12, and 12345 is held at 10000 and
    // shows as 100.00. The figure is padded to five places, hence the extra space before 5.12.
    m_preview->SetProgress(12345);
    EXPECT_EQ(m_host.status, "Importing  100.00%");
    m_preview->SetProgress(512);
    EXPECT_EQ(m_host.status, "Importing   5.12%");

    m_host.iconic = TRUE;
    // The title shows the file's name without its folder, while the tool bar gets the full path.
    m_preview->SetProductionFile("/out/movie.avi");
    const std::string caption(Language(2016, "movie.avi"));
    EXPECT_EQ(Title(), caption);
    EXPECT_EQ(m_host.fileName, "/out/movie.avi");
    m_preview->SetProgress(2500);
    EXPECT_EQ(Title(), caption + "...  25.00%");
    EXPECT_GT(m_host.frameTitles, 0) << "a minimised main window shows the progress in its title";
    // A name too long for the title line is shortened, the figure never.
    const std::string name(300, 'n');
    // A name of 300 letters does not fit. The checks ask that the figure ends the title and that
    // the full name is gone, and leave open how the name is shortened.
    m_preview->SetProductionFile(("/out/" + name + ".avi").c_str());
    m_preview->SetProgress(4200);
    const std::string shortened = Title();
    const std::string figure = "...  42.00%";
    // The size is checked first, as the subtraction below would wrap around for a title shorter
    // than the figure.
    ASSERT_GT(shortened.size(), figure.size());
    EXPECT_EQ(shortened.substr(shortened.size() - figure.size()), figure);
    EXPECT_EQ(shortened.find(name), std::string::npos) << shortened;
    m_preview->SetProductionFile("/out/movie.avi");
    m_preview->EndProgress();
    EXPECT_EQ(Title(), caption + "...  100.00%");
    // A reset leaves a single space in both places, not an empty text.
    m_preview->ResetProgress();
    EXPECT_EQ(Title(), " ");
    EXPECT_EQ(m_host.status, " ");
}

} // namespace

namespace {

TEST_F(PreviewAreaTest, TheIdlePreviewAreaLooksAsKept)
{
    m_preview->SetTitle("Preview");
    m_preview->RefreshLabels();
    // The area and its children are painted at once, so the picture saved below does not depend on
    // paint messages still waiting.
    m_preview->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    const std::string shot = Path("preview-area.png");
    ASSERT_TRUE(display::SaveWindowPng(m_preview->GetSafeHwnd(), shot));
    EXPECT_TRUE(display_test::MatchesGoldenPng(shot, KESTRELON_PREVIEW_GOLDEN, "preview-area"));
}

// What the dissolve makes of two flat pictures at `progress`, 0x00RRGGBB.
DWORD DissolveOf(TransitionEffect& effect, COLORREF a, COLORREF b, double progress)
{
    // The expected colour comes from the effect itself, so the test checks that the mix reaches
    // the screen and not the formula of the mix. The pictures are flat, so the first pixel speaks
    // for the whole; its bytes are blue, green, red.
    CIplImage pictureA(16, 16, a), pictureB(16, 16, b), output(16, 16, 0);
    CIplAlphaMask mask(16, 16);
    effect.Blend(&pictureA, &pictureB, &output, &mask, 0, 0, 16, 16, progress, 2000, 16, 16, 1);
    const auto* pixel = reinterpret_cast<const BYTE*>(output.GetImage()->imageData);
    return static_cast<DWORD>(pixel[2]) << 16 | pixel[1] << 8 | pixel[0];
}

bool Near(DWORD pixel, DWORD expected, int tolerance)
{
    // Blue, green and red are compared one by one, each within the tolerance; the top byte is
    // ignored.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

TEST_F(PreviewAreaTest, UnderXARunPausedAtTheDissolvesMidpointShowsItsMix)
{
    display_test::XDesktop x;
    // Without an X server the test ends here with nothing checked.
    if (!x.Start(display_test::XDesktopOptions().KeepDisplayOnClose()))
        return;
    // The fixture's windows belong to the headless display, so they are destroyed before it is
    // stopped. SetUp then makes them anew on the other back end.
    TearDown();
    display::Stop();
    {
        display_test::ScopedEnvironment environment;
        if (!x.ChooseSdl(&environment))
            return;
        SetUp();
        const COLORREF red = RGB(220, 30, 30), blue = RGB(30, 30, 220);
        Place(0, new Scene(red));
        Place(2, new Scene(blue));
        // With scenes of 3000 ms and an overlap of 2000 the dissolve runs from 1000 to 3000, so
        // 2000 is its midpoint.
        static_cast<Scene*>(m_document->GetItem(0))->SetDuration(CMediaTime::FromMilliseconds(3000));
        static_cast<Scene*>(m_document->GetItem(2))->SetDuration(CMediaTime::FromMilliseconds(3000));
        Transition* dissolve = Dissolve();
        dissolve->GetEffect()->SetOverlapDuration(2.0f);
        Place(1, dissolve);
        m_preview->PlayStripRange(0, 2);
        m_preview->SeekCommand(PanelMessage::kSeek, 2000);
        Pump();
        m_preview->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        m_preview->RedrawActivePlayer();
        Pump();
        const INT position = m_preview->GetPosition();
        const std::string shot = testing_support::OutputFolder() + "/preview-area-dissolve-x.png";
        ASSERT_TRUE(display::SaveWindowPng(m_preview->GetSafeHwnd(), shot));
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
        CRect area;
        m_preview->GetClientRect(&area);
        EXPECT_EQ(width, area.Width());
        EXPECT_EQ(height, area.Height());
        CRect video = m_preview->GetVideoRect();
        // The video rectangle is relative to the player's window and the saved picture to the
        // area's, so it is moved before it serves as an index into the pixels.
        m_preview->GetVideoPlayer()->MapWindowPoints(m_preview.get(), &video);
        // The progress follows from the position read back: at 2000 it is (2000 - 1000) / 2000 =
        // 0.5.
        const DWORD expected = DissolveOf(*dissolve->GetEffect(), red, blue, (position - 1000) / 2000.0);
        const DWORD centre = pixels[static_cast<size_t>(video.CenterPoint().y) * width + video.CenterPoint().x];
        EXPECT_TRUE(Near(centre, expected, 12)) << std::hex << centre << " against " << expected;
        // The labels pane under the picture holds text: more than one colour.
        CRect labels;
        ::GetWindowRect(Window(m_preview->GetTransportPanel()), &labels);
        m_preview->ScreenToClient(&labels);
        std::set<DWORD> colours;
        for (LONG y = labels.top; y < std::min(labels.bottom, height); ++y)
            for (LONG x = labels.left; x < std::min(labels.right, width); ++x)
                colours.insert(pixels[static_cast<size_t>(y) * width + x]);
        EXPECT_GT(colours.size(), 4u) << "the transport with its labels is drawn";
        // The windows go while the X back end still runs. After the block the headless display and
        // the fixture are made again, since the framework calls TearDown once more when the test
        // is over and later tests expect that display.
        TearDown();
        display::Stop();
    }
    ASSERT_TRUE(display::Start(display::Backend::Headless));
    SetUp();
}

TEST_F(PreviewAreaTest, APassThroughWindowsMediaSceneLeavesPlayPauseAndStop)
{
    const std::string wmv = ClipFile("clip.wmv"), avi = ClipFile("clip.avi");
    struct Case {
        bool server;
        DWORD modes;
    };
    for (const Case c : {Case{false, 0x7603}, Case{true, 0x7E03}}) {
        SCOPED_TRACE(c.server ? "with a streaming server" : "without a streaming server");
        ASSERT_NO_FATAL_FAILURE(RemakeWithStreamingServer(c.server));
        // The subtype alone makes the scene count as Windows Media; the file behind it is an
        // ordinary clip with a .wmv name, which DirectShow can play.
        Scene scene(new WindowsMediaVideo(wmv.c_str()));
        INT kind = 0;
        ASSERT_TRUE(scene.GetPassThroughKind(&kind));
        ASSERT_EQ(kind, CPreviewArea::kPassThroughWindowsMedia);
        m_preview->SetPreviewScene(&scene, 0);
        Pump();
        ASSERT_EQ(m_preview->GetActivePlayerKind(), 2) << "DirectShow";
        m_preview->UpdateButtons();
        EXPECT_EQ(ModeMask(), c.modes & BuiltModeRows()) << std::hex << ModeMask();
        // The same eight buttons are checked in both rounds: a server may open a mode button, but
        // it changes nothing in the transport.
        for (INT id : {53363, 53364, 53375, QKLPlayCtrlPanel::kLoopButton})
            EXPECT_TRUE(TransportEnabled(id)) << id;
        for (INT id : {53367, 53373, 53371, 53369})
            EXPECT_FALSE(TransportEnabled(id)) << id;
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, kStreamingServers);
    // The four buttons that were off have to come back, so the limit belongs to the previewed
    // scene and must not stay behind in the panel.
    Scene plain(avi.c_str());
    m_preview->SetPreviewScene(&plain, 0);
    Pump();
    for (INT id : {53367, 53373, 53371, 53369})
        EXPECT_TRUE(TransportEnabled(id)) << id << ": another scene lifts the limit";
}

// With no mode open, every pass-through kind but RealMedia plays on the
// DirectShow player, which for a Windows Media codec (514) neither seeks
// away from the in point nor seeks back on a pause; RealMedia (1026) stays
// with the storyboard player (play opens it in the shell), and so does a
// clip with an effect (no pass-through), which that player draws as it is
// produced.
TEST_F(PreviewAreaTest, EachPassThroughKindPlaysOnItsPlayer)
{
    const std::string wmv = ClipFile("clip.wmv"), asf = ClipFile("clip.asf"), avi = ClipFile("clip.avi");
    playback_test::Clip realMedia;
    realMedia.container = "rm";
    realMedia.video = "rv10";
    const std::string rm = Path("clip.rm");
    ASSERT_TRUE(playback_test::WriteClip(rm, realMedia));
    // The title is what ends the pass-through: the clip is still Windows Media, yet the kind
    // becomes 0 and the storyboard player has to draw the scene.
    auto titled = [](std::shared_ptr<Scene> scene) {
        TextEffect text;
        text.SetTextUtf8("Summer 2026");
        scene->SetTextEffect(text);
        return scene;
    };
    auto windowsMedia = [](const std::string& path) {
        return std::make_shared<Scene>(new WindowsMediaVideo(path.c_str()));
    };
    auto file = [](const std::string& path) { return std::make_shared<Scene>(path.c_str()); };
    struct Case {
        const char* what;
        std::shared_ptr<Scene> scene;
        INT kind;
        INT player; // 1 storyboard, 2 DirectShow
        BOOL pauseAtEnd;
    };
    const Case cases[] = {
        {"Windows Media video in a .wmv file", windowsMedia(wmv), 514, 2, FALSE},
        {"Windows Media video in an .asf file", windowsMedia(asf), 514, 2, FALSE},
        {"another codec in a .wmv file", file(wmv), 4, 2, TRUE},
        {"a plain clip", file(avi), 4, 2, TRUE},
        {"RealMedia", file(rm), 1026, 1, TRUE},
        {"Windows Media video with a title", titled(windowsMedia(wmv)), 0, 1, TRUE},
    };
    // The scenes follow one another in the same area, so a player or pause setting carried over
    // from the scene before would fail the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind starts at -1, so a call that wrote nothing could not pass as kind 0.
        INT kind = -1;
        c.scene->GetPassThroughKind(&kind);
        ASSERT_EQ(kind, c.kind);
        m_preview->SetPreviewScene(c.scene.get(), 0);
        Pump();
        EXPECT_EQ(m_preview->GetActivePlayerKind(), c.player);
        // The flag belongs to the DirectShow player; while the storyboard player is active it may
        // be left from an earlier clip and says nothing about this one.
        if (c.player == 2) {
            EXPECT_EQ(m_preview->GetAMPlayer()->m_bPauseAtEnd, c.pauseAtEnd);
        }
    }
}

TEST_F(PreviewAreaTest, AVideoSceneWithAnEffectPlaysWithItsEffectsAsItIsProduced)
{
    // A plain clip plays through the DirectShow player (the test above).
    Scene titled(ClipFile("clip.avi").c_str());
    TextEffect text;
    text.SetTextUtf8("Summer 2026");
    titled.SetTextEffect(text);
    m_preview->SetPreviewScene(&titled, 0);
    Pump();
    EXPECT_EQ(m_preview->GetActivePlayerKind(), 1) << "the storyboard player draws the scene's title";
}

TEST_F(PreviewAreaTest, AScenePutBackAsANewItemIsPreviewedFromItsSlot)
{
    // The photo's scene previewed from its slot; an editing mode takes the
    // preview's copy back (keeping the source) and puts it into the slot as
    // a new item, which is then previewed: the preview comes from that slot,
    // so that the next Apply replaces it rather than adding a second copy.
    Place(0, new Scene(RGB(10, 20, 30)));
    // The test works with slot 2 and not slot 0, so an index that was merely reset to zero would
    // fail.
    Place(2, new Scene(RGB(40, 50, 60)));
    m_preview->SetPreviewScene(m_document->GetItem(2), 1);
    Pump();
    ASSERT_EQ(m_preview->GetCurrentSlotIndex(), 2);
    // The detached scene belongs to the test. A copy of it goes into the slot, so the item
    // previewed next is a different object from the one first previewed, and its slot has to be
    // found anew.
    std::unique_ptr<Scene> taken(m_preview->DetachScene(TRUE, FALSE));
    ASSERT_NE(taken, nullptr);
    m_document->SetItemAt(new Scene(*taken), 2);
    m_preview->SetPreviewScene(m_document->GetItem(2), 1);
    Pump();
    EXPECT_EQ(m_preview->GetCurrentSlotIndex(), 2);
}

TEST_F(PreviewAreaTest, AGraphEventReachesOnlyAnExistingDirectShowPlayer)
{
    const std::string clip = ClipFile("clip.avi");
    Scene scene(clip.c_str());
    m_preview->SetPreviewScene(&scene, 0);
    Pump();
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 2);
    // Nothing has been played so far, so a running timer below can only come from this notice.
    m_preview->PostMessage(kGraphEventMessage, 0, CPreviewArea::kLoopNotice);
    Pump();
    EXPECT_TRUE(m_preview->IsTimerRunning()) << "the loop notice plays";

    // An area whose window is up before its panels and players are made.
    CPreviewArea bare;
    bare.SetHost(&m_host);
    // Through the CWnd reference the plain window creation is called in place of the area's own
    // Create, which would make the panels and players.
    CWnd& window = bare;
    ASSERT_TRUE(window.Create(nullptr, "Preview", WS_CHILD, CRect(0, 0, 80, 60), &m_view, kPreviewId + 1));
    ASSERT_EQ(bare.GetAMPlayer(), nullptr);
    m_view.Clear();
    for (LPARAM event : {LPARAM{0}, CPreviewArea::kLoopNotice}) {
        // The event is tried both posted and sent. kLoopNotice is the harder of the two, as it
        // would start the timer if the absence of a player went unnoticed.
        bare.PostMessage(kGraphEventMessage, 0, event);
        Pump();
        EXPECT_EQ(bare.SendMessage(kGraphEventMessage, 0, event), 0);
        EXPECT_EQ(bare.GetActivePlayerKind(), 0) << event;
        EXPECT_FALSE(bare.IsTimerRunning()) << event;
        EXPECT_EQ(bare.GetAMPlayer(), nullptr) << event;
    }
    // The view is the parent and was cleared above, so an event passed on to it would show here.
    EXPECT_TRUE(m_view.Of(kGraphEventMessage).empty());
    EXPECT_TRUE(m_boxes.empty());
    // The window has to go before `bare` leaves its scope, while the object that handles its
    // messages still exists.
    bare.DestroyWindow();
}

TEST_F(PreviewAreaTest, ANewPreviewSizeRebuildsBothPlayersAndPlayGoesOn)
{
    constexpr INT kLarger = 6; // 352 x 288
    const std::string clip = ClipFile("clip.avi");
    Scene scene(clip.c_str());
    m_preview->SetPreviewScene(&scene, 0);
    Pump();
    m_preview->PlayPause();
    ASSERT_TRUE(m_preview->IsTimerRunning());
    // The size is set before the players are released, since the ones made in their place take
    // their picture size from it.
    m_preview->SetSizeIndex(kLarger);
    m_preview->ReleasePlayers();
    Pump();
    const RDXControl* storyboard = m_preview->GetRdxControl();
    const CAMPlayControl* directShow = m_preview->GetAMPlayer();
    ASSERT_NE(storyboard, nullptr);
    ASSERT_NE(directShow, nullptr);
    EXPECT_EQ(CSize(storyboard->GetWidth(), storyboard->GetHeight()), CSize(352, 288));
    EXPECT_EQ(CRect(directShow->m_rcVideo).Size(), CSize(352, 288));
    ASSERT_EQ(m_preview->GetActivePlayerKind(), 2) << "the clip is loaded again";
    EXPECT_FALSE(m_preview->IsTimerRunning()) << "the old players' playback ended with them";
    // Playback does not resume by itself; this second PlayPause shows that the reloaded clip can
    // be played and is not merely on display.
    m_preview->PlayPause();
    EXPECT_EQ(m_preview->GetActivePlayer()->GetPlayState(), CPlayControl::kPlaying);
    EXPECT_TRUE(m_preview->IsTimerRunning());
}

} // namespace
