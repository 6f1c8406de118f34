// The recording mixer component: over the simulated sound card (devices in
// the order of the audio capture devices, three recording lines, their
// records, values and change notices), and its ALSA back end's mapping of a
// card's elements, checked against a fake of the mixer calls.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/Outside/RecordingMixer/AlsaMixer.h"
#include "Platform/Outside/RecordingMixer/RecordingMixer.h"
#include "Platform/Outside/RecordingMixer/RecordingMixerClass.h"
#include "Platform/Win/Win32.h"

namespace {

using namespace outside::mixer;

// The messages of a kind posted to the window, in order, each its lParam.
std::vector<DWORD> Posted(HWND window, UINT message)
{
    // Messages are removed as they are read, so each call returns only what was posted since the
    // last one. The filter admits the one message and leaves others in the queue.
    std::vector<DWORD> ids;
    MSG msg;
    while (PeekMessageA(&msg, window, message, message, PM_REMOVE))
        ids.push_back(static_cast<DWORD>(msg.lParam));
    return ids;
}

// Copies an array handed out by the component and then frees it, since the caller owns it.
// Afterwards the pointer must not be read, only passed to another call to be filled again. A count
// of 0 with a null array gives an empty vector.
template <typename Record> std::vector<Record> Take(DWORD count, Record* array)
{
    std::vector<Record> records(array, array + count);
    CoTaskMemFree(array);
    return records;
}

// Gives each test a fresh component over the simulated card and a window to receive its change
// messages. Init is left to the tests, because one of them passes no window.
class SimulatedMixerComponent : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment selects the simulated card and its one audio device, so it is set before
        // the component is created.
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "audio=Sound Blaster Live", 1);
        // The simulated card is shared by the whole process, so values set by an earlier test
        // would otherwise still be there.
        dshow::capture::ResetSimulatedSoundCard();
        ASSERT_EQ(CoCreateInstance(CLSID_RecordingMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IRecordingMixer,
                                   m_mixer.ReceiveVoid()),
                  S_OK);
        m_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The component is released before its window goes, so it no longer holds a window that
        // has been destroyed. The card is then reset for whichever test comes next.
        m_mixer.Reset();
        DestroyWindow(m_window);
        dshow::capture::ResetSimulatedSoundCard();
        unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
    }
    // GetControls takes no line and answers for the selected one, so the line is selected first.
    // This changes the component's selection for the calls that follow.
    std::vector<RecordingMixerControl> ControlsOf(DWORD line)
    {
        EXPECT_EQ(m_mixer->SelectLine(line), S_OK);
        DWORD count = 0;
        RecordingMixerControl* array = nullptr;
        EXPECT_EQ(m_mixer->GetControls(&count, &array), S_OK);
        return Take(count, array);
    }

    com::ComPtr<IRecordingMixer> m_mixer;
    HWND m_window = nullptr;
};

