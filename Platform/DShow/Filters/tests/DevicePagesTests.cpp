// The capture devices' property pages and driver dialogs, driven as a user
// drives them: the card's picture and standard pages, its capture pin's
// format page, the crossbar and tuner pages, the audio format page and the
// mixer lines of the audio inputs, the dialogs of a card driven as a Video
// for Windows driver, and a compressor's page and configuration dialog.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/DevicePages.h"
#include "Platform/DShow/Filters/Renderers/RendererBase.h"
#include "Platform/DShow/Filters/testing/ModalDriver.h"
#include "Platform/Win/Win32.h"

namespace {

using namespace dshow;
using namespace modal_test;

// The device of the category with that name, bound.
com::ComPtr<IBaseFilter> Bind(REFCLSID category, const std::u16string& wanted)
{
    // Walks the category's monikers and binds the first whose FriendlyName equals the wanted text.
    // A null result covers every failure alike: no enumerator, no such name, or a matching device
    // that would not bind.
    com::ComPtr<ICreateDevEnum> devices;
    com::ComPtr<IEnumMoniker> monikers;
    // CreateClassEnumerator answers S_FALSE, a success code, with no enumerator when the category
    // is empty. The test against S_OK is what keeps the loop below from calling through a null
    // pointer.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.ReceiveVoid())) ||
        devices->CreateClassEnumerator(category, monikers.Receive(), 0) != S_OK)
        return nullptr;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        // Next hands over a reference that the caller owns. Adopting it lets each turn of the loop
        // release its moniker, also when the function returns early.
        com::ComPtr<IMoniker> held = com::ComPtr<IMoniker>::Adopt(moniker);
        com::ComPtr<IPropertyBag> bag;
        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid());
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        const bool same = bag && SUCCEEDED(bag->Read(u"FriendlyName", &name, nullptr)) && wanted == name.bstrVal;
        VariantClear(&name);
        com::ComPtr<IBaseFilter> filter;
        // A match that fails to bind does not end the search; the loop goes on to the next
        // moniker.
        if (same && SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid())))
            return filter;
    }
    return nullptr;
}

// Finds a pin by the name in its PIN_INFO, comparing whole strings with case. The result is null
// when the pins cannot be listed or none has that name.
com::ComPtr<IPin> PinNamed(IBaseFilter* filter, const char16_t* name)
{
    com::ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Receive())))
        return nullptr;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        com::ComPtr<IPin> held = com::ComPtr<IPin>::Adopt(pin);
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo adds a reference to the filter it reports. Without this release each pin
        // looked at would leave the filter with one reference too many, and it would never be
        // destroyed.
        if (info.pFilter)
            info.pFilter->Release();
        if (std::u16string(info.achName) == name)
            return held;
    }
    return nullptr;
}

// The object's pages in a property frame of that caption, driven by the steps.
HRESULT ShowPages(IUnknown* object, const char16_t* caption, std::vector<ModalDriver::Step> steps)
{
    // Asks the object for its page list, shows the pages in a modal frame and returns the frame's
    // own result, so that the tests can compare it with S_OK.
    com::ComPtr<ISpecifyPropertyPages> specify;
    EXPECT_EQ(specify.QueryFrom(object, IID_ISpecifyPropertyPages), S_OK);
    // The ASSERT macros return without a value and so cannot be used in a function that returns an
    // HRESULT. The EXPECT above records the failure and this line does the leaving.
    if (!specify)
        return E_NOINTERFACE;
    CAUUID pages{};
    EXPECT_EQ(specify->GetPages(&pages), S_OK);
    // Each UTF-16 unit is cut down to one char, so captions must stay within ASCII.
    std::string narrow(caption, caption + std::char_traits<char16_t>::length(caption));
    // The driver must exist before the frame opens, because OleCreatePropertyFrame does not return
    // until the frame is closed. For the caption "Card" the driver is given the title "Card
    // Properties".
    ModalDriver driver(narrow + " Properties", std::move(steps));
    const HRESULT hr =
        OleCreatePropertyFrame(nullptr, 0, 0, caption, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
    // GetPages allocates the array of page ids with the COM task allocator, and the caller has to
    // free it. The frame has finished with it by now.
    CoTaskMemFree(pages.pElems);
    // A frame that closed early could still return success, so the steps are checked apart from
    // the result.
    EXPECT_TRUE(driver.Done()) << "every step ran";
    return hr;
}

// Puts the environment variables and the simulated card into a known state around each test. Both
// are shared by the whole process, so a setting left behind by one test would be seen by the next.
class DevicePages : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
        unsetenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS");
        capture::ResetSimulatedCard();
        // A fatal failure here makes the test body be skipped, so no test goes on to open pages
        // without the module.
        ASSERT_NE(capture::DevicePagesModule(), nullptr) << "DevicePages.kres beside the runtime";
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test body at once, past any clearing at its end. TearDown still
        // runs then, so the variables that a test sets are removed here.
        unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
        unsetenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS");
        capture::ResetSimulatedCard();
    }
};

