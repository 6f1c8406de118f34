#pragma once
// The kinds of video capture device the capture manager tells apart, by
// the device's friendly name (DeviceKindOfName, QORCapture.h). The manager
// keeps its device's kind as this number and does some things its own way
// for some kinds; kOther is every device no name picks out.

namespace CaptureDevice {
enum Kind : int {
    kOther = 0,
    // ATI capture cards: a video input source when the capture filter has
    // no picture adjustments of its own; the tuner channel kept for them.
    kAti = 1,
    // Matrox capture cards (and "rrvcap32.dll"): the same, with the Matrox
    // controls; the device is reloaded after every second capture.
    kMatrox = 2,
    // "Microsoft-Adaptec DV 1394 Capture": always DV as two streams.
    kAdaptecDv = 3,
    // TI's "DVcam Capture" driver and the Microsoft DV driver: the DV
    // splitter and smart tee stay in the graph without the preview.
    kDVcam = 4,
    kMicrosoftDv = 5,
    // The Brooktree Bt848 VfW driver (no name gives kBt848Alike; it is
    // treated alike): the Hauppauge source controller, a preview of at most
    // 288 lines.
    kBt848 = 6,
    kBt848Alike = 7,
    // The Brooktree PCI VfW driver: a preview of at most 288 lines.
    kBrooktreePci = 8,
    // Logitech QuickCam Pro USB: its preview is built once a video window
    // follows the capture pin.
    kQuickCamPro = 9,
    // miroVIDEO and Studio DC: the AVI mux interleaves a second at a time.
    kMiroVideo = 10,
    kStbTvPci = 11,
    kHauppauge = 12,
    kLifeView = 13,
    // "SIGMACOM Capture for Samsung": the recording mixer set up, and the
    // video source chosen by the input.
    kSamsung = 14,
};
} // namespace CaptureDevice
