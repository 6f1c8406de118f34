/*
 * Decodes a produced file and the sources of its stretches side by side and turns the summed
 * squared luma differences into one PSNR. One reader runs through the produced file for the whole
 * call, while each stretch opens its source afresh, so stretches must come in rising order.
 * Pictures are reached by decoding forward, without seeking.
 */
#include "Platform/Outside/Testing/LumaPsnr.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Av/Av.h"

namespace media_fixtures {

namespace {

constexpr double kIdentical = 100.0;

// The luma of a file's first video stream, one picture after another, at
// the limited range.
class LumaReader {
public:
    explicit LumaReader(const std::string& path) : m_frame(av_frame_alloc())
    {
        if (!m_frame || av::OpenInput(path, m_input) < 0 || avformat_find_stream_info(m_input.get(), nullptr) < 0)
            return;
        // A failure at any step of opening leaves m_stream at -1, which makes Next return null
        // from the first call.
        m_stream = av::FindStream(m_input.get(), AVMEDIA_TYPE_VIDEO);
        if (m_stream < 0 || av::OpenDecoder(m_input->streams[m_stream]->codecpar, m_decoder) < 0)
            m_stream = -1;
    }

    // The next picture, or null at the end or on a failure.
    const AVFrame* Next()
    {
        // The one frame is reused, so a returned picture lasts only until the next call on the
        // same reader.
        av_frame_unref(m_frame.get());
        if (m_stream < 0 || av::DecodeNextFrame(m_input.get(), m_stream, m_decoder.get(), m_frame.get()) < 0)
            return nullptr;
        return m_frame.get();
    }

    bool Skip(int frames)
    {
        for (int i = 0; i < frames; ++i)
            if (Next() == nullptr)
                return false;
        return true;
    }

private:
    av::InputPtr m_input;
    av::CodecPtr m_decoder;
    av::FramePtr m_frame;
    int m_stream = -1;
};

bool FullRange(const AVFrame& picture)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    return picture.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
           format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ411P;
}

// A luma sample at the limited range.
double Limited(uint8_t value, bool full) { return full ? 16.0 + value * 219.0 / 255.0 : value; }

// Adds the squared luma differences of two pictures of one size to `sum`.
bool AddSquaredError(const AVFrame& a, const AVFrame& b, double& sum)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    const bool fullA = FullRange(a);
    const bool fullB = FullRange(b);
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* rowA = a.data[0] + static_cast<ptrdiff_t>(y) * a.linesize[0];
        const uint8_t* rowB = b.data[0] + static_cast<ptrdiff_t>(y) * b.linesize[0];
        for (int x = 0; x < a.width; ++x) {
            // A full-range 255 becomes 16 + 219 = 235 and a 0 becomes 16.
            const double d = Limited(rowA[x], fullA) - Limited(rowB[x], fullB);
            sum += d * d;
        }
    }
    return true;
}

} // namespace

bool UntouchedLumaPsnr(const std::string& produced, const std::vector<ShownStretch>& stretches, double& psnr)
{
    LumaReader out(produced);
    int at = 0;
    double sum = 0;
    double samples = 0;
    for (const ShownStretch& stretch : stretches) {
        LumaReader in(stretch.source);
        // The reader stands at produced frame `at`. After 5 frames from 10 on it is 15: a next
        // stretch at 20 skips 5 frames, one at 12 fails.
        if (stretch.producedFirst < at || !out.Skip(stretch.producedFirst - at) || !in.Skip(stretch.sourceFirst))
            return false;
        for (int i = 0; i < stretch.frames; ++i) {
            const AVFrame* a = out.Next();
            const AVFrame* b = in.Next();
            if (a == nullptr || b == nullptr || !AddSquaredError(*a, *b, sum))
                return false;
            samples += static_cast<double>(a->width) * a->height;
        }
        at = stretch.producedFirst + stretch.frames;
    }
    if (samples == 0)
        return false;
    // A zero sum must not reach the division. A mean squared error of 1 gives 10 * log10(65025),
    // about 48.1 dB.
    psnr = sum == 0 ? kIdentical : std::min(kIdentical, 10.0 * std::log10(255.0 * 255.0 * samples / sum));
    return true;
}

} // namespace media_fixtures
