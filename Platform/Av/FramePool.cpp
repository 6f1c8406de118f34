#include "Platform/Av/FramePool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <list>
#include <mutex>
#include <utility>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace av {

namespace {

// What libavcodec's own pools add to a plane: 16 bytes, and its widest
// row alignment less one.
constexpr size_t kPlaneSlack = 16 + 64 - 1;
// The buffer sizes whose pools are kept: the planes of the few picture
// sizes a production or a preview decodes at once.
constexpr size_t kKeptSizes = 12;

std::atomic<long long> g_made{0};

AVBufferRef* MakeBuffer(size_t size)
{
    AVBufferRef* buffer = av_buffer_allocz(size);
    if (buffer != nullptr)
        g_made.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

class SharedPools {
public:
    static SharedPools& Get()
    {
        // Never destroyed: pictures may be unreferenced while static
        // objects are torn down.
        static SharedPools* pools = new SharedPools;
        return *pools;
    }

    // A buffer of `size` bytes, or null when memory is short.
    AVBufferRef* Take(size_t size)
    {
        std::lock_guard guard(m_lock);
        auto found = m_pools.begin();
        while (found != m_pools.end() && found->first != size)
            ++found;
        if (found != m_pools.end()) {
            // Used last: to the front.
            m_pools.splice(m_pools.begin(), m_pools, found);
        } else {
            AVBufferPool* pool = av_buffer_pool_init(size, MakeBuffer);
            if (pool == nullptr)
                return nullptr;
            m_pools.emplace_front(size, pool);
            if (m_pools.size() > kKeptSizes) {
                // The pool goes with its last buffer in use.
                av_buffer_pool_uninit(&m_pools.back().second);
                m_pools.pop_back();
            }
        }
        return av_buffer_pool_get(m_pools.front().second);
    }

private:
    std::mutex m_lock;
    std::list<std::pair<size_t, AVBufferPool*>> m_pools;
};

} // namespace

int GetSharedFrameBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (context->codec_type != AVMEDIA_TYPE_VIDEO || context->codec == nullptr ||
        (context->codec->capabilities & AV_CODEC_CAP_DR1) == 0 || context->hw_frames_ctx != nullptr ||
        descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0 || frame->width <= 0 ||
        frame->height <= 0)
        return avcodec_default_get_buffer2(context, frame, flags);
    // The layout of libavcodec's own pictures: the size the codec needs,
    // widened until every row is a multiple of its alignment, all planes
    // widened alike (some codecs count on the chroma rows being half the
    // luma's).
    int width = frame->width;
    int height = frame->height;
    int aligns[AV_NUM_DATA_POINTERS] = {1, 1, 1, 1, 1, 1, 1, 1};
    avcodec_align_dimensions2(context, &width, &height, aligns);
    int linesizes[4] = {};
    for (bool unaligned = true; unaligned;) {
        if (const int filled = av_image_fill_linesizes(linesizes, format, width); filled < 0)
            return filled;
        width += width & ~(width - 1);
        unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned |= aligns[i] > 0 && linesizes[i] % aligns[i] != 0;
    }
    ptrdiff_t strides[4];
    std::copy(std::begin(linesizes), std::end(linesizes), strides);
    size_t sizes[4] = {};
    if (const int measured = av_image_fill_plane_sizes(sizes, format, height, strides); measured < 0)
        return measured;
    for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
        frame->buf[i] = SharedPools::Get().Take(sizes[i] + kPlaneSlack);
        if (frame->buf[i] == nullptr) {
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = linesizes[i];
    }
    frame->extended_data = frame->data;
    return 0;
}

long long SharedFrameBuffersMade() { return g_made.load(std::memory_order_relaxed); }

} // namespace av
