/*
 * Gives callers the identifiers and abstract vtables for placing the video window, choosing which
 * part of the picture shows where, and reading the renderer's figures. There is no implementation
 * here: a caller asks an object for one of the IIDs with QueryInterface, calls through the pointer
 * it gets and releases it afterwards. Each call is bound to a vtable position, so adding, removing
 * or moving a method shifts those below it and makes callers reach the wrong one.
 */
#pragma once
// The video renderer and its window and picture interfaces, which the
// filter graph manager also answers for the renderer in it. Methods are
// declared in their real slot order.

#include "Platform/Com/Com.h"
#include "Platform/DShow/Api/DShowTypes.h"

// The class identifier is for creating the object, the IIDs for asking it for an interface.
// IVideoWindow and IBasicVideo differ by one digit (B4, B5); a pointer asked for with one and cast
// to the other would call unrelated slots.
DEFINE_GUID(CLSID_VideoRenderer, 0x70E102B0, 0x5556, 0x11CE, 0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(IID_IVideoWindow, 0x56A868B4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IBasicVideo, 0x56A868B5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IQualProp, 0x1BD0ECB0, 0xF8E2, 0x11CE, 0xAA, 0xC6, 0x00, 0x20, 0xAF, 0x0B, 0x99, 0xA3);

// The video renderer's figures since the stream started: frames drawn and
// dropped, and how late each frame was drawn against its time on the
// graph's clock (mean and standard deviation, in milliseconds).
struct IQualProp : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_FramesDroppedInRenderer(int* frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FramesDrawn(int* frames) = 0;
    // The rate is scaled by 100 to fit an int: 2997 stands for 29.97 frames per second.
    virtual HRESULT STDMETHODCALLTYPE get_AvgFrameRate(int* hundredthsPerSecond) = 0;
    // Unevenness of the gaps between frames, not lateness: frames all drawn 20 ms late at a steady
    // pace show almost no jitter, though the mean sync offset is 20.
    virtual HRESULT STDMETHODCALLTYPE get_Jitter(int* milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AvgSyncOffset(int* milliseconds) = 0;
    // Read it beside the mean: offsets of 20 and 20 ms average 20 with deviation 0, while 0 and 40
    // ms also average 20 but with deviation 20.
    virtual HRESULT STDMETHODCALLTYPE get_DevSyncOffset(int* milliseconds) = 0;
};

// Yes/no values in this interface are Automation booleans held in a LONG, where true is -1 and
// false is 0, so test a result against 0 and not against 1.
struct IVideoWindow : IDispatch {
    // A BSTR carries its length in front of the text, so a plain wide literal cannot be passed;
    // allocate it with SysAllocString. The string from get_Caption belongs to the caller, who
    // frees it with SysFreeString.
    virtual HRESULT STDMETHODCALLTYPE put_Caption(BSTR caption) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Caption(BSTR* caption) = 0;
    // Replaces the whole set of style bits. To change one bit, read the style first and write back
    // the combined value.
    virtual HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* style) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG style) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG* style) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AutoShow(LONG autoShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AutoShow(LONG* autoShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_WindowState(LONG state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowState(LONG* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG palette) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG* palette) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Visible(LONG visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Visible(LONG* visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Left(LONG left) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Left(LONG* left) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Width(LONG width) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Width(LONG* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Top(LONG top) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Top(LONG* top) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Height(LONG height) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Height(LONG* height) = 0;
    // OAHWND is an integer type, so a window handle needs a cast. Take the owner away again before
    // the owning window or the graph goes, or the two are left tied to each other.
    virtual HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* owner) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND* drain) = 0;
    // From here the getter comes before the setter, for the border colour and the full-screen
    // mode, unlike the pairs above. Putting them in the usual order would make a setter call land
    // in the getter, which would write through the colour as if it were a pointer.
    virtual HRESULT STDMETHODCALLTYPE get_BorderColor(LONG* color) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BorderColor(LONG color) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* fullScreen) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG fullScreen) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG focus) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam,
                                                         LONG_PTR lParam) = 0;
    // Takes a size, not a right and bottom edge: a RECT of (10, 20, 330, 260) is passed as 10, 20,
    // 320, 240.
    virtual HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG* width, LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG* width, LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE HideCursor(LONG hide) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG* hidden) = 0;
};

// The source rectangle selects part of the picture, in video pixels, and the destination rectangle
// says where in the window it is drawn; differing sizes stretch it. On a 720x480 picture, source
// (0, 60, 720, 360) cuts 60 lines from the top and 60 from the bottom.
struct IBasicVideo : IDispatch {
    // REFTIME is a double in seconds, not 100 ns units: 25 frames per second gives 0.04.
    virtual HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BitRate(LONG* rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BitErrorRate(LONG* rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SourceLeft(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SourceLeft(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SourceWidth(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SourceWidth(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SourceTop(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SourceTop(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SourceHeight(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SourceHeight(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DestinationLeft(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DestinationLeft(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DestinationWidth(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DestinationWidth(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DestinationTop(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DestinationTop(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DestinationHeight(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DestinationHeight(LONG* value) = 0;
    // Changes all four values at once. With the single setters the steps between count too: left
    // moved to 100 while the width is still 720 reaches 820, beyond a 720-pixel picture.
    virtual HRESULT STDMETHODCALLTYPE SetSourcePosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSourcePosition() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDestinationPosition(LONG* left, LONG* top, LONG* width,
                                                             LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultDestinationPosition() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved,
                                                             LONG* palette) = 0;
    // Call it twice: with a null image to learn the size, then with a buffer of that size. The
    // size is in bytes although the buffer is typed as LONG.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentImage(LONG* bufferSize, LONG* image) = 0;
    // The answer is the return code itself, S_OK for yes and S_FALSE for no. SUCCEEDED is true for
    // both, so compare with S_OK; the same goes for the destination.
    virtual HRESULT STDMETHODCALLTYPE IsUsingDefaultSource() = 0;
    virtual HRESULT STDMETHODCALLTYPE IsUsingDefaultDestination() = 0;
};
