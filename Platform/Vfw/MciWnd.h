#pragma once
// The MCI playback window of Video for Windows: a window of class
// "MCIWndClass" that opens a media file on an MCI device (a ".wav" file on
// "waveaudio", any other on "avivideo", whose picture it shows), plays,
// seeks, pauses, stops and closes it by the messages below, and, with the
// style MCIWNDF_NOTIFYMODE, sends MCIWNDM_NOTIFYMODE (window, new mode) to
// its parent on every change of the device's mode. UI thread only.

#include "Platform/Mm/Mci.h"
#include "Platform/Win/User/User.h"

inline constexpr char MCIWND_WINDOW_CLASSA[] = "MCIWndClass";

// Styles.
inline constexpr DWORD MCIWNDF_NOAUTOSIZEWINDOW = 0x0001;
inline constexpr DWORD MCIWNDF_NOPLAYBAR = 0x0002;
inline constexpr DWORD MCIWNDF_NOAUTOSIZEMOVIE = 0x0004;
inline constexpr DWORD MCIWNDF_NOMENU = 0x0008;
inline constexpr DWORD MCIWNDF_NOTIFYMODE = 0x0100;
inline constexpr DWORD MCIWNDF_NOERRORDLG = 0x4000;
inline constexpr DWORD MCIWNDF_NOOPEN = 0x8000;

// Messages. MCIWNDM_OPENA: lParam the ANSI path, 0 when opened.
// MCIWNDM_SETTIMEFORMATA: lParam the format's name ("ms"). MCIWNDM_GETMODEA:
// the mode (MCI_MODE_*), its name into lParam's buffer of wParam bytes.
// MCIWNDM_PLAYTO: lParam the end. MCIWNDM_GET_SOURCE: the source picture
// into lParam's RECT; MCIWNDM_PUT_DEST: the picture's place in the window
// from lParam's RECT. MCI_SEEK (lParam the position), MCI_PAUSE, MCI_STOP
// and MCI_CLOSE sent to the window act on its device.
inline constexpr UINT MCIWNDM_GETMODEA = WM_USER + 106;
inline constexpr UINT MCIWNDM_SETTIMEFORMATA = WM_USER + 119;
inline constexpr UINT MCIWNDM_PLAYTO = WM_USER + 123;
inline constexpr UINT MCIWNDM_GET_SOURCE = WM_USER + 140;
inline constexpr UINT MCIWNDM_PUT_DEST = WM_USER + 143;
inline constexpr UINT MCIWNDM_OPENA = WM_USER + 153;
inline constexpr UINT MCIWNDM_NOTIFYMODE = WM_USER + 200;

// Registers the class once; TRUE when it is registered.
BOOL MCIWndRegisterClass();
