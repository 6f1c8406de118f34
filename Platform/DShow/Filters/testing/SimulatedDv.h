#pragma once
// What the tests of the DV transport panels and the tape output reach of
// the simulated DV camcorder of the capture family: the camcorder made by
// its driver's surface ("DVcam Capture" property set or the system DV
// driver's external-device interfaces), the deck of the simulated 1394 bus
// it shows, and unplugging it with the system's device broadcasts.

#include "Platform/DShow/Filters/Capture/Capture.h"

namespace dshow_test {

using dshow::capture::CreateSimulatedDvCamcorder;
using dshow::capture::SetSimulatedDvDeck;
using dshow::capture::SimulatedDvDeck;
using dshow::capture::SimulatedDvUnplug;

} // namespace dshow_test
