#pragma once
// Media files for the playback filters' tests, made at test time with
// FFmpeg's encoders: video frames of flat grey levels that tell the frame
// number (level 40 + 8 * n), a 440 Hz tone, in the containers the
// splitters read; and a type-1 DV AVI ('iavs') written by hand around DV
// frames that carry their sound.

#include <string>
#include <vector>

namespace playback_test {

struct Clip {
    const char* container = "avi"; // FFmpeg's muxer
    const char* video = nullptr;     // encoder, null: none
    const char* pixels = "yuv420p";
    unsigned codecTag = 0;           // FOURCC written for the video, 0: the muxer's
    int width = 320;
    int height = 240;
    int rateNum = 25;
    int rateDen = 1;
    int frames = 10;
    const char* audio = nullptr;     // encoder, null: none
    int sampleRate = 48000;
    int channels = 2;
    // Nonzero: the luma carries a fine pattern of this seed over the grey
    // level, different in every frame, so that no two clips or frames
    // encode alike and a decoded frame does not encode back to its bytes.
    int texture = 0;
    // The top quarter of the picture tells the frame number in eight bars,
    // the lowest bit on the left: white for a set bit, black for a clear
    // one; it survives any codec and any scaling.
    bool numbered = false;
    // The sound is silence with a click (four samples at 0.7 of full scale)
    // at the start of every whole second, instead of the tone.
    bool clicks = false;
    // Nonzero: the picture is a run of flat coloured shots of this many
    // frames each (red, green, blue, yellow, then again), so that a cut
    // falls at every multiple of it.
    int shotLength = 0;
    // The video's group of pictures, and the B pictures between its anchors
    // (for the encoders that make them).
    int gopSize = 5;
    int bFrames = 0;
    // Where the streams' time stamps start, in seconds (the muxer's offset);
    // two program streams written back to back with different starts make
    // one whose stamps jump.
    double startSeconds = 0;
    // How much later than the pictures' the sound's stamps are, in
    // seconds.
    double soundLaterSeconds = 0;
    // How much longer than the pictures the sound lasts, in seconds.
    double soundLongerSeconds = 0;
};

bool WriteClip(const std::string& path, const Clip& clip);

// An MPEG-2 program stream (MPEG audio beside the pictures) of two halves
// of `frames` frames each, written back to back: the second half's time
// stamps start `jumpSeconds` after the first's, as where two recordings
// were joined without care. Each half's frames start again at level 0.
bool WriteJumpingProgramStream(const std::string& path, int frames, int width, int height, double jumpSeconds);

// Where one part of a program stream's stamps start: its pictures' and its
// sound's, in seconds.
struct PartStart {
    double pictures = 0;
    double sound = 0;
};

// An MPEG-2 program stream as above of as many parts as `starts` has, each
// of `frames` frames, its stamps starting where its entry says.
bool WriteProgramStreamParts(const std::string& path, int frames, int width, int height,
                             const std::vector<PartStart>& starts);

// Damages the presentation stamps of the second half of the MPEG program
// stream at `path`: every picture and sound packet there (a PES header of
// stream 0xE0 or 0xC0 that holds a presentation stamp) has the stamp's top
// bits raised by 3 (3 * 2^30 ticks of 90 kHz, about ten hours), its
// decoding stamp, where it has one, left as it was. Answers how many
// packets it changed; 0 when it could not write the file.
int RaiseLaterPresentationStamps(const std::string& path);

// A DV clip: NTSC 720x480 (or PAL 720x576) with 48 kHz stereo, `frames`
// frames. Type 2: 'vids' dvsd + 'auds' PCM through FFmpeg's AVI muxer;
// type 1: one 'iavs' stream of DIF frames with the sound inside.
bool WriteDvAvi(const std::string& path, int type, int frames, bool pal = false);

// The clip WriteDvAvi writes, to be changed before WriteDvAvi writes it.
Clip DvClip(int frames, bool pal);
bool WriteDvAvi(const std::string& path, int type, const Clip& clip);

// A type-2 DV clip as WriteDvAvi makes, of textured frames (Clip::texture).
bool WriteTexturedDvAvi(const std::string& path, int frames, bool pal, int texture);

// The frame number the bars of a numbered clip tell, from the luma (or
// the grey) `at` returns for a point of the picture given as fractions of
// its width and height; -1 when a bar is neither clearly white nor black.
template <typename Luma> int ReadFrameNumber(Luma at)
{
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int level = at((bit + 0.5) / 8.0, 0.125);
        if (level > 150)
            number |= 1 << bit;
        else if (level > 90)
            return -1;
    }
    return number;
}

// The grey level frame n of the fixtures is drawn with.
inline int LevelOf(int frame) { return 40 + 8 * frame; }

} // namespace playback_test