TEST_F(DevicePages, ThePicturePageMovesTheCardsAdjustmentsAndTheStandardPageItsStandard)
{
    com::ComPtr<IBaseFilter> card = Bind(CLSID_VideoInputDeviceCategory, u"Kestrelon Simulated Capture Card");
    ASSERT_TRUE(card);
    long whileOpen = 0;
    EXPECT_EQ(ShowPages(card.Get(), u"Card",
                        {
                            [&](HWND frame) { Slide(PageDialog(frame), capture::kPictureSliders, 200); },
                            [&](HWND frame) {
                                // The brightness is read in the second step, before OK is pressed,
                                // so it shows a change made by the slider itself and not by
                                // applying the page.
                                whileOpen = capture::SimulatedCard().picture.brightness;
                                Slide(PageDialog(frame), capture::kPictureSliders + 2, -90); // hue
                                // Page indexes start at 0, so 1 selects the second page. The next
                                // step asks for PageDialog again because the current page is then
                                // a different window.
                                SendMessageA(frame, PSM_SETCURSEL, 1, 0);
                            },
                            [&](HWND frame) { EXPECT_TRUE(Choose(PageDialog(frame), capture::kStandardList, "PAL B")); },
                            [&](HWND frame) { Press(frame, IDOK); },
                        }),
              S_OK);
    EXPECT_EQ(whileOpen, 200) << "the picture changes as the slider moves";
    EXPECT_EQ(capture::SimulatedCard().picture.hue, -90);
    EXPECT_EQ(capture::SimulatedCard().standard, AnalogVideo_PAL_B);
}

TEST_F(DevicePages, TheCapturePinsFormatPageSetsTheChosenSizeAndColourSpace)
{
    com::ComPtr<IBaseFilter> card = Bind(CLSID_VideoInputDeviceCategory, u"Kestrelon Simulated Capture Card");
    ASSERT_TRUE(card);
    com::ComPtr<IPin> pin = PinNamed(card.Get(), u"Capture");
    ASSERT_TRUE(pin);
    EXPECT_EQ(ShowPages(pin.Get(), u"Capture",
                        {
                            [&](HWND frame) {
                                HWND page = PageDialog(frame);
                                EXPECT_TRUE(Choose(page, capture::kColourSpaceList, "UYVY"));
                                EXPECT_TRUE(Choose(page, capture::kSizeList, "640 x 480"));
                                // The refused choice must leave the earlier one in place: the
                                // format read back below is still 640 x 480.
                                EXPECT_FALSE(Choose(page, capture::kSizeList, "800 x 600")) << "beyond the card";
                                EXPECT_TRUE(Choose(page, capture::kRateList, "15.00 frames a second"));
                            },
                            [&](HWND frame) { Press(frame, IDOK); },
                        }),
              S_OK);
    com::ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(config.QueryFrom(pin.Get(), IID_IAMStreamConfig), S_OK);
    // GetFormat allocates the media type for the caller. The header pointer taken from it points
    // into its format block, so DeleteMediaType comes after the last check.
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_UYVY);
    EXPECT_EQ(info->bmiHeader.biWidth, 640);
    EXPECT_EQ(info->bmiHeader.biHeight, 480);
    // UYVY takes two bytes a pixel, so the image is 640 * 480 * 2 = 614400 bytes.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 640u * 480 * 2);
    // Frame times are in units of 100 ns: 10000000 / 15 = 666666.67, rounded to 666667.
    EXPECT_EQ(info->AvgTimePerFrame, 666667);
    DeleteMediaType(type);
}

