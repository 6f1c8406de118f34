#pragma once
// The DV tests' owner of a player: it records the player's calls and owns a
// real window to which the status and stream threads post; the tests pump
// its messages and read what came.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Win32/DV/DVAvc.h"
#include "Win32/DV/DVPlayer.h"
#include "Win32/DV/DVStreamSupport.h"

struct PostedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingHost : public CDVPlayerOwner {
public:
    RecordingHost()
    {
        const RECT rect{0, 0, 400, 300};
        m_window.CreateEx(0, "STATIC", "dv host", WS_POPUP, rect, nullptr, 0);
    }
    ~RecordingHost() override { m_window.DestroyWindow(); }

    void SetStatusText(int pane, LPCSTR text) override { statusTexts.emplace_back(std::to_string(pane) + text); }
    void OnPlayerModeChanged(int mode) override { modes.push_back(mode); }
    void GetPreviewRect(RECT* rect) override { *rect = previewRect; }
    void ClearPreview() override { ++clears; }
    CWnd* GetHostWnd() override { return &m_window; }

    // Takes the posted messages waiting now.
    void Pump()
    {
        MSG msg{};
        while (::PeekMessageA(&msg, m_window.GetSafeHwnd(), 0, 0, PM_REMOVE))
            if (msg.message >= WM_USER)
                posted.push_back({msg.message, msg.wParam, msg.lParam});
    }
    // Pumps until a message that passes `match` came (TRUE) or the
    // deadline passed; the deadline only keeps a broken run from hanging.
    BOOL WaitFor(const std::function<bool(const PostedMessage&)>& match, DWORD deadline = 30000)
    {
        const DWORD start = GetTickCount();
        size_t seen = 0;
        for (;;) {
            Pump();
            for (; seen < posted.size(); ++seen)
                if (match(posted[seen]))
                    return TRUE;
            if (GetTickCount() - start > deadline)
                return FALSE;
            Sleep(5);
        }
    }
    // Pumps until `done` holds (TRUE) or the deadline passed.
    BOOL WaitUntil(const std::function<bool()>& done, DWORD deadline = 30000)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            Pump();
            if (GetTickCount() - start > deadline)
                return FALSE;
            Sleep(5);
        }
        return TRUE;
    }
    BOOL WaitForMessage(UINT message, DWORD deadline = 30000)
    {
        return WaitFor([message](const PostedMessage& m) { return m.message == message; }, deadline);
    }
    int Count(UINT message) const
    {
        int count = 0;
        for (const PostedMessage& m : posted)
            count += m.message == message;
        return count;
    }

    std::vector<std::string> statusTexts;
    std::vector<int> modes;
    std::vector<PostedMessage> posted;
    RECT previewRect{0, 0, 360, 240};
    int clears = 0;

private:
    CWnd m_window;
};

// A fresh default bus, unpaced streams, short pauses, and message boxes
// answered at once and recorded by id.
class DVFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dv1394::SimulatedBusDefault();
        dv1394::SimulatedStreamRealTime(FALSE);
        DVSetSleepScale(2);
        m_previousBox = AfxSetMessageBoxHandler([this](LPCSTR text, UINT type, UINT help) {
            boxes.push_back(help);
            boxTexts.emplace_back(text != nullptr ? text : "");
            boxTypes.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override
    {
        AfxSetMessageBoxHandler(m_previousBox);
        DVSetFreeBytesAnswer({});
        DVSetSleepScale(100);
        dv1394::SimulatedBusDefault();
    }

    std::vector<UINT> boxes;
    std::vector<std::string> boxTexts;
    std::vector<UINT> boxTypes;

private:
    AfxMessageBoxHandler m_previousBox;
};

#include <cstring>

#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Dvavi.h"

// Writes `count` frames of the test pattern (numbers from 0) into a type-2
// DV AVI file through the receive side of the stream library.
inline bool WriteDvTestFile(const std::string& path, int count, BOOL system625 = FALSE)
{
    const DWORD receiver = OpenReceiver();
    const DWORD format = system625 ? 3 : 2;
    BYTE block[kDvMethodBlockSize] = {};
    std::strncpy(reinterpret_cast<char*>(block), path.c_str(), 255);
    std::memcpy(block + 256, &format, 4);
    bool ok = ConfigSplitter(receiver, 10, format) == kDvOk && SelectReceiverOutputMethod(receiver, 12, block) == kDvOk;
    const BYTE none[4] = {0, 0, 0, 0};
    for (int i = 0; ok && i < count; ++i) {
        std::vector<BYTE> frame = DvTestFrame(static_cast<uint32_t>(i), none, system625, FALSE);
        DVtoPCM(receiver, frame.data(), 0);
        ok = WriteDVStreamData(receiver, 17, frame.data(), 0) == kDvOk;
    }
    ok = ok && WriteDVStreamData(receiver, 16, nullptr, 0) == kDvOk;
    CloseReceiver(receiver);
    return ok;
}

// The number of frames the stream library finds in a file (-1: refused).
inline long DvFileFrames(const std::string& path)
{
    const DWORD transmitter = OpenTransmitter();
    BYTE block[kDvMethodBlockSize] = {};
    std::strncpy(reinterpret_cast<char*>(block), path.c_str(), 255);
    const DWORD result = SelectTransmitterInputMethod(transmitter, 18, block);
    CloseTransmitter(transmitter);
    if (result != kDvOk && result != kDvAcceptedWithWarning)
        return -1;
    DWORD frames = 0;
    std::memcpy(&frames, block + 272, 4);
    return static_cast<long>(frames);
}
