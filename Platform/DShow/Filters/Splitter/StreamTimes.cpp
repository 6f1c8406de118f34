#include "Platform/DShow/Filters/Splitter/StreamTimes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace dshow {
namespace {

constexpr int64_t kUnits = 10000000; // 100 ns units a second
// A stamp further than this from where the packet before it in its stream
// ends is a jump: a stream's packets follow on from each other, and a
// stretch of a second with neither a picture nor a sound is damage.
constexpr int64_t kLongestGap = int64_t{AV_TIME_BASE};
// A picture is presented at most a few frames after it is decoded (the
// reordering of an MPEG group of pictures): a presentation stamp further
// than this from its decoding stamp is damaged.
constexpr int64_t kLongestDelaySeconds = 3;
constexpr int64_t kLongestDelay = kLongestDelaySeconds * AV_TIME_BASE;
// Pictures are re-timed to their sound only when they would run longer or
// shorter than the sound by more than this fraction of it and more than
// this many frames, and only to a rate a camera records at.
constexpr double kApartFromSound = 0.05;
constexpr double kFramesApart = 2.0;
constexpr double kFastestRate = 120.0;
// A frame time this close (as a fraction) to a standard one is that one.
constexpr double kNearStandard = 0.005;

constexpr AVRational kStandardFrameTimes[] = {{1001, 24000}, {1, 24},       {1, 25}, {1001, 30000},
                                              {1, 30},       {1001, 60000}, {1, 50}, {1, 60}};

bool Near(AVRational a, AVRational b, double fraction) { return std::fabs(av_q2d(a) / av_q2d(b) - 1.0) < fraction; }

int64_t ToTimeBase(int64_t value, AVRational base)
{
    return value == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(value, base, AV_TIME_BASE_Q);
}

} // namespace

int64_t PresentedAt(int64_t pts, int64_t dts, int64_t second)
{
    if (pts == AV_NOPTS_VALUE)
        return dts;
    if (dts == AV_NOPTS_VALUE || std::llabs(pts - dts) <= kLongestDelaySeconds * second)
        return pts;
    return dts;
}

AVRational PlausibleFrameTime(const AVStream& stream, int64_t frames, int64_t soundLength)
{
    constexpr AVRational kStands = {0, 1};
    const AVCodecParameters& codec = *stream.codecpar;
    const AVRational rate =
        stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return kStands;
    const AVRational declared = av_inv_q(rate);
    // A DV frame's size tells its system, and the system its rate.
    if (codec.codec_id == AV_CODEC_ID_DVVIDEO && (codec.height == 480 || codec.height == 576)) {
        const AVRational system = codec.height == 576 ? AVRational{1, 25} : AVRational{1001, 30000};
        return Near(declared, system, 0.01) ? kStands : system;
    }
    if (frames <= 0 || soundLength <= 0)
        return kStands;
    const double pictures = static_cast<double>(frames) * av_q2d(declared) * kUnits;
    const double apart = std::fabs(pictures - static_cast<double>(soundLength));
    if (apart <= kApartFromSound * static_cast<double>(soundLength) ||
        apart <= kFramesApart * static_cast<double>(soundLength) / static_cast<double>(frames))
        return kStands;
    AVRational shared{};
    if (!av_reduce(&shared.num, &shared.den, soundLength, frames * kUnits, INT_MAX) || shared.num <= 0 ||
        1.0 / av_q2d(shared) > kFastestRate)
        return kStands;
    for (const AVRational standard : kStandardFrameTimes)
        if (Near(shared, standard, kNearStandard))
            return standard;
    return shared;
}

int64_t StampJumps::Measure(AVFormatContext& context, const std::vector<bool>& wanted, int master)
{
    m_streams.clear();
    m_master = master;
    int64_t end = AV_NOPTS_VALUE;
    av::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return end;
    int errors = 0;
    for (;;) {
        const int error = av_read_frame(&context, packet.get());
        if (error == AVERROR_EOF || error == AVERROR_EXIT || (error < 0 && avio_feof(context.pb)))
            break;
        if (error < 0) {
            if (++errors > 32) // damage the demuxer cannot step over
                break;
            continue;
        }
        errors = 0;
        const int index = packet->stream_index;
        if (index < 0 || static_cast<size_t>(index) >= wanted.size() || !wanted[index]) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational base = context.streams[index]->time_base;
        const int64_t dts = ToTimeBase(packet->dts, base);
        const int64_t duration = packet->duration > 0 ? ToTimeBase(packet->duration, base) : 0;
        const bool known = static_cast<size_t>(index) < m_streams.size() && m_streams[index].known;
        const int64_t before = known ? m_streams[index].shift : 0;
        const int64_t moved = Moved(index, ToTimeBase(packet->pts, base), dts, duration);
        Stream& now = m_streams[index];
        if (known && now.shift != before)
            now.jumps.push_back({now.last, now.shift});
        if (moved != AV_NOPTS_VALUE)
            end = end == AV_NOPTS_VALUE ? moved + duration : std::max(end, moved + duration);
        av_packet_unref(packet.get());
    }
    Restart();
    return end;
}

bool StampJumps::Found() const
{
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [](const Stream& s) { return s.damaged || !s.jumps.empty(); });
}

void StampJumps::Restart()
{
    for (Stream& stream : m_streams) {
        stream.known = false;
        stream.damage = 0;
    }
}

int64_t StampJumps::ShiftAt(const Stream& stream, int64_t raw) const
{
    int64_t shift = 0;
    for (const Jump& jump : stream.jumps)
        if (jump.rawFrom <= raw)
            shift = jump.shift;
    return shift;
}

int64_t StampJumps::RawTime(int64_t time) const
{
    if (m_master < 0 || static_cast<size_t>(m_master) >= m_streams.size())
        return time;
    int64_t shift = 0;
    for (const Jump& jump : m_streams[static_cast<size_t>(m_master)].jumps)
        if (jump.rawFrom - jump.shift <= time)
            shift = jump.shift;
    return time + shift;
}

int64_t StampJumps::Moved(int index, int64_t pts, int64_t dts, int64_t duration)
{
    if (index < 0)
        return pts;
    if (static_cast<size_t>(index) >= m_streams.size())
        m_streams.resize(static_cast<size_t>(index) + 1);
    Stream& stream = m_streams[static_cast<size_t>(index)];
    if (pts != AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE) {
        if (std::llabs(pts - dts) > kLongestDelay) {
            stream.damaged = true;
            stream.damage = pts - (dts + stream.delay);
            pts = dts + stream.delay;
        } else {
            stream.delay = pts - dts;
            stream.damage = 0;
        }
    } else if (pts == AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE && stream.damage != 0 && stream.known &&
               std::llabs(dts - stream.damage - stream.last) <= kLongestGap) {
        // The demuxer guesses a packet's decoding stamp from the
        // presentation stamp before it: from a damaged one, the guess
        // carries the same damage.
        dts -= stream.damage;
    }
    const int64_t tell = dts != AV_NOPTS_VALUE ? dts : pts;
    if (tell != AV_NOPTS_VALUE) {
        if (!stream.known) {
            stream.shift = ShiftAt(stream, tell);
        } else {
            const int64_t step = tell - stream.last;
            if (step - stream.duration > kLongestGap || step < -kLongestGap)
                stream.shift += step - stream.duration;
        }
        stream.known = true;
        stream.last = tell;
        stream.duration = std::max<int64_t>(duration, 0);
    }
    const int64_t presented = pts != AV_NOPTS_VALUE ? pts : dts;
    return presented == AV_NOPTS_VALUE ? presented : presented - stream.shift;
}

} // namespace dshow