TEST_F(DevicePages, TheCrossbarAndTunerPagesRouteAndTune)
{
    // The crossbar and the tuner are filters of their own in separate categories, yet the checks
    // below find the effect of both in the one simulated card's picture.
    com::ComPtr<IBaseFilter> crossbar = Bind(AM_KSCATEGORY_CROSSBAR, u"Kestrelon Simulated Capture Card Crossbar");
    com::ComPtr<IBaseFilter> tuner = Bind(AM_KSCATEGORY_TVTUNER, u"Kestrelon Simulated Capture Card TV Tuner");
    ASSERT_TRUE(crossbar && tuner);
    EXPECT_EQ(ShowPages(crossbar.Get(), u"Crossbar",
                        {
                            [&](HWND frame) {
                                EXPECT_TRUE(Choose(PageDialog(frame), 30162, "2: Video S-Video"));
                            },
                            [&](HWND frame) { Press(frame, IDOK); },
                        }),
              S_OK);
    EXPECT_EQ(capture::SimulatedCard().picture.input, PhysConn_Video_SVideo);
    // The channel is typed as text into an edit field and must reach the card as the number 9 once
    // OK is pressed.
    EXPECT_EQ(ShowPages(tuner.Get(), u"Tuner",
                        {
                            [&](HWND frame) { SetDlgItemTextA(PageDialog(frame), 30171, "9"); },
                            [&](HWND frame) { Press(frame, IDOK); },
                        }),
              S_OK);
    EXPECT_EQ(capture::SimulatedCard().picture.channel, 9);
}

