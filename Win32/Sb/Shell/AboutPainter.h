#pragma once
// CAboutPainter: what the splash window and the about box share: the two
// fonts of their texts (from the language module's font strings), the
// version text, the MMX flag read from the CPU information library, white
// text blocks drawn over their pictures, and the one video they may play.
//
// The video player is reached through CAboutVideoPlayer, made by a factory:
// the program's plays the file through the preview's DirectShow play
// control; tests install their own. A factory that makes none, or a file
// that cannot be played, makes PlayVideo answer 0 ("the player cannot be
// set up"): the splash falls back to its timer and the about box to its
// still texts. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Kernel/VersionInfo.h"
#include "Win32/Utils/GraphEventMessage.h"

// The messages a playing video sends the window it plays in: its graph's
// events (kGraphEventMessage) and its end.
inline constexpr UINT WM_ABOUT_VIDEOENDED = 0x626;

// A video playing over a rectangle of a window.
class CAboutVideoPlayer {
public:
    virtual ~CAboutVideoPlayer() = default;
    // Sets the player up on the file; when the video ends it sends
    // WM_ABOUT_VIDEOENDED to `notify`, and its graph events as
    // kGraphEventMessage. FALSE when the file cannot be played.
    virtual BOOL Open(LPCSTR path, HWND notify) = 0;
    virtual BOOL Run() = 0;
    virtual void Stop() = 0;
    // Handles the graph events kGraphEventMessage announced.
    virtual void OnGraphEvent() = 0;
};

// Makes a player in `window` over `rect` (client coordinates), or null.
using AboutVideoPlayerFactory = CAboutVideoPlayer* (*)(CWnd* window, const RECT& rect);
// Installs `factory` (null: the program's own again) and returns the one it
// replaces.
AboutVideoPlayerFactory SetAboutVideoPlayerFactory(AboutVideoPlayerFactory factory);

// The version text: "<prefix> <major>.<minor>  <part number>" from the
// file version's most significant half, or "<prefix> 3.0", a line break and
// the part number when there is no version record (fixed null).
CString FormatVersionText(const CString& prefix, const CString& partNumber, const VS_FIXEDFILEINFO* fixed);
// Whether a processor of this family with these feature flags has MMX:
// family 5 or more and bit 23.
BOOL HasMmx(DWORD family, DWORD features);
// The program folder with its trailing '/': the application's, else the
// running program's.
CString GetAboutProgramFolder();
// Whether a file exists at `path`.
BOOL AboutFileExists(const CString& path);

class CAboutPainter {
public:
    // Reads the CPU information library, makes the fonts and the version
    // text (see the header).
    CAboutPainter();
    virtual ~CAboutPainter();
    CAboutPainter(const CAboutPainter&) = delete;
    CAboutPainter& operator=(const CAboutPainter&) = delete;

    // 0 when a video already plays or the player cannot be set up;
    // otherwise plays `path` in `window` over `rect` and answers 1.
    int PlayVideo(CWnd* window, LPCSTR path, const RECT& rect);
    // Stops and deletes the player, if any.
    void StopVideo();
    BOOL IsPlaying() const { return m_pPlayer != nullptr; }
    // Hands graph events to the player.
    void OnGraphEvent();
    // White text, centred and word-wrapped into the rectangle from (x, y)
    // of `width` and three line heights; restores the DC's font, mode and
    // colour; answers the text's measured height.
    int DrawTextBlock(CDC* dc, LPCSTR text, int x, int y, int width, int lineHeight, CFont* font);

    CFont m_fontMedium;
    CFont m_fontSmall;
    CString m_strVersion;
    int m_nMediumHeight = 10;
    int m_nSmallHeight = 10;
    int m_bMMX = 0;
    CAboutVideoPlayer* m_pPlayer = nullptr;

private:
    void ReadCpuInfo();
    void CreateFonts();
    void MakeVersionText();
};
