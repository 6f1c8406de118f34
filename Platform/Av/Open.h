#pragma once
// Opening files, demuxers, muxers and codecs. Each helper answers 0 or
// FFmpeg's negative error code (ErrorText gives its text) and fills its out
// pointer only when it succeeds.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Av/Pointers.h"

namespace av {

// Called on a codec context after it is made and before it is opened, to
// set what the caller needs: sizes, formats, rates, limits, private options.
using CodecSetup = std::function<void(AVCodecContext&)>;

// Opens `path` for reading through FFmpeg's "file:" protocol, so that a
// name with ':' or '%' in it is never taken for another protocol or for an
// image sequence. `format` names the demuxer (FFmpeg's short name, "rm");
// null lets FFmpeg probe the file.
//
// An AVI file whose header gives a sound stream no sample rate, which the
// demuxer refuses whole, is opened with that stream read as a data stream:
// its pictures stay, its sound is left out. With `interrupt`, the file's
// reads ask it from the first on, and the open ends (AVERROR_EXIT) when it
// answers nonzero.
int OpenInput(const std::string& path, InputPtr& input, const char* format = nullptr,
              const AVIOInterruptCB* interrupt = nullptr);

// The offsets in an AVI file's first `size` bytes (`head`, from the file's
// start) of the stream-type words of its sound streams whose format gives
// no sample rate (0, or past a signed 32-bit value); empty for a file with
// none, or that is no AVI, or whose header does not lie whole in `head`.
std::vector<int64_t> RatelessSoundStreams(const uint8_t* head, size_t size);

// Opens a demuxer of `format` that reads through a reader of the caller's:
// FFmpeg calls `read` and `seek` (avio_alloc_context's callbacks, `seek`
// may be null) with `opaque`, through a buffer of `bufferSize` bytes. The
// input owns the I/O it is made with and frees it with itself; a failed
// open leaves nothing behind.
using ReadCallback = int (*)(void* opaque, uint8_t* buffer, int size);
using SeekCallback = int64_t (*)(void* opaque, int64_t offset, int whence);
int OpenCustomInput(const AVInputFormat* format, void* opaque, ReadCallback read, SeekCallback seek, int bufferSize,
                    InputPtr& input);

// The index of the `nth` stream of `type` (from 0, in file order), or -1.
// File order, not FFmpeg's own choice of a best stream, so that a stream's
// number means the same to every layer that counts them.
int FindStream(const AVFormatContext* input, AVMediaType type, int nth = 0);

// Opens a decoder for a stream's parameters, or for a codec id alone.
// Decoders and encoders split a picture's slices over the cores, on a
// machine where pictures are split (SplitsPictures), unless `setup` says
// otherwise: the DV codec on the process's one slice pool
// (SlicePool.h), every other over two threads of its own; they never thread by
// frames: a frame-threaded decoder holds back its first pictures, which
// the one-picture helpers want at once. A decoder's pictures come from the
// process's pools (FramePool.h) unless `setup` sets get_buffer2 itself.
int OpenDecoder(const AVCodecParameters* parameters, CodecPtr& decoder, const CodecSetup& setup = {});
int OpenDecoder(AVCodecID codec, CodecPtr& decoder, const CodecSetup& setup = {});

// Opens an encoder of `codec` once `setup` has set its sizes, formats and
// rates.
int OpenEncoder(AVCodecID codec, CodecPtr& encoder, const CodecSetup& setup);

// The slice threads for the one picture encoder of a file being made, which
// runs alone on its writer thread and is the slowest stage of a production:
// one for each core the process may run on (two on two cores too, so that
// the encoder takes the core the reading side leaves idle while it waits),
// at most one for each row of 16 lines of a picture `height` lines high and
// at most kMostEncoderThreads. A setup sets it as the context's
// thread_count; a codec that does not split pictures encodes on one thread
// whatever it is given.
constexpr int kMostEncoderThreads = 16;
int EncoderSliceThreads(int height);

// An output context that will write `path` in `format` (FFmpeg's muxer
// name; null: chosen from the extension). No file is opened yet: streams
// are added first, then OpenOutputFile creates the file.
int CreateOutput(const std::string& path, OutputPtr& output, const char* format = nullptr);
// Opens the output's file for writing, through "file:" as OpenInput does.
// The output context closes it.
int OpenOutputFile(AVFormatContext* output);

} // namespace av