TEST_F(DevicePages, TheAudioPageSetsTheFormatAndEachInputKeepsItsMixerLine)
{
    com::ComPtr<IBaseFilter> audio = Bind(CLSID_AudioInputDeviceCategory, u"Kestrelon Simulated Audio Input");
    ASSERT_TRUE(audio);
    EXPECT_EQ(ShowPages(audio.Get(), u"Audio",
                        {
                            [&](HWND frame) {
                                HWND page = PageDialog(frame);
                                EXPECT_TRUE(Choose(page, 30181, "22050 Hz"));
                                EXPECT_TRUE(Choose(page, 30182, "8 bits"));
                                EXPECT_TRUE(Choose(page, 30183, "Mono"));
                            },
                            [&](HWND frame) { Press(frame, IDOK); },
                        }),
              S_OK);
    com::ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(config.QueryFrom(PinNamed(audio.Get(), u"Capture").Get(), IID_IAMStreamConfig), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 22050u);
    EXPECT_EQ(wave->wBitsPerSample, 8);
    EXPECT_EQ(wave->nChannels, 1);
    // The block size follows from the other fields: 1 channel * 8 bits / 8 = 1 byte. It has to be
    // worked out anew when the page changes the format.
    EXPECT_EQ(wave->nBlockAlign, 1);
    DeleteMediaType(type);

    // The mixer interface is asked of the input pins, not of the filter, so two pins of one filter
    // can hold different settings.
    com::ComPtr<IAMAudioInputMixer> line, microphone;
    ASSERT_EQ(line.QueryFrom(PinNamed(audio.Get(), u"Line").Get(), IID_IAMAudioInputMixer), S_OK);
    ASSERT_EQ(microphone.QueryFrom(PinNamed(audio.Get(), u"Microphone").Get(), IID_IAMAudioInputMixer), S_OK);
    BOOL enabled = FALSE;
    line->get_Enable(&enabled);
    EXPECT_TRUE(enabled) << "the line input records at first";
    microphone->get_Enable(&enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(line->put_MixLevel(0.5), S_OK);
    // Levels run from 0 to 1. The refused 1.5 must not disturb the stored level, which is read
    // back below as 0.5.
    EXPECT_EQ(line->put_MixLevel(1.5), E_INVALIDARG);
    EXPECT_EQ(line->put_Pan(-1.0), S_OK);
    double range = 0, value = 0;
    // The range is the largest gain accepted, so treble set exactly to it succeeds. The bass line
    // uses the treble's range as well, and so relies on the bass range being less than one above
    // it.
    ASSERT_EQ(line->get_TrebleRange(&range), S_OK);
    EXPECT_EQ(line->put_Treble(range), S_OK);
    EXPECT_EQ(line->put_Bass(range + 1), E_INVALIDARG);
    line->get_MixLevel(&value);
    EXPECT_DOUBLE_EQ(value, 0.5);
    microphone->get_MixLevel(&value);
    EXPECT_DOUBLE_EQ(value, 1.0) << "each input keeps its own";
}

// A sink that takes pictures of 320 x 240 only.
class SizeSink final : public RendererBase {
public:
    SizeSink() : RendererBase(NAME("Size sink"), GUID_NULL, u"In") {}

protected:
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        // The length is checked before the cast, since a shorter format block would be read past
        // its end.
        if (*type->FormatType() != FORMAT_VideoInfo || type->FormatLength() < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
        // The width alone decides. The 640 x 480 chosen later in the format dialog is refused
        // here, and that is what makes the reconnection fail.
        return info->bmiHeader.biWidth == 320 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    bool Scheduled() override { return false; }
    // The test connects the sink but never runs the graph, so there is nothing to do with a
    // sample.
    HRESULT Render(IMediaSample*) override { return S_OK; }
};

TEST_F(DevicePages, AVideoForWindowsDriverHasItsDialogs)
{
    // The name has to be set before Bind looks for it. Under this name the card offers the Video
    // for Windows dialogs; under its default name, at the end of this test, it does not.
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=MSVIDEO: Brooktree Bt848 Capture Driver", 1);
    com::ComPtr<IBaseFilter> card = Bind(CLSID_VideoInputDeviceCategory, u"MSVIDEO: Brooktree Bt848 Capture Driver");
    ASSERT_TRUE(card);
    com::ComPtr<IAMVfwCaptureDialogs> dialogs;
    ASSERT_EQ(dialogs.QueryFrom(card.Get(), IID_IAMVfwCaptureDialogs), S_OK);
    // The dialogs are single bits: 1 is the source, 2 the format and 4 the display. The value 3
    // joins two of them and is refused as an argument.
    for (int dialog : {1, 2, 4})
        EXPECT_EQ(dialogs->HasDialog(dialog), S_OK) << dialog;
    EXPECT_EQ(dialogs->HasDialog(3), E_INVALIDARG);

    {
        // ShowDialog is modal like the property frame, so the driver is made first. The braces end
        // its life before the driver of the next dialog is made.
        ModalDriver driver("Video Source", {[](HWND dialog) { Click(dialog, capture::kVfwSourceComposite + 1); },
                                            [](HWND dialog) { Press(dialog, IDOK); }});
        EXPECT_EQ(dialogs->ShowDialog(1, nullptr), S_OK);
    }
    EXPECT_EQ(capture::SimulatedCard().picture.input, PhysConn_Video_SVideo);

    // Connected to a sink that takes 320 x 240 only: another size is the
    // driver's all the same, but the graph must be built again.
    com::ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReceiveVoid()),
              S_OK);
    auto* sink = new SizeSink;
    com::ComPtr<IBaseFilter> held;
    // The query gives held a counted reference to the sink. From here the sink lives by its
    // reference count and is not deleted by hand.
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, held.ReceiveVoid());
    ASSERT_EQ(graph->AddFilter(card.Get(), u"VidCap"), S_OK);
    ASSERT_EQ(graph->AddFilter(held.Get(), u"Sink"), S_OK);
    // With no media type given, the two pins settle on one themselves. As the sink takes only a
    // width of 320, success means that the card is now connected at that width.
    ASSERT_EQ(graph->ConnectDirect(PinNamed(card.Get(), u"Capture").Get(), PinNamed(held.Get(), u"In").Get(), nullptr),
              S_OK);
    {
        ModalDriver driver("Video Format", {[](HWND dialog) {
                                                EXPECT_TRUE(Choose(dialog, capture::kVfwSizeList, "640 x 480"));
                                                EXPECT_TRUE(Choose(dialog, capture::kVfwFormatList, "RGB 24"));
                                            },
                                            [](HWND dialog) { Press(dialog, IDOK); }});
        EXPECT_EQ(dialogs->ShowDialog(2, nullptr), VFW_E_CANNOT_CONNECT);
    }
    com::ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(config.QueryFrom(PinNamed(card.Get(), u"Capture").Get(), IID_IAMStreamConfig), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetFormat(&type), S_OK);
    // The error from ShowDialog does not undo the choice: the capture pin reports the new width
    // and RGB 24 although the sink refused them.
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth, 640);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB24);
    DeleteMediaType(type);
    {
        ModalDriver driver("Video Display", {[](HWND dialog) { Slide(dialog, 30271, 60); },
                                             [](HWND dialog) { Press(dialog, IDOK); }});
        EXPECT_EQ(dialogs->ShowDialog(4, nullptr), S_OK);
    }
    EXPECT_EQ(capture::SimulatedCard().picture.brightness, 60);

    // Configured to offer none of its dialogs; a WDM card has no such interface.
    setenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS", "vfwnodialogs", 1);
    // The card is bound again after the option is set, and its name is still in force, so the same
    // device is found. It keeps the interface but answers S_FALSE for each dialog.
    com::ComPtr<IBaseFilter> bare = Bind(CLSID_VideoInputDeviceCategory, u"MSVIDEO: Brooktree Bt848 Capture Driver");
    ASSERT_TRUE(bare);
    ASSERT_EQ(dialogs.QueryFrom(bare.Get(), IID_IAMVfwCaptureDialogs), S_OK);
    for (int dialog : {1, 2, 4})
        EXPECT_EQ(dialogs->HasDialog(dialog), S_FALSE) << dialog;
    // Removing the name brings the default card name back, which the next Bind looks for.
    unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
    com::ComPtr<IBaseFilter> wdm = Bind(CLSID_VideoInputDeviceCategory, u"Kestrelon Simulated Capture Card");
    ASSERT_TRUE(wdm);
    EXPECT_EQ(dialogs.QueryFrom(wdm.Get(), IID_IAMVfwCaptureDialogs), E_NOINTERFACE);
}

