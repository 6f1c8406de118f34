// The system's V4L2 calls, and the mapping of a device's formats and
// standards to the capture interfaces' terms.

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/Api/Guids.h"
#include "Platform/DShow/Filters/Capture/V4l2.h"

namespace dshow::capture {
namespace {

// Reaches V4L2 devices through a replaceable set of system calls and turns what they report into
// capture subtypes, analog standards, connector types and media. TheV4l2Io picks the installed
// V4l2Io or, without one, the single SystemIo defined here. The query functions take that
// interface as a parameter, so they run unchanged on either. ListV4l2Nodes opens, checks and
// closes each node itself, while QueryCapabilities and QueryInputs work on a descriptor the caller
// has already opened and still owns. Enumeration follows the V4L2 pattern of raising an index
// until the ioctl fails.
class SystemIo final : public V4l2Io {
public:
    std::vector<std::string> Nodes() override
    {
        std::vector<std::string> nodes;
        std::error_code error;
        // With the error code overload, a /dev that can't be opened gives an end iterator, so the
        // result is an empty list and not an exception.
        for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("video", 0) == 0)
                nodes.push_back(entry.path().string());
        }
        // Directory order is unspecified, so sorting keeps the list stable between calls. The
        // order is textual: /dev/video10 comes before /dev/video2.
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    }
    // O_NONBLOCK makes a dequeue with no filled buffer return at once with EAGAIN, which leaves
    // the waiting to WaitReadable. O_CLOEXEC keeps the descriptor out of programs the process
    // starts.
    int Open(const std::string& node) override { return ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
    void Close(int fd) override { ::close(fd); }
    // A signal can interrupt a call before it has done its work, so EINTR is retried here and
    // callers see only real results. Other failures return -1 with errno set.
    int Ioctl(int fd, unsigned long request, void* argument) override
    {
        int result = 0;
        do {
            result = ::ioctl(fd, request, argument);
        } while (result == -1 && errno == EINTR);
        return result;
    }
    // Failure comes back as null in place of MAP_FAILED, so callers need only a null test.
    void* Map(int fd, size_t length, int64_t offset) override
    {
        void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
        return address == MAP_FAILED ? nullptr : address;
    }
    void Unmap(void* address, size_t length) override { ::munmap(address, length); }
    // Returns poll's own result: positive when the descriptor is ready or in error, 0 on timeout,
    // -1 on failure. Unlike Ioctl, an interrupted wait is not restarted and shows up as -1.
    int WaitReadable(int fd, int milliseconds) override
    {
        pollfd wanted{fd, POLLIN, 0};
        return ::poll(&wanted, 1, milliseconds);
    }
};

// Returns a reference to the pointer itself, so that SetV4l2Io can assign through it and TheV4l2Io
// can read it.
V4l2Io*& Installed()
{
    static V4l2Io* io = nullptr;
    return io;
}

// Converts seconds as a fraction to units of 100 ns, rounding down: 1/30 gives 333333 and
// 1001/30000 gives 333666. The 64-bit constant comes first so that the product is not computed in
// 32 bits. A zero denominator yields 0, which AddIntervals treats as no interval.
REFERENCE_TIME IntervalOf(const v4l2_fract& fraction)
{
    return fraction.denominator ? static_cast<REFERENCE_TIME>(10000000LL * fraction.numerator / fraction.denominator)
                                : 0;
}

struct StandardBit {
    uint64_t v4l2;
    long bits;
};
// One row per standard, read in both directions by StandardBitsOf and V4l2StandardOf, so a new row
// extends both.
const StandardBit kStandards[] = {
    {V4L2_STD_NTSC_M, AnalogVideo_NTSC_M},     {V4L2_STD_NTSC_M_JP, AnalogVideo_NTSC_M_J},
    {V4L2_STD_NTSC_443, AnalogVideo_NTSC_433}, {V4L2_STD_PAL_B, AnalogVideo_PAL_B},
    {V4L2_STD_PAL_D, AnalogVideo_PAL_D},       {V4L2_STD_PAL_G, AnalogVideo_PAL_G},
    {V4L2_STD_PAL_H, AnalogVideo_PAL_H},       {V4L2_STD_PAL_I, AnalogVideo_PAL_I},
    {V4L2_STD_PAL_M, AnalogVideo_PAL_M},       {V4L2_STD_PAL_N, AnalogVideo_PAL_N},
    {V4L2_STD_PAL_60, AnalogVideo_PAL_60},     {V4L2_STD_SECAM_B, AnalogVideo_SECAM_B},
    {V4L2_STD_SECAM_D, AnalogVideo_SECAM_D},   {V4L2_STD_SECAM_G, AnalogVideo_SECAM_G},
    {V4L2_STD_SECAM_H, AnalogVideo_SECAM_H},   {V4L2_STD_SECAM_K, AnalogVideo_SECAM_K},
    {V4L2_STD_SECAM_K1, AnalogVideo_SECAM_K1}, {V4L2_STD_SECAM_L, AnalogVideo_SECAM_L},
    {V4L2_STD_SECAM_LC, AnalogVideo_SECAM_L1},
};

// The interval range of one size of one format.
void AddIntervals(V4l2Io& io, int fd, uint32_t fourcc, int width, int height, V4l2Capability& capability)
{
    // Zero in shortest means that nothing has been found yet, which is why the minimum below tests
    // it first.
    REFERENCE_TIME shortest = 0, longest = 0;
    for (uint32_t index = 0;; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = fourcc;
        interval.width = static_cast<uint32_t>(width);
        interval.height = static_cast<uint32_t>(height);
        if (io.Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
            break;
        REFERENCE_TIME low = 0, high = 0;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            low = high = IntervalOf(interval.discrete);
        } else {
            low = IntervalOf(interval.stepwise.min);
            high = IntervalOf(interval.stepwise.max);
        }
        shortest = shortest ? std::min(shortest, low) : low;
        longest = std::max(longest, high);
        // A stepwise or continuous answer describes the whole range in its first entry; only
        // discrete intervals continue at the next index.
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    // Without a usable interval the range becomes the single value 333667, or 33.3667 ms, about 30
    // frames a second.
    if (!shortest)
        shortest = longest = 333667;
    capability.minInterval = capability.minInterval ? std::min(capability.minInterval, shortest) : shortest;
    capability.maxInterval = std::max(capability.maxInterval, longest);
}

} // namespace

V4l2Io& TheV4l2Io()
{
    static SystemIo system;
    return Installed() ? *Installed() : system;
}

// Only the pointer is stored, so the object must outlive its use. Passing null brings back the
// system's calls.
void SetV4l2Io(V4l2Io* io) { Installed() = io; }

// Both 24-bit byte orders map to one subtype, so the subtype alone can't tell them apart;
// QueryCapabilities keeps the fourcc beside it for that. GUID_NULL marks a format that
// QueryCapabilities leaves out.
GUID SubtypeOfFourcc(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
        return MEDIASUBTYPE_YUY2;
    case V4L2_PIX_FMT_UYVY:
        return MEDIASUBTYPE_UYVY;
    case V4L2_PIX_FMT_MJPEG:
        return MEDIASUBTYPE_MJPG;
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return MEDIASUBTYPE_RGB24;
    default:
        return GUID_NULL;
    }
}

