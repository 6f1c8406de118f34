#pragma once
// Which streams the user's web-publishing servers take: each server is a
// subkey of HKEY_CURRENT_USER "SOFTWARE\QOR\Kestrelon\WebPublish\Servers"
// with a DWORD "StreamableType" (the key and value names are strings 1595
// and 1594 of the untranslated module when it has them). Bit
// StreamableType::kWindowsMedia (WebPublishStreams.h) of any server sets
// `*windowsMedia`, kRealMedia `*realMedia`; both are 0 when no server says
// so. A value that is no 4-byte REG_DWORD counts for nothing.

#include "Platform/Win/Base/WinTypes.h"

void ReadStreamableTypes(BOOL* windowsMedia, BOOL* realMedia);
