#pragma once
// The program's help, shipped as HTML pages: a help "file" such as
// "Kestrelon.chm" is a folder of that name beside the program, holding
// "index.htm" and the topic pages at their paths ("video/text_mode.htm").
// HtmlHelp opens a page in the user's browser through ShellExecute ("open",
// so xdg-open; tests record the argument vector with
// win::shell::SetLauncher) and answers null when the page does not exist or
// cannot be opened. WinHelp has no format of its own here: it opens the
// file it is given when that exists and answers FALSE otherwise. Neither
// waits for the browser. Any thread.

#include "Platform/Win/Base/WinTypes.h"

inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
inline constexpr UINT HELP_CONTEXT = 0x0001;

// `data` is the topic (a path inside the help folder, '/' or '\\'
// separated) for HH_DISPLAY_TOPIC, or 0 for the help's "index.htm". The
// answer is `owner` (or a non-null token without one) when the page was
// handed to the browser.
HWND HtmlHelpA(HWND owner, LPCSTR file, UINT command, DWORD_PTR data);
inline HWND HtmlHelp(HWND owner, LPCSTR file, UINT command, DWORD_PTR data)
{
    return HtmlHelpA(owner, file, command, data);
}

BOOL WinHelpA(HWND owner, LPCSTR file, UINT command, ULONG_PTR data);
inline BOOL WinHelp(HWND owner, LPCSTR file, UINT command, ULONG_PTR data)
{
    return WinHelpA(owner, file, command, data);
}
