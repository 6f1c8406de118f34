#pragma once
// Fills the preview area's table of DV transport panel kinds with the
// panels of this room: kinds 2 and 3 the 1394 panel (3 with the capture
// flag), each started once it is built and has its owner; kind 4 the panel
// of the "DVcam Capture" driver, kind 5 the panel of the system DV driver.
// The program calls it once at start-up.

void InstallDvTransportPanels();
