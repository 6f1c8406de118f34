#pragma once
// The recording mixer component (RecordingMixer.h): an in-process class,
// registered when the runtime loads. Its devices are the audio capture
// devices of the system device enumerator, in the enumerator's order, so
// that the index of an audio capture device selects the mixer of the same
// sound card: an ALSA device's card mixer (libasound's simple mixer), the
// simulated audio input's simulated mixer. A device of neither kind has no
// recording lines. Until SelectDevice the first device is the current one.
//
// Lines are the card's recording lines: line ids count from 0xB0000 in the
// card's order; the controls of line n are its selection or capture switch
// (id 19 + 2n: MUX 0x70010001 for a line chosen from the card's capture
// source list, MUTE 0x20010002 for a capture switch; value 1 while the line
// records) and its VOLUME 0x50030001 (id 20 + 2n: value 0 to the value
// range in the card's steps, the balance -100 (left) to 100 (right) as its
// second value). A change made by anyone (this or another component, the
// mixer's own program) is posted to every Init window as
// MM_MIXM_CONTROL_CHANGE with the control id in lParam.

#include "Platform/Win/Base/WinTypes.h"

namespace outside {

void RegisterRecordingMixerClass();

// Changes a control of the simulated sound card's mixer as another program
// would; E_INVALIDARG for a control it does not have.
HRESULT ChangeSimulatedMixerControl(DWORD controlId, DWORD value, DWORD secondValue);

} // namespace outside