TEST_F(SimulatedMixerComponent, TheDevicesAreTheAudioCaptureDevicesAndTheLinesTheCardsRecordingLines)
{
    ASSERT_EQ(m_mixer->Init(m_window), S_OK);
    DWORD count = 0;
    RecordingMixerLine* array = nullptr;
    ASSERT_EQ(m_mixer->GetDevices(&count, &array), S_OK);
    std::vector<RecordingMixerLine> devices = Take(count, array);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_STREQ(devices[0].name, "Sound Blaster Live");
    // There is one device, so index 1 is the first one out of range.
    EXPECT_EQ(m_mixer->SelectDevice(1), E_INVALIDARG);
    ASSERT_EQ(m_mixer->SelectDevice(0), S_OK);

    ASSERT_EQ(m_mixer->GetLines(0, &count, &array), S_OK);
    std::vector<RecordingMixerLine> lines = Take(count, array);
    ASSERT_EQ(lines.size(), 3u);
    const char* names[] = {"Line In", "Microphone", "CD Audio"};
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(names[line]);
        EXPECT_STREQ(lines[line].name, names[line]);
        // Line ids run on from 0xB0000 in the order of the lines, so the CD is 0xB0002.
        EXPECT_EQ(lines[line].lineId, 0xB0000u + line);
        std::vector<RecordingMixerControl> controls = ControlsOf(lines[line].lineId);
        ASSERT_EQ(controls.size(), 2u);
        const RecordingMixerControl& select = controls[0];
        // Each line has two ids, its switch first and then its volume: 19 and 20 for the line
        // input, 21 and 22 for the microphone, 23 and 24 for the CD. The other tests use these
        // numbers directly.
        EXPECT_EQ(select.controlId, 19u + 2 * line);
        EXPECT_EQ(select.controlType, 0x70010001u);
        EXPECT_EQ(select.value, line == 0 ? 1u : 0u) << "the line input records first";
        // The flags follow the switch: 4 while the line is chosen and 8 while it is not.
        EXPECT_EQ(select.displayFlags, line == 0 ? 4u : 8u);
        const RecordingMixerControl& volume = controls[1];
        EXPECT_EQ(volume.controlId, 20u + 2 * line);
        EXPECT_EQ(volume.controlType, 0x50030001u);
        EXPECT_EQ(volume.value, 65535u);
        EXPECT_EQ(volume.valueRange, 65535u);
        EXPECT_EQ(volume.stepCount, 31u);
        // The bounds are signed numbers carried in unsigned fields, so -100 arrives as 0xFFFFFF9C
        // and has to be cast back before comparing.
        EXPECT_EQ(static_cast<LONG>(volume.lowerBound), -100);
        EXPECT_EQ(static_cast<LONG>(volume.upperBound), 100);
        // The second value of a volume is its balance, from -100 for left to 100 for right, with 0
        // in the middle.
        EXPECT_EQ(volume.secondValue, 0u);
        EXPECT_EQ(volume.displayFlags, 3u);
    }
    // The lines end at 0xB0002, so this is the first id past them.
    EXPECT_EQ(m_mixer->SelectLine(0xB0003), E_INVALIDARG);
}

// What the kind-14 set-up does without choosing a device: the first line
// and its switch are there.
TEST_F(SimulatedMixerComponent, WithoutADeviceChosenTheFirstIsUsed)
{
    // A null window is allowed: the component must still read and set controls with nowhere to
    // post changes.
    ASSERT_EQ(m_mixer->Init(nullptr), S_OK);
    ASSERT_EQ(m_mixer->SelectLine(0xB0000), S_OK);
    DWORD value = 0, second = 0;
    ASSERT_EQ(m_mixer->GetControl(19, &value, &second), S_OK);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(m_mixer->SetControl(19, 0, 0), S_OK);
    ASSERT_EQ(m_mixer->GetControl(19, &value, &second), S_OK);
    EXPECT_EQ(value, 0u);
    // Switching off the chosen line leaves the card with no line at all; the choice does not pass
    // to another one.
    EXPECT_EQ(dshow::capture::SimulatedSoundCard().selected, -1) << "nothing records";
}

