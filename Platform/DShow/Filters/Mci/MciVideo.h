#pragma once
// The MCI digital-video device of the DirectShow room ("avivideo"): a media
// file played through a filter graph into the window MCI_WINDOW names.

namespace dshow {

// Registers the device type with MCI (the system filters do at start-up).
void RegisterVideoMciDriver();

} // namespace dshow
