// The device pages and driver dialogs as the capture options show them:
// the picture page's slider changes the card's picture adjustments, the
// capture pin's format page changes the capture format and the preview is
// built again, a Video for Windows driver's format dialog changes the
// format; a driver without dialogs is driven as a WDM one. Under a virtual
// X server the frame's two pages and the format dialog are kept as
// snapshots in the build's test folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/ModalDriver.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using capture_test::DeviceMoniker;
using capture_test::InGraph;
using namespace modal_test;

// The controls of the pages and dialogs.
constexpr int kBrightnessSlider = 30121;
// The format page and the driver's own dialog each have a size list with its own id, so a test
// must use the id that belongs to the window it drives.
constexpr int kSizeList = 30152;
constexpr int kVfwSizeList = 30261;

class TestManager : public QORCapManager {
public:
    using QORCapManager::m_pBuilder;
    using QORCapManager::m_pGraph;
    using QORCapManager::m_pVideoCapture;
};

class CapPages : public testing::Test {
protected:
    // The test framework makes fixtures without arguments, so a derived fixture picks its
    // simulated devices by passing other strings from its own constructor.
    explicit CapPages(const char* names = "", const char* options = "") : m_devices(names, options) {}
    void SetUp() override
    {
        ASSERT_EQ(m_manager.SetupGraphBuilders(), S_OK);
        RECT rect{0, 0, 640, 480};
        ASSERT_EQ(m_manager.SetupPreview(nullptr, &rect), S_OK);
    }
    void TearDown() override { m_manager.Destroy(); }
    // Adds the device and also builds the preview, so a test begins with a connected graph. A
    // failed assertion leaves this helper but not the calling test.
    void AddCard(const std::u16string& name, int kind)
    {
        com::ComPtr<IMoniker> card = DeviceMoniker(CLSID_VideoInputDeviceCategory, name);
        ASSERT_TRUE(card);
        ASSERT_EQ(m_manager.AddVideoDevice(card.Get(), kind), S_OK);
        ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    }
    std::unique_ptr<QORVidCapOptions> Options()
    {
        QORVidCapOptions* made = nullptr;
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and the pointer goes back as it stands. The callers therefore assert it before
        // use.
        EXPECT_EQ(m_manager.CreateVideoOptions(&made), S_OK);
        return std::unique_ptr<QORVidCapOptions>(made);
    }
    // The capture format's width and height.
    std::pair<LONG, LONG> CaptureSize()
    {
        // The type handed back belongs to the caller. The size is copied out before
        // DeleteMediaType, which frees the format block that info points into. On failure the
        // answer is 0 by 0, which matches no size the tests expect.
        AM_MEDIA_TYPE* type = nullptr;
        if (FAILED(m_manager.GetVideoFormat(&type)))
            return {0, 0};
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        std::pair<LONG, LONG> size{info->bmiHeader.biWidth, info->bmiHeader.biHeight};
        DeleteMediaType(type);
        return size;
    }

    capture_test::SimulatedDevices m_devices;
    TestManager m_manager;
};