TEST_F(SimulatedMixerComponent, ValuesSetReachTheCardAndEveryChangeIsPosted)
{
    ASSERT_EQ(m_mixer->Init(m_window), S_OK);
    ASSERT_EQ(m_mixer->SelectDevice(0), S_OK);
    // Through the component: the volume and balance of the microphone.
    ASSERT_EQ(m_mixer->SetControl(22, 2114 * 10, static_cast<DWORD>(-40)), S_OK);
    {
        dshow::capture::SoundCardMixer& card = dshow::capture::SimulatedSoundCard();
        EXPECT_EQ(card.lines[1].volume, 21140);
        EXPECT_EQ(card.lines[1].balance, -40);
    }
    // The component's own change is posted to its window as well, once, under the id of the volume
    // alone.
    EXPECT_EQ(Posted(m_window, 0x3D1), std::vector<DWORD>{22});
    DWORD value = 0, second = 0;
    ASSERT_EQ(m_mixer->GetControl(22, &value, &second), S_OK);
    EXPECT_EQ(value, 21140u);
    EXPECT_EQ(static_cast<LONG>(second), -40);

    // As another program: choosing the CD takes the choice from the line input.
    ASSERT_EQ(outside::ChangeSimulatedMixerControl(23, 1, 0), S_OK);
    EXPECT_EQ(dshow::capture::SimulatedSoundCard().selected, 2);
    // The switch that was changed comes first, then those of the other lines in order. The
    // microphone's 21 is told too, although it was off before and stays off.
    EXPECT_EQ(Posted(m_window, 0x3D1), (std::vector<DWORD>{23, 19, 21}));
    ASSERT_EQ(m_mixer->GetControl(19, &value, &second), S_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(outside::ChangeSimulatedMixerControl(99, 1, 0), E_INVALIDARG);

    // A second component hears of the first one's change too.
    com::ComPtr<IRecordingMixer> other;
    // Both components work on the same simulated card, each with its own window, so a change made
    // through one must be posted to the other's window.
    ASSERT_EQ(CoCreateInstance(CLSID_RecordingMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IRecordingMixer,
                               other.ReceiveVoid()),
              S_OK);
    HWND otherWindow = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(other->Init(otherWindow), S_OK);
    ASSERT_EQ(other->SelectDevice(0), S_OK);
    ASSERT_EQ(m_mixer->SetControl(20, 0, 0), S_OK);
    EXPECT_EQ(Posted(otherWindow, 0x3D1), std::vector<DWORD>{20});
    // Released before its window is destroyed, the same order as in TearDown.
    other.Reset();
    DestroyWindow(otherWindow);
}

TEST(RecordingMixerComponent, WithoutAudioDevicesThereIsNothingToChoose)
{
    // This test stands outside the fixture, so it sets up the environment itself and clears the
    // device names at the end. An empty list after "audio=" means no audio device.
    setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "audio=", 1);
    com::ComPtr<IRecordingMixer> mixer;
    ASSERT_EQ(CoCreateInstance(CLSID_RecordingMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IRecordingMixer,
                               mixer.ReceiveVoid()),
              S_OK);
    // Starts at 7 so that the zero below shows the call wrote the count.
    DWORD count = 7;
    RecordingMixerLine* array = nullptr;
    ASSERT_EQ(mixer->GetDevices(&count, &array), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(mixer->SelectDevice(0), E_INVALIDARG);
    // With no device to hold lines, selecting one gives E_FAIL, not the E_INVALIDARG that an
    // unknown line gets on a present card. Asking for the lines still succeeds, with none.
    EXPECT_EQ(mixer->SelectLine(0xB0000), E_FAIL);
    EXPECT_EQ(mixer->GetLines(0, &count, &array), S_OK);
    EXPECT_EQ(count, 0u);
    unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
}

// ---- the ALSA back end against a fake card

// A card's simple-mixer elements in memory; an eventfd stands for the
// mixer's poll descriptor, signalled when "another program" changes it.
class FakeCard final : public AlsaMixerApi {
public:
    // Hides the base class's Element within this class, which is why the overrides spell out
    // AlsaMixerApi::Element. That one is an opaque pointer, and here it points to one of these
    // records.
    struct Element {
        Element() = default;
        Element(std::string elementName) : name(std::move(elementName)) {}
        std::string name;
        int index = 0;
        bool active = true;
        bool volume = false;
        bool captureSwitch = false;
        bool mono = false;
        long minimum = 0, maximum = 0;
        // Index 0 is the left channel and 1 the right. A mono element uses only the first.
        long channels[2] = {0, 0};
        bool on = false;
        // Being non-empty is what makes IsCaptureEnumerated true, so an ordinary element must
        // leave this empty.
        std::vector<std::string> items; // an enumerated capture element
        int item = 0;
    };

    explicit FakeCard(std::vector<Element> elements) : m_elements(std::move(elements))
    {
        // Non-blocking, so that reading it when nothing was signalled returns at once and does not
        // hold up the caller.
        m_event = eventfd(0, EFD_NONBLOCK);
    }
    ~FakeCard() override { close(m_event); }

    // As another program: changes an element and wakes the watcher.
    void Change(size_t element, const std::function<void(Element&)>& change)
    {
        // The element changes before the signal is written, so a watcher that wakes finds the new
        // value. The write must be of eight bytes, as an eventfd requires, and makes the
        // descriptor readable.
        change(m_elements[element]);
        const uint64_t one = 1;
        ssize_t written = write(m_event, &one, sizeof one);
        (void)written;
    }
    Element& At(size_t element) { return m_elements[element]; }

    bool Open(const std::string& card) override
    {
        // The name is kept for the tests to check. The card "hw:9" plays the one that cannot be
        // opened; any other name succeeds.
        opened = card;
        return card != "hw:9";
    }
    std::vector<AlsaMixerApi::Element> Elements() override
    {
        // Hands out pointers into m_elements. They stay valid because the vector is never resized
        // after construction; only the records within it change.
        std::vector<AlsaMixerApi::Element> all;
        for (const Element& element : m_elements)
            all.push_back(&element);
        return all;
    }
    std::string Name(AlsaMixerApi::Element e) override { return Of(e).name; }
    int Index(AlsaMixerApi::Element e) override { return Of(e).index; }
    bool IsActive(AlsaMixerApi::Element e) override { return Of(e).active; }
    bool HasCaptureVolume(AlsaMixerApi::Element e) override { return Of(e).volume; }
    bool HasCaptureSwitch(AlsaMixerApi::Element e) override { return Of(e).captureSwitch; }
    bool IsCaptureMono(AlsaMixerApi::Element e) override { return Of(e).mono; }
    bool IsCaptureEnumerated(AlsaMixerApi::Element e) override { return !Of(e).items.empty(); }
    void CaptureVolumeRange(AlsaMixerApi::Element e, long* minimum, long* maximum) override
    {
        *minimum = Of(e).minimum;
        *maximum = Of(e).maximum;
    }
    long CaptureVolume(AlsaMixerApi::Element e, Channel channel) override { return Of(e).channels[channel]; }
    // Stores the value without limiting it to the range, so a limited value seen in a test is the
    // work of the device under test.
    void SetCaptureVolume(AlsaMixerApi::Element e, Channel channel, long value) override
    {
        Of(e).channels[channel] = value;
    }
    bool CaptureSwitch(AlsaMixerApi::Element e) override { return Of(e).on; }
    void SetCaptureSwitch(AlsaMixerApi::Element e, bool on) override { Of(e).on = on; }
    std::vector<std::string> EnumItems(AlsaMixerApi::Element e) override { return Of(e).items; }
    int EnumItem(AlsaMixerApi::Element e) override { return Of(e).item; }
    void SetEnumItem(AlsaMixerApi::Element e, int item) override { Of(e).item = item; }
    std::vector<pollfd> PollDescriptors() override { return {pollfd{m_event, POLLIN, 0}}; }
    void HandleEvents() override
    {
        // Reading sets the eventfd's counter back to zero. Without it the descriptor would stay
        // readable and a poll would return at once every time. Several changes before one read
        // merge into a single signal.
        uint64_t count = 0;
        ssize_t read = ::read(m_event, &count, sizeof count);
        (void)read;
    }

    std::string opened;

private:
    // Turns the opaque pointer back into the record, dropping the const so that setters can write.
    // It is valid only for pointers that came from this card's Elements.
    Element& Of(AlsaMixerApi::Element e) { return *static_cast<Element*>(const_cast<void*>(e)); }

    std::vector<Element> m_elements;
    int m_event = -1;
};

// A small card: a stereo "Capture" with volume and switch, a mono "Mic"
// and a stereo "Line" chosen through "Input Source", a playback-only
// "Master", an inactive "Aux" and a second capture element.
std::vector<FakeCard::Element> SmallCard()
{
    FakeCard::Element capture{"Capture"};
    capture.volume = capture.captureSwitch = true;
    capture.maximum = 63;
    capture.channels[0] = capture.channels[1] = 63;
    capture.on = true;
    FakeCard::Element master{"Master"};
    FakeCard::Element mic{"Mic"};
    mic.volume = mic.mono = true;
    // A range that does not start at zero, so that the shift between the card's values and the
    // control's values shows in the tests.
    mic.minimum = -10;
    mic.maximum = 30;
    mic.channels[0] = 10;
    FakeCard::Element line{"Line"};
    line.volume = true;
    line.maximum = 100;
    line.channels[0] = 50;
    line.channels[1] = 100;
    FakeCard::Element source{"Input Source"};
    // "line" differs in case from the element "Line" and must still match it. "CD" has no element
    // of its own, so it must not produce a line.
    source.items = {"Mic", "line", "CD"};
    source.item = 1;
    FakeCard::Element aux{"Aux"};
    aux.volume = true;
    // Has a capture volume and would be a line if it were active.
    aux.active = false;
    FakeCard::Element second{"Capture"};
    // Shares its name with the first element and differs by index, which must show in the line's
    // name as "Capture 1".
    second.index = 1;
    second.captureSwitch = true;
    return {capture, master, mic, line, source, aux, second};
}

// The device owns the fake card, and the plain pointer only lets a test look inside. Use it only
// while the device is set and alive.
struct Opened {
    FakeCard* card = nullptr;
    std::unique_ptr<MixerDevice> device;
};

Opened OpenFake(std::vector<FakeCard::Element> elements, const std::string& cardName = "hw:0")
{
    auto fake = std::make_unique<FakeCard>(std::move(elements));
    // The pointer is taken before the move, since fake is empty afterwards.
    Opened opened{fake.get(), nullptr};
    opened.device = OpenAlsaMixer(std::move(fake), cardName);
    return opened;
}

// Keyed by id, so the tests do not depend on the order of the controls. Looking up an id that is
// missing adds a zeroed record, which then fails the comparisons.
std::map<DWORD, RecordingMixerControl> ControlsOf(MixerDevice& device, int line)
{
    std::vector<RecordingMixerControl> controls;
    EXPECT_EQ(device.Controls(LineId(line), controls), S_OK);
    std::map<DWORD, RecordingMixerControl> byId;
    for (const RecordingMixerControl& control : controls)
        byId[control.controlId] = control;
    return byId;
}

TEST(AlsaMixerMapping, TheCardNamesOfCapturePcms)
{
    // A named card keeps its name and a numbered one its number, while the device part is dropped
    // and the prefix becomes "hw". So "plughw:2" gives "hw:2". Where neither a CARD= name nor a
    // number is found, as in "hw:x,0", the answer is "default".
    const std::pair<const char*, const char*> cases[] = {
        {"hw:CARD=PCH,DEV=0", "hw:CARD=PCH"}, {"plughw:CARD=Device,DEV=1", "hw:CARD=Device"},
        {"sysdefault:CARD=PCH", "hw:CARD=PCH"}, {"hw:1,0", "hw:1"}, {"plughw:2", "hw:2"},
        {"default", "default"}, {"pulse", "default"}, {"hw:x,0", "default"},
    };
    for (const auto& [pcm, card] : cases)
        EXPECT_EQ(AlsaMixerCardOf(pcm), card) << pcm;
}

TEST(AlsaMixerMapping, ElementsWithCaptureControlsAreTheLines)
{
    Opened opened = OpenFake(SmallCard());
    ASSERT_TRUE(opened.device);
    EXPECT_EQ(opened.card->opened, "hw:0");
    std::vector<std::string> names;
    for (const RecordingMixerLine& line : opened.device->Lines())
        names.push_back(line.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Capture", "Mic", "Line", "Capture 1"}));

    // Capture: a switch (MUTE) and a stereo volume of 63 steps.
    auto capture = ControlsOf(*opened.device, 0);
    // Ids follow the same scheme as on the simulated card: 19 plus twice the line for the switch,
    // and the next number for the volume.
    ASSERT_EQ(capture.size(), 2u);
    EXPECT_EQ(capture[19].controlType, 0x20010002u);
    EXPECT_STREQ(capture[19].name, "Capture");
    EXPECT_EQ(capture[19].value, 1u);
    EXPECT_EQ(capture[19].displayFlags, 4u);
    EXPECT_EQ(capture[20].controlType, 0x50030001u);
    EXPECT_EQ(capture[20].valueRange, 63u);
    EXPECT_EQ(capture[20].stepCount, 63u);
    EXPECT_EQ(capture[20].value, 63u);
    EXPECT_EQ(capture[20].displayFlags, 3u);
    // Mic: mono (no balance), chosen through the source list, from -10.
    auto mic = ControlsOf(*opened.device, 1);
    EXPECT_EQ(mic[21].controlType, 0x70010001u);
    EXPECT_EQ(mic[21].value, 0u);
    EXPECT_EQ(mic[21].displayFlags, 8u);
    // Control values count from the bottom of the element's range: the range is 30 - (-10) = 40,
    // and the element's 10 becomes 10 - (-10) = 20.
    EXPECT_EQ(mic[22].valueRange, 40u);
    EXPECT_EQ(mic[22].value, 20u);
    EXPECT_EQ(mic[22].displayFlags, 1u);
    // Line: the source (its item in another case), right louder than left.
    auto line = ControlsOf(*opened.device, 2);
    EXPECT_EQ(line[23].controlType, 0x70010001u);
    EXPECT_EQ(line[23].value, 1u);
    // The value is the louder channel, and the balance tells how much quieter the other one is.
    // With left 50 and right 100, the value is 100 and the balance 50 towards the right.
    EXPECT_EQ(line[24].value, 100u);
    EXPECT_EQ(static_cast<LONG>(line[24].secondValue), 50);
    // The second capture switch has no volume.
    auto second = ControlsOf(*opened.device, 3);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[25].controlType, 0x20010002u);
    std::vector<RecordingMixerControl> none;
    // Master, Input Source and Aux give no line, so the lines end at number 3 and 4 is out of
    // range.
    EXPECT_EQ(opened.device->Controls(LineId(4), none), E_INVALIDARG);
}

TEST(AlsaMixerMapping, SettingAControlSetsTheElement)
{
    Opened opened = OpenFake(SmallCard());
    ASSERT_TRUE(opened.device);
    std::vector<DWORD> told;
    // The list is filled here and compared at the end with no lock and no wait, so a change made
    // through SetControl must be told before that call returns.
    opened.device->Listen([&](UINT message, DWORD id) {
        EXPECT_EQ(message, 0x3D1u);
        told.push_back(id);
    });
    struct Case {
        const char* what;
        DWORD id, value, second;
        int element;
        long left, right;
    };
    // The value sets the louder channel and the balance lowers the other: 60 with a balance of 50
    // gives right 60 and left 60 * (100 - 50) / 100 = 30. A value of 500 stops at the top of the
    // range, 63. For the mic, 40 counts from the minimum of -10 and so reaches 30.
    const Case volumes[] = {
        {"capture, centred", 20, 30, 0, 0, 30, 30},
        {"capture, half right", 20, 60, 50, 0, 30, 60},
        {"capture, all left", 20, 63, static_cast<DWORD>(-100), 0, 63, 0},
        {"capture, past its range", 20, 500, 0, 0, 63, 63},
        {"mic, balance ignored", 22, 40, 80, 2, 30, 30},
    };
    for (const Case& c : volumes) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(opened.device->SetControl(c.id, c.value, c.second), S_OK);
        const FakeCard::Element& element = opened.card->At(static_cast<size_t>(c.element));
        EXPECT_EQ(element.channels[0], c.left);
        // A mono element has no right channel to compare; the figure in the case is not looked at.
        if (!element.mono) {
            EXPECT_EQ(element.channels[1], c.right);
        }
    }
    // The switch, and the source list through a MUX.
    ASSERT_EQ(opened.device->SetControl(19, 0, 0), S_OK);
    EXPECT_FALSE(opened.card->At(0).on);
    // Control 21 is the mic's choice of source. Switching it on selects "Mic", item 0 of the Input
    // Source element, in place of the line's item 1.
    ASSERT_EQ(opened.device->SetControl(21, 1, 0), S_OK);
    EXPECT_EQ(opened.card->At(4).item, 0);
    DWORD value = 0, second = 0;
    ASSERT_EQ(opened.device->GetControl(23, &value, &second), S_OK);
    EXPECT_EQ(value, 0u) << "the line is no longer the source";
    EXPECT_EQ(opened.device->SetControl(26, 1, 0), E_INVALIDARG) << "no volume on that line";
    EXPECT_EQ(opened.device->SetControl(99, 1, 0), E_INVALIDARG);
    // Each change was told once, and a choice of source tells both lines.
    EXPECT_EQ(told, (std::vector<DWORD>{20, 20, 20, 20, 22, 19, 21, 23}));
}