// Bits without a row in the table are dropped. V4L2_STD_NTSC, for example, also holds the Korean
// variant, but yields just AnalogVideo_NTSC_M and AnalogVideo_NTSC_M_J.
long StandardBitsOf(uint64_t v4l2Standards)
{
    long bits = 0;
    for (const StandardBit& standard : kStandards)
        if ((v4l2Standards & standard.v4l2) == standard.v4l2)
            bits |= standard.bits;
    return bits;
}

uint64_t V4l2StandardOf(long standardBits)
{
    uint64_t v4l2 = 0;
    for (const StandardBit& standard : kStandards)
        if (standardBits & standard.bits)
            v4l2 |= standard.v4l2;
    return v4l2;
}

std::vector<V4l2Capability> QueryCapabilities(V4l2Io& io, int fd)
{
    std::vector<V4l2Capability> capabilities;
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc format{};
        format.index = index;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_ENUM_FMT, &format) != 0)
            break;
        GUID subtype = SubtypeOfFourcc(format.pixelformat);
        // Skips this format but goes on with the next index, since later formats may still be
        // usable.
        if (subtype == GUID_NULL)
            continue;
        V4l2Capability base;
        base.subtype = subtype;
        base.fourcc = format.pixelformat;
        for (uint32_t sizeIndex = 0;; ++sizeIndex) {
            v4l2_frmsizeenum size{};
            size.index = sizeIndex;
            size.pixel_format = format.pixelformat;
            if (io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            // Each size starts from a fresh copy, because AddIntervals merges into the interval
            // fields and would otherwise mix in those of earlier sizes.
            V4l2Capability capability = base;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                // Each size of the list is a capability of its own, so that
                // only the sizes the device has are taken.
                const int width = static_cast<int>(size.discrete.width);
                const int height = static_cast<int>(size.discrete.height);
                if (width <= 0 || height <= 0)
                    continue;
                capability.minWidth = capability.maxWidth = width;
                capability.minHeight = capability.maxHeight = height;
                AddIntervals(io, fd, format.pixelformat, width, height, capability);
                capabilities.push_back(capability);
                continue;
            }
            // Stepwise and continuous sizes: one range; a step of 0 counts as 1.
            capability.minWidth = static_cast<int>(size.stepwise.min_width);
            capability.maxWidth = static_cast<int>(size.stepwise.max_width);
            capability.minHeight = static_cast<int>(size.stepwise.min_height);
            capability.maxHeight = static_cast<int>(size.stepwise.max_height);
            capability.stepWidth = std::max(1, static_cast<int>(size.stepwise.step_width));
            capability.stepHeight = std::max(1, static_cast<int>(size.stepwise.step_height));
            if (capability.minWidth > 0 && capability.minHeight > 0 && capability.maxWidth >= capability.minWidth &&
                capability.maxHeight >= capability.minHeight) {
                // Intervals are enumerated for one exact size, so the range's largest size is the
                // one asked about.
                AddIntervals(io, fd, format.pixelformat, capability.maxWidth, capability.maxHeight, capability);
                capabilities.push_back(capability);
            }
            break;
        }
    }
    return capabilities;
}