TEST_F(CapPages, ThePicturePageSliderChangesTheCardsAdjustment)
{
    AddCard(u"Kestrelon Simulated Capture Card", 0);
    std::unique_ptr<QORVidCapOptions> options = Options();
    ASSERT_TRUE(options);
    // The mask comes to 0x1B. All four of its bits must be set, while bit 4 is left out of the
    // comparison and may have either value.
    EXPECT_EQ(options->GetPages() & (1 | 2 | 8 | 0x10), 1 | 2 | 8 | 0x10)
        << "the filter, its capture pin, the crossbar and the tuner offer pages";
    {
        // The steps are prepared before the call because the property frame is modal:
        // ShowPropertyPages returns once the frame is closed. The first step moves the slider to
        // 40 and the second presses OK, which applies it.
        ModalDriver driver("Properties", {[](HWND frame) { Slide(PageDialog(frame), kBrightnessSlider, 40); },
                                          [](HWND frame) { Press(frame, IDOK); }});
        EXPECT_EQ(options->ShowPropertyPages(1, nullptr), S_OK);
    }
    com::ComPtr<IAMVideoProcAmp> procAmp;
    // Reads the value from the device's own interface and not from the page, so it shows that the
    // change reached the card.
    ASSERT_EQ(m_manager.QueryVideoDeviceInterface(IID_IAMVideoProcAmp, procAmp.ReceiveVoid()), S_OK);
    long value = 0, flags = 0;
    ASSERT_EQ(procAmp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    EXPECT_EQ(value, 40);
    // Leaves the brightness at 128 in place of the 40 that the page set.
    procAmp->Set(VideoProcAmp_Brightness, 128, VideoProcAmp_Flags_Manual);
}

TEST_F(CapPages, TheFormatPageChangesTheCaptureSizeAndThePreviewIsBuiltAgain)
{
    AddCard(u"Kestrelon Simulated Capture Card", 0);
    // Begin at 640 x 480, so that 320 x 240 is a change.
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(m_manager.GetVideoFormat(&type), S_OK);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    info->bmiHeader.biWidth = 640;
    info->bmiHeader.biHeight = 480;
    // Two bytes a pixel make 614400 bytes. The image size and the sample size must follow the new
    // width and height, or the media type would contradict itself.
    info->bmiHeader.biSizeImage = 640 * 480 * 2;
    type->lSampleSize = info->bmiHeader.biSizeImage;
    // A connected capture pin has already agreed on a type with the filter below it. The graph is
    // therefore stopped and the preview filters are taken out before the format is set, and the
    // preview is built again afterwards.
    m_manager.StopGraph();
    m_manager.RemovePreviewFilters(true);
    ASSERT_EQ(m_manager.SetVideoFormat(type), S_OK);
    DeleteMediaType(type);
    ASSERT_TRUE(SUCCEEDED(m_manager.BuildVideoPreview()));
    // Confirms the starting size; without it, a card that had stayed at 320 x 240 would pass the
    // check after the page is closed.
    ASSERT_EQ(CaptureSize(), (std::pair<LONG, LONG>{640, 480}));

    std::unique_ptr<QORVidCapOptions> options = Options();
    ASSERT_TRUE(options);
    {
        ModalDriver driver("Properties", {[](HWND frame) { EXPECT_TRUE(Choose(PageDialog(frame), kSizeList, "320 x 240")); },
                                          [](HWND frame) { Press(frame, IDOK); }});
        EXPECT_EQ(options->ShowPropertyPages(2, nullptr), S_OK);
    }
    EXPECT_EQ(CaptureSize(), (std::pair<LONG, LONG>{320, 240}));
    // Starts at -1 so that a GetMode that writes nothing is not taken for the preview mode.
    CaptureGraphMode mode{-1};
    m_manager.GetMode(&mode);
    EXPECT_EQ(mode, CaptureGraphMode::Preview) << "the preview is built again";
    com::ComPtr<IVideoWindow> window;
    // The window is asked for after the page has closed, so it belongs to the graph as it was
    // built again. Its size follows the 320 x 240 format and not the 640 x 480 preview rectangle.
    ASSERT_EQ(window.QueryFrom(m_manager.m_pGraph.Get(), IID_IVideoWindow), S_OK);
    LONG left = 0, top = 0, width = 0, height = 0;
    window->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ(width, 320) << "at the new size";
    EXPECT_EQ(height, 240);
}

class VfwCapPages : public CapPages {
protected:
    VfwCapPages() : CapPages("card=MSVIDEO: Brooktree Bt848 Capture Driver") {}
};

TEST_F(VfwCapPages, TheFormatDialogOfTheDriverChangesTheFormat)
{
    AddCard(u"MSVIDEO: Brooktree Bt848 Capture Driver", 6);
    std::unique_ptr<QORVidCapOptions> options = Options();
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->IsVfw());
    // Dialog 2 is the one titled Video Format, which the steps below wait for and drive.
    EXPECT_EQ(options->HasVfwDialog(2), S_OK);
    {
        // The driver's dialog has no property frame around it, so the steps work on the window
        // itself and do not go through PageDialog.
        ModalDriver driver("Video Format", {[](HWND dialog) { EXPECT_TRUE(Choose(dialog, kVfwSizeList, "176 x 144")); },
                                            [](HWND dialog) { Press(dialog, IDOK); }});
        EXPECT_TRUE(SUCCEEDED(options->ShowVfwDialog(2, nullptr)));
    }
    EXPECT_EQ(CaptureSize(), (std::pair<LONG, LONG>{176, 144}));
}

class BareVfwCapPages : public CapPages {
protected:
    // The same driver name as in VfwCapPages with one more option, so a different outcome comes
    // from the missing dialogs alone.
    BareVfwCapPages() : CapPages("card=MSVIDEO: Brooktree Bt848 Capture Driver", "vfwnodialogs") {}
};

TEST_F(BareVfwCapPages, ADriverWithoutItsDialogsIsDrivenAsAWdmDriver)
{
    AddCard(u"MSVIDEO: Brooktree Bt848 Capture Driver", 6);
    std::unique_ptr<QORVidCapOptions> options = Options();
    ASSERT_TRUE(options);
    // The device was added with kind 6, as in the test before, yet it does not count as a Video
    // for Windows one: the kind alone does not decide.
    EXPECT_FALSE(options->IsVfw());
    EXPECT_NE(options->GetPages() & 1, 0) << "its property pages instead";
}

