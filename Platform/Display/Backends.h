#pragma once
// The two back ends behind Display.h. Both are the window system's desktop
// host; SDL stays inside SdlBackend.cpp.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Display/Desktop.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/DisplayModes.h"
#include "Platform/Win/User/Icons.h"

namespace display::detail {

// The composed screen and the lock every composer holds.
struct Screen {
    std::mutex lock;
    Desktop desktop;
};

class HeadlessBackend final : public win::user::DesktopHost, public win::user::DisplayModeHost {
public:
    // Nothing shows the screen: it is composed when a snapshot asks.
    void DesktopChanged() override {}
    // The window already covers the whole composed screen.
    bool SetWindowFullScreen(HWND, bool) override { return true; }
    // The request is held (EnumDisplaySettingsA answers it); the composed
    // screen keeps its size.
    bool SetDisplayMode(const win::user::DisplayMode*) override { return true; }
    // No loudspeaker: each beep is counted, for HeadlessBeeps() to tell.
    void Beep(UINT) override { ++beeps; }
    std::atomic<unsigned long> beeps{0};
};

// Every top-level window a native window of the user's desktop.
class SdlBackend final : public win::user::DesktopHost, public win::user::DisplayModeHost {
public:
    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Starts SDL's video on a thread of its own; false when SDL cannot, or
    // when it has not answered within kStartWait (its thread is then left
    // as it is, told to stop should it ever answer).
    bool Start();
    // Stops the thread; false when it has not ended within kStopWait (held
    // inside the window system's library by a server that does not answer)
    // or is parked in a server that went away: it is then left as it is,
    // and this object must outlive the process's end.
    bool Stop();

    bool NativeWindows() const override;
    void DesktopChanged() override;
    void CursorChanged(win::user::CursorShape shape) override;
    void CursorImageChanged(const win::user::IconImage& image) override;
    void CursorMoved(POINT screen) override;
    bool SetClipboardText(const std::string& text) override;
    bool GetClipboardText(std::string* text) override;
    // Serves the picture as the X CLIPBOARD selection (XPictureClipboard).
    bool SetClipboardPicture(const std::vector<BYTE>& dib) override;
    bool SetWindowFullScreen(HWND window, bool fullScreen) override;
    // Holds the desktop's screen saver off while asked.
    void KeepDisplayAwake(bool awake) override;
    // Rings the X server's bell (nothing where SDL does not use X).
    void Beep(UINT type) override;
    // Full-screen windows show in the display's closest mode while held.
    bool SetDisplayMode(const win::user::DisplayMode* mode) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    // A thread left running (Start or Stop gave up on it) still uses the
    // state: it is never freed.
    bool m_left = false;
};

} // namespace display::detail
