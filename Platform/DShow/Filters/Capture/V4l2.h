#pragma once
// V4L2 video capture devices. Every ioctl, mmap and poll goes through one
// small seam (V4l2Io), so that the whole mapping from V4L2 to the capture
// interfaces runs against a fake device in the tests.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/DShow/Api/DShowTypes.h"
#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

namespace dshow::capture {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    // The device nodes to look at ("/dev/video0", ...).
    virtual std::vector<std::string> Nodes() = 0;
    // A descriptor, or -1.
    virtual int Open(const std::string& node) = 0;
    virtual void Close(int fd) = 0;
    // 0, or -1 with errno set, as ioctl(2).
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* Map(int fd, size_t length, int64_t offset) = 0;
    virtual void Unmap(void* address, size_t length) = 0;
    // Positive when a frame is ready within the time.
    virtual int WaitReadable(int fd, int milliseconds) = 0;
};

// The system's calls; tests put a fake in its place (null: the system's).
V4l2Io& TheV4l2Io();
void SetV4l2Io(V4l2Io* io);

// One format of the device as a stream capability.
struct V4l2Capability {
    GUID subtype{};
    uint32_t fourcc = 0;
    int minWidth = 0, maxWidth = 0, stepWidth = 1;
    int minHeight = 0, maxHeight = 0, stepHeight = 1;
    REFERENCE_TIME minInterval = 0, maxInterval = 0;
};

// The subtype of a V4L2 pixel format (YUYV, UYVY, MJPEG, RGB24/BGR24);
// GUID_NULL for others.
GUID SubtypeOfFourcc(uint32_t fourcc);
// The AnalogVideoStandard bits of a V4L2 standard set, and back.
long StandardBitsOf(uint64_t v4l2Standards);
uint64_t V4l2StandardOf(long standardBits);
// The capabilities of an open device, from its formats, sizes and intervals.
std::vector<V4l2Capability> QueryCapabilities(V4l2Io& io, int fd);

// One video input of a device (VIDIOC_ENUMINPUT).
struct V4l2Input {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;  // V4L2_INPUT_TYPE_*
    uint32_t tuner = 0; // the tuner of a tuner input
};
// The inputs of an open device, in index order.
std::vector<V4l2Input> QueryInputs(V4l2Io& io, int fd);
// The physical connector type of an input: a tuner input PhysConn_Video_Tuner,
// one named composite PhysConn_Video_Composite, S-video PhysConn_Video_SVideo,
// any other PhysConn_Video_AUX.
LONG PhysicalTypeOf(const V4l2Input& input);
// A device with more than one input, or a tuner input, has a crossbar
// companion in front of its capture filter; one with a tuner input also a
// TV tuner companion.
bool HasCrossbar(const std::vector<V4l2Input>& inputs);
bool HasTuner(const std::vector<V4l2Input>& inputs);
// The medium that joins a device's companions: pin 0 the crossbar's output
// to the capture filter, pin 1 the tuner's output to the crossbar.
REGPINMEDIUM V4l2Medium(const std::string& node, DWORD pin);

struct V4l2Node {
    std::string path;
    std::string card;
    std::vector<V4l2Input> inputs;
};
// The nodes that capture video, with their card names and inputs.
std::vector<V4l2Node> ListV4l2Nodes(V4l2Io& io);

HRESULT CreateV4l2Capture(const std::string& node, REFIID riid, void** object);
HRESULT CreateV4l2Crossbar(const std::string& node, REFIID riid, void** object);
HRESULT CreateV4l2Tuner(const std::string& node, REFIID riid, void** object);

} // namespace dshow::capture