// The frame's pages and the driver's dialog on a real desktop.
class CapPagesUnderX : public VfwCapPages {
protected:
    void SetUp() override
    {
        // The desktop must be open before the base fixture creates anything that may need a
        // window. When it cannot be opened, the manager is left without its setup, and TearDown
        // still calls Destroy on it.
        if (!m_x.Open(display_test::XDesktopOptions().Screen(800, 600).SkipWhenSdlCannotOpen()))
            return;
        VfwCapPages::SetUp();
    }
    // Keeps the window's picture; false when it cannot be written.
    static bool Snapshot(HWND window, const char* name)
    {
        // Ten rounds with a pause of 10 ms give the window about a tenth of a second to paint.
        // Each round empties the message queue, since a window is drawn while its messages are
        // dispatched.
        for (int i = 0; i < 10; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(10);
        }
        return display::SaveWindowPng(window, testing_support::OutputFolder() + "/" + name);
    }

    // A member of the derived fixture is destroyed before those of the base, so the desktop closes
    // before m_manager is destructed. TearDown has called Destroy by then.
    display_test::XDesktop m_x;
};

TEST_F(CapPagesUnderX, ThePicturePageTheFormatPageAndTheFormatDialog)
{
    AddCard(u"MSVIDEO: Brooktree Bt848 Capture Driver", 6);
    com::ComPtr<IBaseFilter> card;
    ASSERT_EQ(m_manager.GetVideoCaptureFilter(card.Receive()), S_OK);
    com::ComPtr<IPin> pin;
    ASSERT_EQ(m_manager.m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, card.Get(), IID_IPin, pin.ReceiveVoid()),
              S_OK);
    // Set from inside the dialog steps through captured references. They start as false, so a step
    // that never ran fails the checks at the end just as an unwritten picture does.
    bool pictureShot = false, formatShot = false, dialogShot = false;
    {
        ModalDriver driver("Card Properties", {[&](HWND frame) { pictureShot = Snapshot(frame, "capture-picture-page-x.png"); },
                                               [](HWND frame) { Press(frame, IDCANCEL); }});
        IUnknown* objects[] = {card.Get()};
        CLSID pages[1];
        com::ComPtr<ISpecifyPropertyPages> specify;
        ASSERT_EQ(specify.QueryFrom(card.Get(), IID_ISpecifyPropertyPages), S_OK);
        CAUUID offered{};
        ASSERT_EQ(specify->GetPages(&offered), S_OK);
        ASSERT_GT(offered.cElems, 0u);
        // Takes the first page alone. Its id is copied before the array is freed, because the
        // array from GetPages is the caller's to release; the count was checked first, as an empty
        // array has no first element.
        pages[0] = offered.pElems[0];
        CoTaskMemFree(offered.pElems);
        EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Card", 1, objects, 1, pages, 0, 0, nullptr), S_OK);
    }
    {
        ModalDriver driver("Capture Properties",
                           {[&](HWND frame) { formatShot = Snapshot(frame, "capture-format-page-x.png"); },
                            [](HWND frame) { Press(frame, IDCANCEL); }});
        IUnknown* objects[] = {pin.Get()};
        com::ComPtr<ISpecifyPropertyPages> specify;
        ASSERT_EQ(specify.QueryFrom(pin.Get(), IID_ISpecifyPropertyPages), S_OK);
        CAUUID offered{};
        ASSERT_EQ(specify->GetPages(&offered), S_OK);
        // Here the frame gets the whole array as it was offered, so it can be freed only after the
        // frame has closed.
        EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Capture", 1, objects, offered.cElems, offered.pElems, 0, 0,
                                         nullptr),
                  S_OK);
        CoTaskMemFree(offered.pElems);
    }
    {
        ModalDriver driver("Video Format", {[&](HWND dialog) { dialogShot = Snapshot(dialog, "capture-vfw-format-x.png"); },
                                            [](HWND dialog) { Press(dialog, IDCANCEL); }});
        std::unique_ptr<QORVidCapOptions> options = Options();
        ASSERT_TRUE(options);
        // Cancelling counts as success, so the result is tested for failure and not for one exact
        // code.
        EXPECT_TRUE(SUCCEEDED(options->ShowVfwDialog(2, nullptr))) << "cancelled";
    }
    EXPECT_TRUE(pictureShot);
    EXPECT_TRUE(formatShot);
    EXPECT_TRUE(dialogShot);
}

} // namespace
