#pragma once
// winmm: wave output and input devices, mmio, MCI and multimedia timers.

#include "Platform/Mm/Mci.h"
#include "Platform/Mm/MciNotify.h"
#include "Platform/Mm/MmIo.h"
#include "Platform/Mm/MmTimer.h"
#include "Platform/Mm/WaveIn.h"
#include "Platform/Mm/WaveOut.h"
#include "Platform/Win/User/User.h"
