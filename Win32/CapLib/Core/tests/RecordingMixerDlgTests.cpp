// The recording mixer dialog over the simulated sound card's mixer (the
// runtime's component) and over stand-in components for the cards and
// components that misbehave: its columns, the values it sets when a
// slider is released, the mixer's own changes while it is open, and the
// component handed to the capture mode dialog as it closes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Com/CreatorFactory.h"
#include "Platform/Com/Object.h"
#include "Platform/Outside/RecordingMixer/RecordingMixerClass.h"
#include "Win32/CapLib/Core/RecordingMixerDlg.h"
#include "Win32/CapLib/Core/tests/CaptureSettingsTestSupport.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Imaging/ResourceLoader.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

using namespace settings_test;

// These three are the Windows mixer API's own control type values for a volume fader, a
// multiplexer and a mute switch. Control() puts them into controlType, by which the dialog tells a
// slider's control from a check box's.
constexpr DWORD kVolume = 0x50030001;
constexpr DWORD kMux = 0x70010001;
constexpr DWORD kMute = 0x20010002;

// Another program's view of the simulated card's mixer.
struct CardValue {
    DWORD value = 0;
    LONG second = 0;
};
// Creates a new component on each call, so the value comes from the simulated card and not from
// anything the dialog's own component holds. The expectations are EXPECT and not ASSERT because an
// ASSERT cannot stand in a function that returns a value.
CardValue ReadCard(DWORD control)
{
    com::ComPtr<IRecordingMixer> mixer;
    EXPECT_EQ(CoCreateInstance(CLSID_RecordingMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IRecordingMixer,
                               mixer.ReceiveVoid()),
              S_OK);
    CardValue read;
    DWORD second = 0;
    EXPECT_EQ(mixer->GetControl(control, &read.value, &second), S_OK);
    // The component hands the balance over as a DWORD; the cast brings the sign back, so
    // 0xFFFFFFE2 reads as -30.
    read.second = static_cast<LONG>(second);
    return read;
}

// The slider's inner window sends the dialog what a user's drag sends.
void Scroll(HWND dialog, KLSliderCtrl* slider, UINT message, UINT code, int position)
{
    // The slider is moved before its notice goes out, as a drag would have done, so a handler that
    // asks the slider and one that reads the message find the same position. SendMessage returns
    // only when the dialog has handled the notice, so a test can check the card on the next line.
    slider->SetPos(position);
    ::SendMessageA(dialog, message, MAKEWPARAM(code, position),
                   reinterpret_cast<LPARAM>(slider->GetSlider()->GetHwnd()));
}

// Lets posted notices reach the dialog.
void Pump()
{
    MSG msg;
    // The inner loop runs until this thread's queue is empty, including messages posted by the
    // handlers it calls. The further passes pick up what arrives in between, and their fixed
    // number means the function always stops looking.
    for (int i = 0; i < 20; ++i)
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
}

// ---- a stand-in component of lines and controls given by the test

struct StandInLine {
    std::string name;
    std::vector<RecordingMixerControl> controls;
};

// What StandInMixer answers. The defaults describe a component that starts, has one device and no
// recording line; a test changes only what its case needs.
struct StandIn {
    bool failInit = false;
    DWORD devices = 1;
    std::vector<StandInLine> lines;
    // The id and value of each SetControl call in order. The call's third argument, the balance,
    // is not kept.
    std::vector<std::pair<DWORD, DWORD>> set;
};
// Global because the dialog creates the component itself through COM, so a test never holds a
// StandInMixer to configure. TearDown puts the defaults back, or one test's lines would show up in
// the next.
StandIn g_standIn;

// The bounds and the second value are taken as signed numbers and stored as the record's DWORDs
// with the same bits, so a lower bound of -10 is stored as 0xFFFFFFF6.
RecordingMixerControl Control(DWORD id, DWORD type, DWORD value, DWORD range, DWORD steps, LONG lower, LONG upper,
                              LONG second, DWORD flags, const char* name = "")
{
    // Zeroed first because strncpy is given one byte less than the field: the last byte stays 0
    // and ends even a name that was cut.
    RecordingMixerControl control{};
    std::strncpy(control.name, name, sizeof control.name - 1);
    control.controlId = id;
    control.controlType = type;
    control.value = value;
    control.valueRange = range;
    control.stepCount = steps;
    control.lowerBound = static_cast<DWORD>(lower);
    control.upperBound = static_cast<DWORD>(upper);
    control.secondValue = static_cast<DWORD>(second);
    control.displayFlags = flags;
    return control;
}