TEST(AlsaMixerMapping, ChangesByAnotherProgramAreToldFromTheWatcher)
{
    Opened opened = OpenFake(SmallCard());
    ASSERT_TRUE(opened.device);
    // The callback runs on the watcher's thread, so the list it shares with the test is touched
    // only under this lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<DWORD> told;
    opened.device->Listen([&](UINT, DWORD id) {
        std::lock_guard<std::mutex> guard(lock);
        told.push_back(id);
        changed.notify_all();
    });
    // Raises the left channel of "Line" from 50 to 100. The louder channel stays at 100, so the
    // control's value does not move and only its balance goes from 50 to 0. That alone must count
    // as a change of control 24.
    opened.card->Change(3, [](FakeCard::Element& line) { line.channels[0] = 100; });
    std::unique_lock<std::mutex> guard(lock);
    // The condition is checked before waiting, so a change told before this point is not missed.
    // The ten seconds are only an upper limit for when nothing is told.
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<DWORD>{24});
}

TEST(AlsaMixerMapping, ACardWithoutCaptureElementsHasNoLinesAndOneThatDoesNotOpenIsNone)
{
    // Neither element has a capture volume, switch or source list. The card opens all the same and
    // simply has no lines, whereas a card that cannot be opened gives no device at all.
    Opened playback = OpenFake({FakeCard::Element{"Master"}, FakeCard::Element{"PCM"}});
    ASSERT_TRUE(playback.device);
    EXPECT_TRUE(playback.device->Lines().empty());
    EXPECT_FALSE(OpenFake(SmallCard(), "hw:9").device);
}

// A real card's mixer, when the machine has one: every line's controls can
// be read. On machines without a sound card this says so and passes.
TEST(AlsaMixerMapping, TheMachinesOwnCard)
{
    std::unique_ptr<MixerDevice> device = OpenAlsaMixer("hw:0");
    // The skip also leaves the test here, so the loop below never runs on a null device.
    if (!device)
        GTEST_SKIP() << "this machine has no sound card mixer";
    for (const RecordingMixerLine& line : device->Lines()) {
        std::vector<RecordingMixerControl> controls;
        EXPECT_EQ(device->Controls(line.lineId, controls), S_OK) << line.name;
        // An element becomes a line because it has something to control, so a line without any
        // control would be wrong on whatever card is present.
        EXPECT_FALSE(controls.empty()) << line.name;
    }
}

} // namespace