std::vector<V4l2Input> QueryInputs(V4l2Io& io, int fd)
{
    std::vector<V4l2Input> inputs;
    // The limit of 64 ends the loop even if the driver never reports an end.
    for (uint32_t index = 0; index < 64; ++index) {
        v4l2_input input{};
        input.index = index;
        if (io.Ioctl(fd, VIDIOC_ENUMINPUT, &input) != 0)
            break;
        const char* name = reinterpret_cast<const char*>(input.name);
        // strnlen stops at the array's size, so a name that fills it without a terminator is not
        // read past its end.
        inputs.push_back(V4l2Input{input.index, std::string(name, strnlen(name, sizeof input.name)), input.type,
                                   input.tuner});
    }
    return inputs;
}

// The tuner is known by its type; other inputs are told apart by name alone. Lower-casing and
// removing hyphens and spaces turns "S-Video" and "S Video" into "svideo", while a slash stays and
// needs its own test. An unrecognised name counts as AUX.
LONG PhysicalTypeOf(const V4l2Input& input)
{
    if (input.type == V4L2_INPUT_TYPE_TUNER)
        return PhysConn_Video_Tuner;
    std::string name = input.name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '-' || c == ' '; }), name.end());
    if (name.find("svideo") != std::string::npos || name.find("s/video") != std::string::npos)
        return PhysConn_Video_SVideo;
    if (name.find("composite") != std::string::npos)
        return PhysConn_Video_Composite;
    return PhysConn_Video_AUX;
}

bool HasTuner(const std::vector<V4l2Input>& inputs)
{
    return std::any_of(inputs.begin(), inputs.end(),
                       [](const V4l2Input& input) { return input.type == V4L2_INPUT_TYPE_TUNER; });
}

// A lone input that is not a tuner leaves nothing to route, so it gets no crossbar, and neither
// does an empty list.
bool HasCrossbar(const std::vector<V4l2Input>& inputs) { return inputs.size() > 1 || HasTuner(inputs); }

REGPINMEDIUM V4l2Medium(const std::string& node, DWORD pin)
{
    // The node's path names the device; its hash tells the media of two
    // devices apart (FNV-1a).
    DWORD hash = 2166136261u;
    for (unsigned char c : node)
        hash = (hash ^ c) * 16777619u;
    // XOR with a constant keeps different hashes different. An empty path leaves the hash at
    // 0x811C9DC5, giving 0xD7289DC5. The same path gives the same value each time, and pin
    // separates the media within one device.
    return REGPINMEDIUM{KSMEDIUMSETID_Standard, 0x56340000u ^ hash, pin};
}

std::vector<V4l2Node> ListV4l2Nodes(V4l2Io& io)
{
    std::vector<V4l2Node> nodes;
    for (const std::string& path : io.Nodes()) {
        int fd = io.Open(path);
        if (fd < 0)
            continue;
        v4l2_capability capability{};
        if (io.Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
            // A driver may report the whole device in capabilities and this node alone in
            // device_caps. The node's own set is preferred, so that a sibling node without capture
            // isn't listed.
            uint32_t caps = capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps
                                                                           : capability.capabilities;
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
                const char* card = reinterpret_cast<const char*>(capability.card);
                nodes.push_back(V4l2Node{path, std::string(card, strnlen(card, sizeof capability.card)),
                                         QueryInputs(io, fd)});
            }
        }
        // Reached by rejected nodes too, so each opened descriptor is closed; QueryInputs has to
        // run before this.
        io.Close(fd);
    }
    return nodes;
}

} // namespace dshow::capture
