#pragma once
// The installation the program makes for itself on a machine where nothing
// installed it: the folder templates, the folder token and the installed
// defaults under HKEY_LOCAL_MACHINE "SOFTWARE\QOR\Kestrelon\Directories",
// the application key (string 1301) with the productions and media
// folders, the help addresses and the part number, "FirstRun" for the user,
// and the registration of every plug-in library beside the program whose
// classes the registry does not know yet. Templates are stored with
// backslashes ("<ROOT>\<QORKL>\Library"), plain folders natively.

#include "Platform/Win/Base/WinTypes.h"

// TRUE when HKEY_LOCAL_MACHINE "SOFTWARE\QOR\Kestrelon\Directories" exists.
BOOL IsInstalled();
// Writes the installation and registers the plug-ins. The untranslated
// module must be loaded (for the application key's name).
void RunInstallation();
// Registers each plug-in library (*.so, not lib*.so) of `folder` that the
// registry does not name as a class server yet; returns how many were
// registered.
int RegisterPlugIns(const char* folder);
