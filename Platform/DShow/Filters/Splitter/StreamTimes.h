#pragma once
// The times a file's streams really hold where their headers or stamps say
// otherwise: the frame time of an AVI picture stream whose header names a
// rate its frames cannot have, and a program stream's time stamps with
// their jumps taken out. A clip made of either then lasts as long as its
// material, never the hours a damaged header or stamp declares.

#include <cstdint>
#include <vector>

#include "Platform/Av/Av.h"

namespace dshow {

// The time of one frame of an AVI picture stream, in seconds, where its
// header's rate cannot be the frames' own; {0, 1} where it stands. A DV
// stream's frames last as their system says (1/25 or 1001/30000 s),
// whatever the header. Other pictures that would run longer or shorter than
// the file's sound (`soundLength`, 100 ns units, from the sound's own
// bytes; not positive when unknown) by more than a twentieth of it and
// two frames share the sound's length over their `frames`, at the standard
// rate nearest when one is that close: a camera records its pictures and
// its sound for the same time, and the header's rate is the one figure of
// the three that can be wrong without the file failing to play.
AVRational PlausibleFrameTime(const AVStream& stream, int64_t frames, int64_t soundLength);

// The time a packet is presented at from its stamps (`pts`, `dts`, in one
// time base of `second` ticks a second): its presentation stamp, but its
// decoding stamp where the two lie further apart than any reordering of
// pictures holds one back (a few frames; a presentation stamp damaged by
// hours), and where it has no presentation stamp.
int64_t PresentedAt(int64_t pts, int64_t dts, int64_t second);

// A program stream's time stamps without their jumps: where a stream's
// stamp leaps back, or more than a second on from where the packet before
// it ends (a cut joined without care, a damaged stamp), it and those after
// it are moved to follow on from the stamps before, as a player steps over
// such a jump; each stream, pictures and sound alike, by its own jumps. A
// presentation stamp hours from its packet's decoding stamp is damaged
// alone: the packet is presented as its decoding stamp and the delay of
// the stream's undamaged packets before it say, as is a packet without one
// whose decoding stamp the demuxer guessed from a damaged one. Times are
// in AV_TIME_BASE units, as the file stamps them ("raw") and with the jumps
// taken out.
class StampJumps {
public:
    // Reads every packet of `context` from where it stands and answers the
    // time the `wanted` streams reach with their jumps taken out (the
    // latest end of a packet, AV_TIME_BASE units; AV_NOPTS_VALUE when no
    // packet has a time). Keeps the jumps of every wanted stream, each
    // stream's own (its pictures and its sound may jump at different
    // places, or only one of them), and takes stream `master`'s to place
    // seeks.
    int64_t Measure(AVFormatContext& context, const std::vector<bool>& wanted, int master);
    // Whether the measure found jumps or damaged presentation stamps in any
    // stream: only then are stamps moved.
    bool Found() const;
    // Forgets where each stream stands (after a seek): the next stamp of a
    // stream is moved as far as its own jumps before it say.
    void Restart();
    // The raw time of a time without jumps, for a seek: by the master's
    // jumps.
    int64_t RawTime(int64_t time) const;
    // A packet of stream `index`: the time it is presented at (its
    // presentation stamp, or its decoding stamp without one) with the
    // jumps taken out. `dts` is what tells a jump, `duration` how far the
    // stamp after it follows.
    int64_t Moved(int index, int64_t pts, int64_t dts, int64_t duration);

private:
    struct Jump {
        int64_t rawFrom; // the first raw stamp it moves
        int64_t shift;   // what it takes from raw stamps
    };
    struct Stream {
        bool known = false;
        int64_t last = 0;     // the last raw stamp that tells a jump
        int64_t duration = 0; // the last packet's duration
        int64_t shift = 0;
        int64_t delay = 0;       // the last undamaged presentation stamp's lead on its decoding stamp
        int64_t damage = 0;      // what damage added to the last presentation stamp
        bool damaged = false;    // a presentation stamp was found damaged
        std::vector<Jump> jumps; // found by the measure
    };
    int64_t ShiftAt(const Stream& stream, int64_t raw) const;

    int m_master = -1;
    std::vector<Stream> m_streams;
};

} // namespace dshow