TEST_F(DevicePages, ACompressorConfiguresItsQualityAndKeyFrames)
{
    com::ComPtr<IBaseFilter> jpeg = Bind(CLSID_VideoCompressorCategory, u"Motion JPEG");
    ASSERT_TRUE(jpeg);
    com::ComPtr<IAMVfwCompressDialogs> dialogs;
    ASSERT_EQ(dialogs.QueryFrom(jpeg.Get(), IID_IAMVfwCompressDialogs), S_OK);
    {
        // The compressor's dialog takes quality as a slider position and the key frame rate as
        // text. The checks below read both through the output pin, which shows that the dialog's
        // settings reach the pin's interface.
        ModalDriver driver("Compressor Settings", {[](HWND dialog) {
                                                       Slide(dialog, capture::kQualitySlider, 30);
                                                       SetDlgItemTextA(dialog, capture::kKeyFrameEdit, "5");
                                                   },
                                                   [](HWND dialog) { Press(dialog, IDOK); }});
        EXPECT_EQ(dialogs->ShowDialog(1, nullptr), S_OK);
    }
    com::ComPtr<IAMVideoCompression> compression;
    ASSERT_EQ(compression.QueryFrom(PinNamed(jpeg.Get(), u"Output").Get(), IID_IAMVideoCompression), S_OK);
    double quality = 0;
    long keyFrames = 0;
    compression->get_Quality(&quality);
    compression->get_KeyFrameRate(&keyFrames);
    // Slider position 30 stands for 30 / 100 = 0.30 on the interface's scale of 0 to 1. The small
    // tolerance allows for rounding on the way.
    EXPECT_NEAR(quality, 0.30, 0.001);
    EXPECT_EQ(keyFrames, 5);
    EXPECT_EQ(ShowPages(jpeg.Get(), u"Motion JPEG",
                        {
                            [](HWND frame) { Slide(PageDialog(frame), capture::kQualitySlider, 80); },
                            [](HWND frame) { Press(frame, IDOK); },
                        }),
              S_OK);
    // The quality is read again through the same interface pointer: the property page moved it
    // from 0.30 to 0.80, so the page and the dialog work on the same setting.
    compression->get_Quality(&quality);
    EXPECT_NEAR(quality, 0.80, 0.001) << "the page applies what it shows";
}

} // namespace
