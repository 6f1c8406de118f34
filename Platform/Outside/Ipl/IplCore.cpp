/*
 * Creates, fills, copies, mirrors and frees 8-bit interleaved images, and holds the per-thread
 * status through which failures are reported. An image is made in two steps: iplCreateImageHeader
 * describes it, then an allocation call attaches the pixels; freeing goes the other way round,
 * pixels before header. Copy and mirror share one path: MakeView checks an image and narrows it to
 * its region of interest, PlanChannels pairs the channels, and a RegionCopy takes the source aside
 * when both regions may share memory. Large pixel blocks pass through a mutex-guarded list, so a
 * freed block can serve a later image of equal size.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "Platform/Outside/Ipl/Ipl.h"
#include "Platform/Outside/Ipl/IplInternal.h"

namespace ipl_detail {

namespace {
// One status per thread, so a failure in one thread is not seen in another. Operations set it to
// IPL_StsOk on entry, which means it describes the latest call and must be read before the next
// one.
thread_local IPLStatus t_status = IPL_StsOk;
} // namespace

void SetStatus(IPLStatus status)
{
    t_status = status;
}

// Fills `view` only after all checks have passed; on false the view is unchanged and the status
// names the first check that failed. Later code relies on these checks for its pointer arithmetic
// and does not repeat them.
bool MakeView(const IplImage* image, View& view)
{
    if (image == nullptr) {
        SetStatus(IPL_HeaderIsNull);
        return false;
    }
    if (image->depth != IPL_DEPTH_8U) {
        SetStatus(IPL_BadDepth);
        return false;
    }
    if (image->dataOrder != IPL_DATA_ORDER_PIXEL) {
        SetStatus(IPL_BadOrder);
        return false;
    }
    if (image->nChannels < 1 || image->nChannels > 4) {
        SetStatus(IPL_BadNumChannels);
        return false;
    }
    // The alpha channel is counted from 1, with 0 for none, so nChannels itself is a valid value.
    if (image->alphaChannel < 0 || image->alphaChannel > image->nChannels) {
        SetStatus(IPL_BadAlphaChannel);
        return false;
    }
    if (image->width <= 0 || image->height <= 0) {
        SetStatus(IPL_BadImageSize);
        return false;
    }
    if (image->imageData == nullptr) {
        SetStatus(IPL_BadDataPtr);
        return false;
    }
    // The product is taken in 64 bits, because a large width times four channels can exceed an
    // int. Passing this test also means that the bytes of one row fit an int.
    if (static_cast<std::int64_t>(image->widthStep) < static_cast<std::int64_t>(image->width) * image->nChannels) {
        SetStatus(IPL_BadStep);
        return false;
    }
    int x = 0;
    int y = 0;
    int width = image->width;
    int height = image->height;
    int coi = 0;
    if (const IplROI* roi = image->roi) {
        if (roi->coi < 0 || roi->coi > image->nChannels) {
            SetStatus(IPL_BadCOI);
            return false;
        }
        // The sums are 64-bit so that a huge offset plus a width cannot wrap round and pass as
        // inside the image. A region that touches the right or bottom edge is allowed.
        if (roi->xOffset < 0 || roi->yOffset < 0 || roi->width <= 0 || roi->height <= 0
            || static_cast<std::int64_t>(roi->xOffset) + roi->width > image->width
            || static_cast<std::int64_t>(roi->yOffset) + roi->height > image->height) {
            SetStatus(IPL_BadROISize);
            return false;
        }
        x = roi->xOffset;
        y = roi->yOffset;
        width = roi->width;
        height = roi->height;
        coi = roi->coi;
    }
    // Moves to the first byte of the region: with a step of 32 and 3 channels, offset x = 10, y =
    // 2 gives 2 * 32 + 10 * 3 = 94. The step stays that of the whole image.
    view.data = reinterpret_cast<BYTE*>(image->imageData) + static_cast<std::ptrdiff_t>(y) * image->widthStep
        + static_cast<std::ptrdiff_t>(x) * image->nChannels;
    view.width = width;
    view.height = height;
    view.step = image->widthStep;
    view.channels = image->nChannels;
    view.coi = coi;
    view.alphaChannel = image->alphaChannel;
    return true;
}

// Decides which channels go where, as zero-based first channels and a count. Without a coi on
// either side whole pixels move and the channel counts must agree; with a coi on either side
// exactly one channel moves.
bool PlanChannels(const View& src, const View& dst, ChannelPlan& plan)
{
    if (src.coi == 0 && dst.coi == 0) {
        if (src.channels != dst.channels) {
            SetStatus(IPL_BadNumChannels);
            return false;
        }
        plan = {0, 0, src.channels};
        return true;
    }
    // A side without a coi uses its only channel, or else the channel with the other side's
    // number. From coi 2 to a one-channel image, s = 2 and d = 1, so the plan is {1, 0, 1}; from
    // coi 4 to a three-channel image, d = 4 and the call fails below.
    const int s = src.coi != 0 ? src.coi : (src.channels == 1 ? 1 : dst.coi);
    const int d = dst.coi != 0 ? dst.coi : (dst.channels == 1 ? 1 : src.coi);
    if (s > src.channels || d > dst.channels) {
        SetStatus(IPL_BadCOI);
        return false;
    }
    plan = {s - 1, d - 1, 1};
    return true;
}

// Compares the whole byte spans from first to last row, so two regions side by side in one image
// count as overlapping although they share no pixel. That errs towards a needless copy, not
// towards damaged pixels.
bool Overlaps(const View& a, const View& b)
{
    // The last row counts only up to its last used pixel, since the padding after it need not
    // belong to the region.
    const BYTE* aEnd = a.data + static_cast<std::ptrdiff_t>(a.height - 1) * a.step
        + static_cast<std::ptrdiff_t>(a.width) * a.channels;
    const BYTE* bEnd = b.data + static_cast<std::ptrdiff_t>(b.height - 1) * b.step
        + static_cast<std::ptrdiff_t>(b.width) * b.channels;
    // std::less orders pointers into unrelated blocks too, which the plain operator does not
    // promise.
    return std::less<const BYTE*>()(a.data, bEnd) && std::less<const BYTE*>()(b.data, aEnd);
}

// Packs the region's rows without gaps into m_bytes and points the view there. The view then
// depends on this object, which must outlive its use. When no buffer can be had the view is left
// as it was.
bool RegionCopy::Take(View& view)
{
    const std::size_t rowBytes = static_cast<std::size_t>(view.width) * view.channels;
    if (!TryResize(m_bytes, rowBytes * view.height))
        return false;
    for (int y = 0; y < view.height; ++y)
        std::memcpy(m_bytes.data() + rowBytes * y, view.Row(y), rowBytes);
    view.data = m_bytes.data();
    view.step = static_cast<int>(rowBytes);
    return true;
}

} // namespace ipl_detail

using namespace ipl_detail;

namespace {

bool IsAlignment(int align)
{
    return align == 4 || align == 8 || align == 16 || align == 32;
}

// Copies at most four characters and pads with zeros. A four-letter name such as "RGBA" fills the
// field without a terminator, so the field must be read by index and not as a C string.
void CopyName(char (&target)[4], const char* name)
{
    std::memset(target, 0, sizeof target);
    if (name == nullptr)
        return;
    for (std::size_t i = 0; i < sizeof target && name[i] != '\0'; ++i)
        target[i] = name[i];
}

// One row of `width` pixels, `Count` channels each, from a source with
// `sStep` bytes per pixel to a destination with `dStep`; `Reverse` reads
// the source from its last pixel.
template <int Count, bool Reverse>
void MovePixels(const BYTE* s, int sStep, BYTE* d, int dStep, int width)
{
    for (int x = 0; x < width; ++x) {
        // With Reverse and a width of 4, x = 0 reads pixel 3 and x = 3 reads pixel 0. The two rows
        // must not overlap, or pixels would be read after being overwritten.
        const BYTE* sp = s + static_cast<std::ptrdiff_t>(Reverse ? width - 1 - x : x) * sStep;
        BYTE* dp = d + static_cast<std::ptrdiff_t>(x) * dStep;
        for (int c = 0; c < Count; ++c)
            dp[c] = sp[c];
    }
}

using RowMover = void (*)(const BYTE*, int, BYTE*, int, int);

template <bool Reverse>
RowMover PickMover(int count)
{
    // PlanChannels yields counts from 1 to 4, so the default case stands for 4.
    switch (count) {
    case 1:
        return MovePixels<1, Reverse>;
    case 2:
        return MovePixels<2, Reverse>;
    case 3:
        return MovePixels<3, Reverse>;
    default:
        return MovePixels<4, Reverse>;
    }
}

} // namespace

// Makes a header without pixels. On success the header owns `roi`, which iplDeallocateHeader
// deletes, so it must come from iplCreateROI or be null; on failure it stays with the caller. The
// mask, tile info and image id are only stored and are not freed here.
IplImage* iplCreateImageHeader(int nChannels, int alphaChannel, int depth, const char* colorModel,
                               const char* channelSeq, int dataOrder, int origin, int align, int width,
                               int height, IplROI* roi, IplImage* maskROI, void* imageId, IplTileInfo* tileInfo)
{
    SetStatus(IPL_StsOk);
    if (nChannels < 1 || nChannels > 4) {
        SetStatus(IPL_BadNumChannels);
        return nullptr;
    }
    if (alphaChannel < 0 || alphaChannel > nChannels) {
        SetStatus(IPL_BadAlphaChannel);
        return nullptr;
    }
    if (depth != IPL_DEPTH_8U) {
        SetStatus(IPL_BadDepth);
        return nullptr;
    }
    if (dataOrder != IPL_DATA_ORDER_PIXEL) {
        SetStatus(IPL_BadOrder);
        return nullptr;
    }
    if (origin != IPL_ORIGIN_TL && origin != IPL_ORIGIN_BL) {
        SetStatus(IPL_BadOrigin);
        return nullptr;
    }
    if (!IsAlignment(align)) {
        SetStatus(IPL_BadAlign);
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        SetStatus(IPL_BadImageSize);
        return nullptr;
    }
    const std::int64_t rowBytes = static_cast<std::int64_t>(width) * nChannels;
    // Rounds the row up to a multiple of `align`: 5 pixels of 3 channels are 15 bytes, and with
    // align 4 the step is (15 + 3) / 4 * 4 = 16.
    const std::int64_t step = (rowBytes + align - 1) / align * align;
    const std::int64_t size = step * height;
    if (size > std::numeric_limits<int>::max()) {
        SetStatus(IPL_BadImageSize);
        return nullptr;
    }
    // The empty braces clear the fields not set below. iplDeallocateImage, which runs before each
    // allocation, depends on a null imageDataOrigin here.
    auto* image = new (std::nothrow) IplImage{};
    if (image == nullptr) {
        SetStatus(IPL_StsNoMem);
        return nullptr;
    }
    image->nSize = static_cast<int>(sizeof(IplImage));
    image->nChannels = nChannels;
    image->alphaChannel = alphaChannel;
    image->depth = depth;
    CopyName(image->colorModel, colorModel);
    CopyName(image->channelSeq, channelSeq);
    image->dataOrder = dataOrder;
    image->origin = origin;
    image->align = align;
    image->width = width;
    image->height = height;
    image->roi = roi;
    image->maskROI = maskROI;
    image->imageId = imageId;
    image->tileInfo = tileInfo;
    image->imageSize = static_cast<int>(size);
    image->widthStep = static_cast<int>(step);
    return image;
}

namespace {

// Frame-sized image blocks are kept for the next image of the same size:
// a production or a player makes and drops several such images per frame,
// and fresh memory of that size costs a page fault per page every time.
// Each block starts with its size.
constexpr std::size_t kBlockHeader = 32;
// Smaller blocks go straight to malloc and free, without touching the lock.
constexpr std::size_t kSmallestKeptBlock = 256 * 1024;
// Both limits apply together: a block is freed instead of kept once eight are held or once the
// byte total would pass 64 MiB.
constexpr std::size_t kKeptBlocks = 8;
constexpr std::size_t kKeptBytes = 64 * 1024 * 1024;

// `bytes` is the sum of the sizes stored in `blocks`, and `lock` guards both. The pointers are the
// starts of the malloc blocks, not the data behind their headers.
struct KeptBlocks {
    std::mutex lock;
    std::vector<char*> blocks;
    std::size_t bytes = 0;
};

// Never destroyed: images may still be released by other objects' exit
// handlers.
KeptBlocks& Kept()
{
    static auto* kept = new KeptBlocks;
    return *kept;
}

// Reads the size as TakeImageBlock stored it: the requested bytes, without the header.
std::size_t SizeOf(const char* block)
{
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return size;
}

// `bytes` of data, behind the block's header; null when out of memory.
char* TakeImageBlock(std::size_t bytes)
{
    if (bytes >= kSmallestKeptBlock) {
        KeptBlocks& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        // Only an exact match is taken, so the size in the header stays true for the new user. A
        // reused block still holds old pixels, which the caller must clear or overwrite.
        const auto found = std::find_if(kept.blocks.begin(), kept.blocks.end(),
                                        [&](const char* block) { return SizeOf(block) == bytes; });
        if (found != kept.blocks.end()) {
            char* block = *found;
            kept.blocks.erase(found);
            kept.bytes -= bytes;
            return block + kBlockHeader;
        }
    }
    auto* block = static_cast<char*>(std::malloc(bytes + kBlockHeader));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kBlockHeader;
}

// Needs the very pointer that TakeImageBlock returned, because the size is read 32 bytes before
// it. The aligned imageData would not do.
void GiveImageBlock(char* data)
{
    if (data == nullptr)
        return;
    char* block = data - kBlockHeader;
    const std::size_t bytes = SizeOf(block);
    if (bytes >= kSmallestKeptBlock) {
        KeptBlocks& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.blocks.size() < kKeptBlocks && kept.bytes + bytes <= kKeptBytes) {
            kept.blocks.push_back(block);
            kept.bytes += bytes;
            return;
        }
    }
    // The guard has gone out of scope here, so the system call to free does not hold up other
    // threads.
    std::free(block);
}

} // namespace

namespace {

// The pixel block of `image`, 32-byte aligned; false (with the status set)
// when there is none.
bool AllocatePixels(IplImage* image)
{
    SetStatus(IPL_StsOk);
    if (image == nullptr) {
        SetStatus(IPL_HeaderIsNull);
        return false;
    }
    if (image->imageSize <= 0) {
        SetStatus(IPL_BadImageSize);
        return false;
    }
    // The old pixels go first, so that a new image of equal size can get the same block back at
    // once. If the allocation below then fails, the image is left with no pixels.
    iplDeallocateImage(image);
    constexpr std::size_t kAlign = 32;
    // Up to 31 bytes may be skipped to reach an aligned address, hence the extra room.
    char* origin = TakeImageBlock(static_cast<std::size_t>(image->imageSize) + kAlign - 1);
    if (origin == nullptr) {
        SetStatus(IPL_StsNoMem);
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(origin);
    image->imageDataOrigin = origin;
    // An address with remainder 16 moves on by 16. The outer remainder turns a step of 32 into 0
    // when the address is aligned already.
    image->imageData = origin + ((kAlign - address % kAlign) % kAlign);
    return true;
}

} // namespace

// Clears to zero even without doFill, since the block may be a reused one. The whole of imageSize
// is set, row padding included.
void iplAllocateImage(IplImage* image, int doFill, int fillValue)
{
    if (AllocatePixels(image))
        std::memset(image->imageData, doFill != 0 ? (fillValue & 0xFF) : 0,
                    static_cast<std::size_t>(image->imageSize));
}

// Leaves the pixels undefined and clears only the padding at the row ends, so the caller must
// write every pixel before reading any.
void iplAllocateImageForWriting(IplImage* image)
{
    if (!AllocatePixels(image))
        return;
    // The low byte of `depth` is taken as bits per channel, with 8 as the least.
    const std::size_t used = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->nChannels) *
                             static_cast<std::size_t>(std::max(image->depth & 0xFF, 8) / 8);
    const std::size_t step = static_cast<std::size_t>(image->widthStep);
    if (image->dataOrder != IPL_DATA_ORDER_PIXEL || used >= step) {
        // With used equal to step there is no padding and nothing to clear. In the other cases the
        // padding cannot be placed, so the whole block is cleared.
        if (used > step || image->dataOrder != IPL_DATA_ORDER_PIXEL)
            std::memset(image->imageData, 0, static_cast<std::size_t>(image->imageSize));
        return;
    }
    // Starts at the first padding byte and moves on by whole rows: with 15 used bytes in a step of
    // 16 it clears bytes 15, 31, 47 and so on. The min keeps the last write inside the block.
    for (std::size_t at = used; at < static_cast<std::size_t>(image->imageSize); at += step)
        std::memset(image->imageData + at, 0, std::min(step - used, static_cast<std::size_t>(image->imageSize) - at));
}

// Frees the header and its region but not the pixels, whose address is lost with the header;
// iplDeallocateImage has to come first. A null image is accepted without an error.
void iplDeallocateHeader(IplImage* image)
{
    SetStatus(IPL_StsOk);
    if (image == nullptr)
        return;
    delete image->roi;
    delete image;
}

// Frees by imageDataOrigin, so pixels the caller attached through imageData alone are only
// detached. Both pointers are cleared, which makes a second call harmless.
void iplDeallocateImage(IplImage* image)
{
    SetStatus(IPL_StsOk);
    if (image == nullptr)
        return;
    GiveImageBlock(image->imageDataOrigin);
    image->imageDataOrigin = nullptr;
    image->imageData = nullptr;
}

void iplDeallocate(IplImage* image, int flag)
{
    SetStatus(IPL_StsOk);
    if (image == nullptr) {
        SetStatus(IPL_HeaderIsNull);
        return;
    }
    // The header part must stay last, as it ends the life of `image`. Clearing `roi` beforehand
    // keeps iplDeallocateHeader from deleting it twice. Tile info and mask are detached, not
    // freed.
    if (flag & IPL_IMAGE_DATA)
        iplDeallocateImage(image);
    if (flag & IPL_IMAGE_ROI) {
        delete image->roi;
        image->roi = nullptr;
    }
    if (flag & IPL_IMAGE_TILE)
        image->tileInfo = nullptr;
    if (flag & IPL_IMAGE_MASK)
        image->maskROI = nullptr;
    if (flag & IPL_IMAGE_HEADER)
        iplDeallocateHeader(image);
}

IPLStatus iplGetErrStatus()
{
    return t_status;
}

void iplSetErrStatus(IPLStatus status)
{
    SetStatus(status);
}

// Stores the values unchecked; MakeView tests them against the image when the region is used.
IplROI* iplCreateROI(int coi, int xOffset, int yOffset, int width, int height)
{
    SetStatus(IPL_StsOk);
    auto* roi = new (std::nothrow) IplROI{coi, xOffset, yOffset, width, height};
    if (roi == nullptr)
        SetStatus(IPL_StsNoMem);
    return roi;
}

void iplSetROI(IplROI* roi, int coi, int xOffset, int yOffset, int width, int height)
{
    SetStatus(IPL_StsOk);
    if (roi == nullptr) {
        SetStatus(IPL_StsNullPtr);
        return;
    }
    *roi = {coi, xOffset, yOffset, width, height};
}

// An image that still points to this region must be given another or null first, since
// iplDeallocateHeader deletes it as well.
void iplDeleteROI(IplROI* roi)
{
    SetStatus(IPL_StsOk);
    delete roi;
}

// Copies the part common to both regions, lined up at their first row and column; there is no
// scaling, and destination pixels beyond that part keep their values.
void iplCopy(const IplImage* srcImage, IplImage* dstImage)
{
    SetStatus(IPL_StsOk);
    View src;
    View dst;
    ChannelPlan plan;
    if (!MakeView(srcImage, src) || !MakeView(dstImage, dst) || !PlanChannels(src, dst, plan))
        return;
    const int width = std::min(src.width, dst.width);
    const int height = std::min(src.height, dst.height);
    // Source and destination are the same bytes, so the copy aside can be spared. Two different
    // channels of one image do not stop here.
    if (src.data == dst.data && src.step == dst.step && plan.srcFirst == plan.dstFirst)
        return;
    RegionCopy copy;
    // Take changes src.data and src.step, so the row pointers below must be worked out after it.
    if (Overlaps(src, dst) && !copy.Take(src))
        return;
    const BYTE* s = src.data + plan.srcFirst;
    BYTE* d = dst.data + plan.dstFirst;
    // All channels on both sides move, so each row is one run of bytes. The copy still goes row by
    // row, as the steps may differ and the bytes between rows are not part of the region.
    if (plan.count == src.channels && plan.count == dst.channels) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * plan.count;
        for (int y = 0; y < height; ++y)
            std::memcpy(d + static_cast<std::ptrdiff_t>(y) * dst.step, s + static_cast<std::ptrdiff_t>(y) * src.step,
                        rowBytes);
        return;
    }
    const RowMover move = PickMover<false>(plan.count);
    for (int y = 0; y < height; ++y)
        move(s + static_cast<std::ptrdiff_t>(y) * src.step, src.channels, d + static_cast<std::ptrdiff_t>(y) * dst.step,
             dst.channels, width);
}

void iplSet(IplImage* image, int fillValue)
{
    SetStatus(IPL_StsOk);
    View view;
    if (!MakeView(image, view))
        return;
    // Only the low eight bits count: 256 fills with 0 and -1 with 255.
    const auto value = static_cast<BYTE>(fillValue & 0xFF);
    if (view.coi == 0) {
        const std::size_t rowBytes = static_cast<std::size_t>(view.width) * view.channels;
        for (int y = 0; y < view.height; ++y)
            std::memset(view.Row(y), value, rowBytes);
        return;
    }
    const int channels = view.channels;
    for (int y = 0; y < view.height; ++y) {
        BYTE* row = view.Row(y) + (view.coi - 1);
        for (int x = 0; x < view.width; ++x)
            row[static_cast<std::ptrdiff_t>(x) * channels] = value;
    }
}

// Axis 0 turns the picture upside down, 1 swaps left and right, and -1 does both.
void iplMirror(const IplImage* srcImage, IplImage* dstImage, int flipAxis)
{
    SetStatus(IPL_StsOk);
    if (flipAxis < -1 || flipAxis > 1) {
        SetStatus(IPL_StsBadArg);
        return;
    }
    View src;
    View dst;
    ChannelPlan plan;
    if (!MakeView(srcImage, src) || !MakeView(dstImage, dst) || !PlanChannels(src, dst, plan))
        return;
    const int width = std::min(src.width, dst.width);
    const int height = std::min(src.height, dst.height);
    RegionCopy copy;
    // A mirror in place needs the source set aside: otherwise row 0 would be overwritten before
    // the last row reads it.
    if (Overlaps(src, dst) && !copy.Take(src))
        return;
    const bool upsideDown = flipAxis != 1;
    const RowMover move = flipAxis != 0 ? PickMover<true>(plan.count) : PickMover<false>(plan.count);
    for (int y = 0; y < height; ++y) {
        // Counts back from the common height, not the source height: with 4 common rows, y = 0
        // reads source row 3 even when the source has more.
        const BYTE* s = src.Row(upsideDown ? height - 1 - y : y) + plan.srcFirst;
        move(s, src.channels, dst.Row(y) + plan.dstFirst, dst.channels, width);
    }
}
