#pragma once
// Whether a console control handler (Console.h) has taken a request to end
// the program: work that holds its thread without taking messages, such as
// reading a file's headers, gives up at it, so that the program ends in its
// usual time. A platform extension.

#include "Platform/Win/Base/WinTypes.h"

BOOL ConsoleEndRequested();