class StandInMixer final : public com::Object<com::Implements<IRecordingMixer, IID_IRecordingMixer>> {
public:
    HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Init(HWND) override { return g_standIn.failInit ? E_FAIL : S_OK; }
    // A device count of 0 goes with a null array, which is the case of a machine without a mixer
    // device. Otherwise the array comes from CoTaskMemAlloc, the allocator a COM caller frees
    // with.
    HRESULT STDMETHODCALLTYPE GetDevices(DWORD* count, RecordingMixerLine** devices) override
    {
        *count = g_standIn.devices;
        *devices = g_standIn.devices ? static_cast<RecordingMixerLine*>(CoTaskMemAlloc(sizeof(RecordingMixerLine) *
                                                                                        g_standIn.devices))
                                     : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SelectDevice(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetLines(DWORD, DWORD* count, RecordingMixerLine** lines) override
    {
        *count = static_cast<DWORD>(g_standIn.lines.size());
        *lines = nullptr;
        if (g_standIn.lines.empty())
            return S_OK;
        *lines = static_cast<RecordingMixerLine*>(CoTaskMemAlloc(sizeof(RecordingMixerLine) * *count));
        for (size_t i = 0; i < g_standIn.lines.size(); ++i) {
            // Each record is cleared before its name is copied in, so a short name ends in zeros.
            // A name of 300 characters is cut to the field's size and leaves no terminator, so the
            // reader has to stop at the field's end.
            RecordingMixerLine& line = (*lines)[i];
            line = RecordingMixerLine{};
            // A name may fill the whole field without its terminator.
            std::memcpy(line.name, g_standIn.lines[i].name.data(),
                        std::min(g_standIn.lines[i].name.size(), sizeof line.name));
            // Line ids start at 0xB0000 and not at 0, so a caller that passes a line's index where
            // its id belongs is refused by SelectLine.
            line.lineId = 0xB0000 + static_cast<DWORD>(i);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SelectLine(DWORD id) override
    {
        // With three lines the ids 0xB0000 to 0xB0002 are taken and 0xB0003 is refused. A refused
        // id leaves the earlier selection in place.
        if (id < 0xB0000 || id - 0xB0000 >= g_standIn.lines.size())
            return E_INVALIDARG;
        m_line = id - 0xB0000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetControls(DWORD* count, RecordingMixerControl** controls) override
    {
        // Answers for the line last given to SelectLine, or for the first line if there was no
        // such call. The component must therefore have at least one line by the time this is
        // called.
        const std::vector<RecordingMixerControl>& all = g_standIn.lines[m_line].controls;
        *count = static_cast<DWORD>(all.size());
        *controls = all.empty() ? nullptr
                                : static_cast<RecordingMixerControl*>(CoTaskMemAlloc(sizeof(RecordingMixerControl) *
                                                                                     all.size()));
        // For a line without controls the target is null, but the range is empty, so nothing is
        // written through it.
        std::copy(all.begin(), all.end(), *controls);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetControl(DWORD id, DWORD value, DWORD) override
    {
        g_standIn.set.emplace_back(id, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetControl(DWORD, DWORD* value, DWORD* second) override
    {
        *value = *second = 0;
        return S_OK;
    }

private:
    size_t m_line = 0;
};

HRESULT CreateStandIn(REFIID riid, void** object) { return com::CreateObject<StandInMixer>(riid, object); }
// Registered as the component's creator, this makes the creation itself fail, which is a different
// case from a component that is created and then fails in Init.
HRESULT CreateNothing(REFIID, void** object)
{
    *object = nullptr;
    return REGDB_E_CLASSNOTREG;
}

class RecordingMixerDialog : public CaptureSettingsTest {
protected:
    void TearDown() override
    {
        // The program's component again, and the card as it starts.
        outside::RegisterRecordingMixerClass();
        // Controls 20, 22 and 24 are the volumes of the three simulated lines. They go back to
        // full volume and a centred balance because the card's state outlasts the dialog and would
        // reach the next test.
        for (DWORD line = 0; line < 3; ++line) {
            outside::ChangeSimulatedMixerControl(20 + 2 * line, 65535, 0);
        }
        // Selecting control 19 makes the line input the recording source again, which the first
        // test relies on.
        outside::ChangeSimulatedMixerControl(19, 1, 0);
        g_standIn = StandIn{};
        CaptureSettingsTest::TearDown();
    }
    // Runs the dialog for audio device 0 with the steps, each given the
    // dialog object and its window.
    INT_PTR RunMixer(std::vector<std::function<void(CRecordingMixerDlg&, HWND)>> steps, bool close = true)
    {
        CRecordingMixerDlg dialog(0, nullptr, m_dialog.get());
        std::vector<Step> wrapped;
        // Each step is copied into its wrapper, while the dialog is captured by reference; that
        // holds because Run below returns before the dialog object goes out of scope. The window
        // Run passes is ignored in favour of the mixer dialog's own.
        for (auto& step : steps)
            wrapped.push_back([&dialog, step](HWND) { step(dialog, dialog.GetSafeHwnd()); });
        // A test whose dialog ends by itself passes false: there would be no window left to click
        // OK in.
        if (close)
            wrapped.push_back([&dialog](HWND) { Click(dialog.GetSafeHwnd(), IDOK); });
        m_lines = 0;
        const INT_PTR result = Run(std::move(wrapped), [&] { return dialog.DoModal(); });
        m_lines = dialog.GetLineCount();
        return result;
    }
    // Takes the place of the simulated card's component for later creations, until TearDown
    // registers that one again.
    void UseStandIn() { com::RegisterBuiltinClass(CLSID_RecordingMixer, &com::GetBuiltinClassObject<&CreateStandIn>); }

    int m_lines = 0;
};

TEST_F(RecordingMixerDialog, ThreeLinesGiveThreeColumnsWithTheirCheckBoxes)
{
    OpenDialog();
    RunMixer({[](CRecordingMixerDlg& dialog, HWND window) {
        EXPECT_EQ(dialog.GetLineCount(), 3);
        // The check box ids are not consecutive: the columns use 1600, 1602 and 1603, and 1601
        // must not exist. Code that needs a column's id gets it from CheckId and not by adding to
        // 1600.
        for (int id : {1600, 1602, 1603})
            EXPECT_NE(::GetDlgItem(window, id), nullptr) << id;
        EXPECT_EQ(::GetDlgItem(window, 1601), nullptr);
        EXPECT_TRUE(Checked(window, 1600)) << "the line input records";
        EXPECT_FALSE(Checked(window, 1602));
        EXPECT_TRUE(Enabled(window, 1600));
        EXPECT_TRUE(Enabled(window, 1603));
        RECT name = ClientRectOfItem(window, CRecordingMixerDlg::IDC_LINE_NAME);
        RECT frame{};
        ::GetWindowRect(window, &frame);
        // A column is as wide as the name field plus a gap of 2, and the frame adds 10 once. With
        // a name field 80 wide that would be 3 x 82 + 10 = 256.
        EXPECT_EQ(frame.right - frame.left, 3 * (name.right - name.left + 2) + 10);
        // Columns side by side: every check box right of the one before.
        RECT first = ClientRectOfItem(window, 1600), second = ClientRectOfItem(window, 1602),
             third = ClientRectOfItem(window, 1603);
        EXPECT_EQ(second.left - first.left, name.right - name.left + 2);
        EXPECT_EQ(third.left - second.left, name.right - name.left + 2);
        const std::vector<std::string> texts = StaticTexts(window);
        for (const char* text : {"Line In", "Microphone", "CD Audio"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Volume"), 3);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Balance"), 3);
        for (int line = 0; line < 3; ++line) {
            ASSERT_NE(dialog.GetVolumeSlider(line), nullptr);
            EXPECT_EQ(dialog.GetVolumeSlider(line)->GetPos(), 0) << "full volume is the top";
            EXPECT_EQ(dialog.GetBalanceSlider(line)->GetPos(), 0);
        }
    }});
}

TEST_F(RecordingMixerDialog, ALineNameShowsItsFirstTwoWords)
{
    // The cut falls before the space that ends the second word. A leading space is kept and does
    // not count as a word, so " Aux In Two" shows as " Aux In".
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"Line In Rear", "Line In"}, {"Microphone", "Microphone"}, {"CD Audio", "CD Audio"},
        {" Aux In Two", " Aux In"}, {"A B C D", "A B"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(CRecordingMixerDlg::ShownLineName(c.name, std::strlen(c.name) + 1)), c.shown) << c.name;
    // A name that fills the record's whole field is cut at its end.
    const std::string full(256, 'x');
    // The 256 bytes hold no terminator, so only the length that is passed stops the scan.
    EXPECT_EQ(CRecordingMixerDlg::ShownLineName(full.data(), 256).GetLength(), 256);
}

TEST_F(RecordingMixerDialog, AVolumeSliderChangesTheVolumeOnlyWhenReleased)
{
    OpenDialog();
    RunMixer({[](CRecordingMixerDlg& dialog, HWND window) {
        Scroll(window, dialog.GetVolumeSlider(1), WM_VSCROLL, SB_THUMBTRACK, 10);
        EXPECT_EQ(ReadCard(22).value, 65535u) << "dragging changes nothing yet";
        Scroll(window, dialog.GetVolumeSlider(1), WM_VSCROLL, SB_ENDSCROLL, 10);
        // The range of 65535 over 31 steps gives 2114 a step in whole numbers. Position 0 is the
        // top, so position 10 leaves 21 steps, and 2114 x 21 = 44394 is written.
        EXPECT_EQ(ReadCard(22).value, 2114u * 21) << "31 steps of 2114, ten below the top";
        Scroll(window, dialog.GetBalanceSlider(1), WM_HSCROLL, SB_THUMBTRACK, 40);
        EXPECT_EQ(ReadCard(22).second, 0);
        Scroll(window, dialog.GetBalanceSlider(1), WM_HSCROLL, SB_ENDSCROLL, 40);
        // The balance slider's position is the value itself and needs no step arithmetic.
        EXPECT_EQ(ReadCard(22).second, 40);
        EXPECT_EQ(ReadCard(22).value, 2114u * 21) << "the balance keeps the volume";
    }});
}

TEST_F(RecordingMixerDialog, ChangesMadeElsewhereMoveTheControlsWhileItIsOpen)
{
    OpenDialog();
    RunMixer({[](CRecordingMixerDlg& dialog, HWND window) {
        // Eleven steps of 2114 above the bottom is position 31 - 11 = 20, as the slider counts
        // from the top. The balance of -30 travels as a DWORD and must come back with its sign.
        ASSERT_EQ(outside::ChangeSimulatedMixerControl(24, 2114 * 11, static_cast<DWORD>(-30)), S_OK);
        ASSERT_EQ(outside::ChangeSimulatedMixerControl(21, 1, 0), S_OK);
        // The card's notices are posted and not sent, so until the queue is pumped the dialog
        // still shows the old state.
        Pump();
        EXPECT_EQ(dialog.GetVolumeSlider(2)->GetPos(), 20);
        EXPECT_EQ(dialog.GetBalanceSlider(2)->GetPos(), -30);
        EXPECT_TRUE(Checked(window, 1602));
        EXPECT_FALSE(Checked(window, 1600)) << "the choice left the line input";
    }});
}

TEST_F(RecordingMixerDialog, ACheckBoxShowsWhatTheMixerAnswers)
{
    OpenDialog();
    RunMixer({[](CRecordingMixerDlg&, HWND window) {
        ::CheckDlgButton(window, 1603, BST_CHECKED);
        // The card is read right after the click, but the boxes only after Pump, since they follow
        // the mixer's notices.
        Click(window, 1603);
        EXPECT_EQ(ReadCard(23).value, 1u);
        Pump();
        EXPECT_TRUE(Checked(window, 1603));
        EXPECT_FALSE(Checked(window, 1600));
    }});
}

TEST_F(RecordingMixerDialog, ClosingHandsTheComponentToTheCaptureDialog)
{
    OpenDialog();
    // With no steps of its own, RunMixer adds just the click on OK.
    EXPECT_EQ(RunMixer({}), IDOK);
    ASSERT_NE(m_dialog->recordingMixer, nullptr);
    DWORD value = 0, second = 0;
    EXPECT_EQ(m_dialog->recordingMixer->GetControl(19, &value, &second), S_OK);
    // The capture dialog's reference is the last.
    m_dialog->recordingMixer->AddRef();
    // One reference was added on the line before, so a count of 1 after Release shows that the
    // closed mixer dialog kept none of its own.
    EXPECT_EQ(m_dialog->recordingMixer->Release(), 1u);
    // A second dialog's component replaces the first.
    IRecordingMixer* first = m_dialog->recordingMixer;
    // This reference keeps the first component alive through the second run. Without it the second
    // could be created at the same address and the comparison of pointers would mean nothing.
    first->AddRef();
    RunMixer({});
    EXPECT_NE(m_dialog->recordingMixer, first);
    EXPECT_EQ(first->Release(), 0u) << "the capture dialog let the first one go";
}

TEST_F(RecordingMixerDialog, WithoutAComponentItSaysSoAndCloses)
{
    OpenDialog();
    com::RegisterBuiltinClass(CLSID_RecordingMixer, &com::GetBuiltinClassObject<&CreateNothing>);
    // No closing step is given, because the dialog has to end itself with 0 when it has no
    // component.
    EXPECT_EQ(RunMixer({}, false), 0);
    CString missing;
    missing.LoadString(61384);
    // Comparing the whole list checks that exactly one message box came up, with the text of
    // string 61384.
    EXPECT_EQ(m_boxes, std::vector<std::string>{std::string(missing)});
    EXPECT_EQ(m_dialog->recordingMixer, nullptr);
}

TEST_F(RecordingMixerDialog, CardsWithNothingToShowCloseWithoutAWord)
{
    OpenDialog();
    UseStandIn();
    struct Case {
        const char* what;
        StandIn standIn;
    };
    // The failing component and the one without a device each have a line to show, so the missing
    // line cannot be what closes the dialog in those two cases.
    StandIn failing;
    failing.failInit = true;
    failing.lines = {{"Line", {}}};
    StandIn noDevice;
    noDevice.devices = 0;
    noDevice.lines = {{"Line", {}}};
    const Case cases[] = {{"no recording line", StandIn{}}, {"Init fails", failing}, {"no mixer device", noDevice}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_standIn = c.standIn;
        EXPECT_EQ(RunMixer({}, false), 0);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(m_dialog->recordingMixer, nullptr);
    }
}

TEST_F(RecordingMixerDialog, NineLinesWidenTheDialogWithoutOverlap)
{
    OpenDialog();
    UseStandIn();
    for (int line = 0; line < 9; ++line)
        g_standIn.lines.push_back({"Line " + std::to_string(line + 1),
                                   {Control(20 + 2 * line, kVolume, 100, 1000, 10, -50, 50, 0, 3),
                                    Control(19 + 2 * line, kMux, line == 4, 1, 1, 0, 1, 0, 8)}});
    RunMixer({[](CRecordingMixerDlg& dialog, HWND window) {
        EXPECT_EQ(dialog.GetLineCount(), 9);
        std::vector<RECT> boxes;
        for (int line = 0; line < 9; ++line) {
            // The ids come from CheckId because with nine columns they have gaps.
            const int id = CRecordingMixerDlg::CheckId(line);
            ASSERT_NE(::GetDlgItem(window, id), nullptr) << id;
            boxes.push_back(ClientRectOfItem(window, id));
        }
        for (size_t i = 1; i < boxes.size(); ++i)
            EXPECT_GE(boxes[i].left, boxes[i - 1].right) << i;
        for (int line = 0; line < 9; ++line) {
            RECT volume{}, next{};
            ::GetWindowRect(dialog.GetVolumeSlider(line)->GetSlider()->GetHwnd(), &volume);
            // The last column has no neighbour to compare with; its right edge is checked against
            // the client area below.
            if (line + 1 < 9) {
                ::GetWindowRect(dialog.GetVolumeSlider(line + 1)->GetSlider()->GetHwnd(), &next);
                EXPECT_LE(volume.right, next.left) << line;
            }
        }
        RECT client{};
        ::GetClientRect(window, &client);
        EXPECT_LE(boxes.back().right, client.right) << "the last column fits";
        RECT ok = ClientRectOfItem(window, IDOK);
        EXPECT_LE(ok.right, client.right);
        // Only the fifth line's multiplexer was given the value 1, so its box is the one that must
        // be checked.
        EXPECT_TRUE(Checked(window, CRecordingMixerDlg::CheckId(4)));
        EXPECT_EQ(dialog.GetVolumeSlider(0)->GetPos(), 9) << "100 of 1000 over 10 steps is one from the bottom";
    }});
}

// A balance below the control's lower bound stands at the lower end of the
// slider, not at the opposite one.
TEST_F(RecordingMixerDialog, ABalanceBelowTheLowerBoundStandsAtTheLowerEnd)
{
    OpenDialog();
    UseStandIn();
    struct Case {
        LONG second;
        int position;
    };
    // The first two balances lie outside -100..100 and are held at the nearer end; the third lies
    // inside and stays. As a DWORD, -150 is a very large number, so a comparison without sign
    // would put it at the upper end.
    for (const Case& c : {Case{-150, -100}, Case{150, 100}, Case{-40, -40}}) {
        SCOPED_TRACE(c.second);
        g_standIn.lines = {{"Line", {Control(20, kVolume, 500, 1000, 10, -100, 100, c.second, 3)}}};
        RunMixer({[&](CRecordingMixerDlg& dialog, HWND) {
            EXPECT_EQ(dialog.GetBalanceSlider(0)->GetPos(), c.position);
        }});
    }
}

TEST_F(RecordingMixerDialog, ControlsWithoutStepsOrRangeAndUnknownNoticesChangeNothing)
{
    OpenDialog();
    UseStandIn();
    // The first line has an overlong name and a volume with neither range nor steps, the second a
    // range without steps and a named mute switch, and the third no controls at all.
    g_standIn.lines = {
        {std::string(300, 'n'), {Control(20, kVolume, 500, 0, 0, -10, 10, 0, 3)}},
        {"Mic", {Control(22, kVolume, 500, 1000, 0, -10, 10, 5, 1), Control(21, kMute, 1, 1, 1, 0, 1, 0, 8, "Mute")}},
        {"Bare", {}},
    };
    RunMixer({[](CRecordingMixerDlg& dialog, HWND window) {
        EXPECT_EQ(dialog.GetLineCount(), 3);
        EXPECT_EQ(Text(window, 1602), "Mute") << "a MUTE control names its box";
        EXPECT_TRUE(Checked(window, 1602));
        EXPECT_FALSE(Enabled(window, 1603));
        EXPECT_FALSE(Checked(window, 1603)) << "a line without a selection shows its box clear";
        // A line without a volume control still has a slider object, so GetVolumeSlider can be
        // followed without a null check, but its window is hidden.
        EXPECT_FALSE(::IsWindowVisible(dialog.GetVolumeSlider(2)->GetSlider()->GetHwnd()));
        // Step count 0 counts as one step: half of the range is its bottom.
        EXPECT_EQ(dialog.GetVolumeSlider(1)->GetPos(), 1);
        // A released slider over no steps sets nothing.
        Scroll(window, dialog.GetVolumeSlider(1), WM_VSCROLL, SB_ENDSCROLL, 0);
        EXPECT_TRUE(g_standIn.set.empty());
        ::SendMessageA(window, CRecordingMixerDlg::MM_MIXM_LINE_CHANGE, 0, 0xC0000);
        ::SendMessageA(window, CRecordingMixerDlg::MM_MIXM_CONTROL_CHANGE, 0, 99);
        EXPECT_TRUE(Checked(window, 1602));
    }});
}

// The skin's slider tracks of the mixer are in the bitmap module.
TEST_F(RecordingMixerDialog, TheBitmapModuleHoldsTheMixersTracks)
{
    CResourceSwitch bitmaps(kResourceBitmaps);
    CResourceLoader loader;
    struct Case {
        UINT id;
        bool horizontal;
    };
    for (const Case& c : {Case{CRecordingMixerDlg::kHorizontalTrack, true}, Case{CRecordingMixerDlg::kVerticalTrack, false}}) {
        std::unique_ptr<CGdiBitmap> track(loader.LoadBitmapById(c.id));
        // A failed load has to stop the test here, as the size is read through the pointer next.
        ASSERT_TRUE(track) << c.id;
        const CGfxSize size = track->GetSize();
        // Only the orientation is checked: the horizontal track must be wider than it is tall, the
        // vertical one must not be.
        EXPECT_EQ(size.cx > size.cy, c.horizontal) << c.id;
    }
}

} // namespace
