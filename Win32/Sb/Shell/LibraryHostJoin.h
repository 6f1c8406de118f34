#pragma once
// Installs the program's answers to what the media library asks of the
// storyboard view, the main frame and the application (LibraryViewHost.h).
// The program calls it once at start-up, with JoinShellWindows.

void JoinLibraryHost();
