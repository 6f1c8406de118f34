#pragma once
// Which streams a web-publishing server takes: each server the user set up
// is a subkey of HKEY_CURRENT_USER "SOFTWARE\QOR\Kestrelon\WebPublish\Servers"
// with a DWORD "StreamableType" of these bits. The production templates, the
// preview area and the web-publishing panel read it.

#include "Platform/Win/Base/WinTypes.h"

namespace StreamableType {
inline constexpr DWORD kWindowsMedia = 0x200;
inline constexpr DWORD kRealMedia = 0x400;
} // namespace StreamableType
