/*
 * Maps a C-style encoder interface of word arrays onto one EncodedFile per context. The open call
 * checks the record and parameter words, derives codecs, rates and muxer from the variant word,
 * and stores the input layout that the write calls need later. Those calls check their arguments
 * and hand the data on, so conversion, queueing and encoding all happen in EncodedFile. Calls run
 * create, open, writes, close, delete; writing to a stream the file lacks, or closing a file that
 * is not open, answers GOMOTION_ERR_STATE.
 */
#include "Platform/Outside/GoMotion/GoMotion.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "Platform/Outside/Encoding/EncodedFile.h"
#include "Platform/Win/Base/Bitmap.h"
#include "Platform/Win/Base/WaveFormat.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using av_encoding::AudioSettings;
using av_encoding::EncodedFile;
using av_encoding::VideoSettings;

// The write calls receive bare pointers, so the picture size and PCM layout given at open are kept
// here. `pictures` is both the next picture's timestamp and the count reported to the caller.
struct Context {
    EncodedFile file;
    int width = 0;
    int height = 0;
    WAVEFORMATEX audio{};
    DWORD pictures = 0;
};

// Video CD: fixed rates, fixed sizes.
constexpr int64_t kVcdVideoRate = GOMOTION_VCD_VIDEO_BIT_RATE;
constexpr int64_t kVcdAudioRate = GOMOTION_VCD_AUDIO_BIT_RATE;
constexpr int kVcdSampleRate = 44100;
// DVD players' limits for the video rate control.
constexpr int64_t kDvdMaxRate = 9000000;
// In bits, as rc_buffer_size takes it: 224 x 1024 bytes.
constexpr int kDvdBufferSize = 1835008;
constexpr int kDvdSampleRate = 48000;
// MP2 rates per channel in units of 8 kb/s: 32..192 kb/s, legal for one and
// for two channels.
constexpr int kAudioRates[] = {4, 6, 7, 8, 10, 12, 14, 16, 20, 24};

// Codes start at 1, so code 4 reads rates[3], 30000/1001. For a code outside 1..5 `rate` stays
// untouched.
bool FrameRateOf(int code, AVRational& rate)
{
    static const AVRational rates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}};
    if (code < 1 || code > 5)
        return false;
    rate = rates[code - 1];
    return true;
}

// Unknown codes give an explicit 1:1, not 0/1, which would let EncodedFile choose a shape from the
// picture size.
AVRational SampleAspectOf(int code)
{
    switch (code) {
    case 8:
        return {59, 54};
    case 12:
        return {10, 11};
    default:
        return {1, 1};
    }
}

int VideoFormatOf(int word)
{
    return word == 1 || word == 2 ? word : 5;
}

Context* ContextOf(void* context)
{
    return static_cast<Context*>(context);
}

} // namespace

// The caller owns the result and must release it through GoMotionDeleteContext.
void* GoMotionCreateContext()
{
    return new Context;
}

int OpenGoMotionEncoder(void* handle, const INT_PTR openRecord[GOMOTION_OPEN_WORDS],
                        const INT32 params[GOMOTION_PARAM_WORDS])
{
    Context* context = ContextOf(handle);
    if (context == nullptr || openRecord == nullptr || params == nullptr)
        return GOMOTION_ERR_ARG;
    if (context->file.IsOpen())
        return GOMOTION_ERR_STATE;
    // The words are only cast here; each format pointer is read after its has-flag and a null
    // check, so an absent stream may leave its word zero.
    const auto* picture = reinterpret_cast<const BITMAPINFOHEADER*>(openRecord[GOMOTION_OPEN_VIDEO_FORMAT]);
    const auto* sound = reinterpret_cast<const WAVEFORMATEX*>(openRecord[GOMOTION_OPEN_AUDIO_FORMAT]);
    const auto* path = reinterpret_cast<const char*>(openRecord[GOMOTION_OPEN_PATH]);
    const bool hasVideo = openRecord[GOMOTION_OPEN_HAS_VIDEO] != 0;
    const bool hasAudio = openRecord[GOMOTION_OPEN_HAS_AUDIO] != 0;
    if (path == nullptr || *path == '\0' || (!hasVideo && !hasAudio))
        return GOMOTION_ERR_ARG;
    // Checked before anything else uses it, because it also indexes formats[] below.
    const int variant = params[GOMOTION_PARAM_VARIANT];
    if (variant < 0 || variant > 2)
        return GOMOTION_ERR_ARG;
    const bool vcd = variant == 2;

    VideoSettings video;
    if (hasVideo) {
        // A negative biHeight, which marks a top-down bitmap, is refused: CompressVideoRows always
        // declares its rows bottom-up.
        if (picture == nullptr || picture->biBitCount != 24 || picture->biCompression != BI_RGB ||
            picture->biWidth <= 0 || picture->biHeight <= 0 || picture->biWidth % 2 != 0 ||
            picture->biHeight % 2 != 0 || picture->biWidth > 4096 || picture->biHeight > 4096)
            return GOMOTION_ERR_ARG;
        if (!FrameRateOf(params[GOMOTION_PARAM_RATE_CODE], video.frameRate))
            return GOMOTION_ERR_ARG;
        if (vcd && (picture->biWidth != 352 || (picture->biHeight != 240 && picture->biHeight != 288)))
            return GOMOTION_ERR_ARG;
        // A Video CD ignores the caller's rate word, so an unset word there does no harm.
        const int64_t bitRate = vcd ? kVcdVideoRate : params[GOMOTION_PARAM_BIT_RATE];
        if (bitRate < 100000 || bitRate > 15000000)
            return GOMOTION_ERR_ARG;
        video.codec = variant == 0 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO;
        video.width = picture->biWidth;
        video.height = picture->biHeight;
        video.bitRate = bitRate;
        video.gopSize = params[GOMOTION_PARAM_GOP] > 0 ? params[GOMOTION_PARAM_GOP] : (vcd ? 15 : 12);
        // A spacing of 3 gives 2 B pictures; 1 or less gives none. Spacings up to 5 pass the check
        // below.
        video.maxBFrames = params[GOMOTION_PARAM_SPACING] > 1 ? params[GOMOTION_PARAM_SPACING] - 1 : 0;
        if (video.maxBFrames > 4 || video.gopSize > 300)
            return GOMOTION_ERR_ARG;
        video.sampleAspect = SampleAspectOf(params[GOMOTION_PARAM_ASPECT]);
        const int format = VideoFormatOf(params[GOMOTION_PARAM_VIDEO_FORMAT]);
        // Captures by value, so the hook does not depend on this function's locals.
        video.extra = [variant, bitRate, format](AVCodecContext& codec) {
            if (variant == 2) {
                codec.rc_min_rate = bitRate;
                codec.rc_max_rate = bitRate;
                codec.rc_buffer_size = 40 * 1024 * 8;
            } else if (variant == 0) {
                // The ceiling must not lie below the average rate: 6 Mb/s gets the 9 Mb/s limit,
                // while 12 Mb/s raises it to 12.
                codec.rc_max_rate = bitRate > kDvdMaxRate ? bitRate : kDvdMaxRate;
                codec.rc_buffer_size = kDvdBufferSize;
                av_opt_set_int(codec.priv_data, "video_format", format, 0);
                // The finest quantiser too, so that easy pictures spend the
                // rate asked instead of stopping at the encoder's default
                // floor of 2 well below it.
                codec.qmin = 1;
                // lmin counts in lambda units, FF_QP2LAMBDA per quantiser step. Without it the
                // rate control would keep its own floor of 2 despite qmin.
                av_opt_set_int(codec.priv_data, "lmin", FF_QP2LAMBDA, 0);
            } else {
                // A constant rate, declared in the sequence header, with the
                // decoder buffer of constrained-parameter streams (or a
                // quarter second of pictures at higher rates).
                codec.rc_min_rate = bitRate;
                codec.rc_max_rate = bitRate;
                // At 1,150,000 b/s a quarter second is 287,500 bits, so the 327,680 minimum holds;
                // at 4,000,000 the buffer is 1,000,000.
                codec.rc_buffer_size = static_cast<int>(std::max<int64_t>(40 * 1024 * 8, bitRate / 4));
            }
        };
    }

    AudioSettings audio;
    if (hasAudio) {
        // The block align check also keeps the divisor in CompressAudioFrame from being zero.
        if (sound == nullptr || sound->wFormatTag != WAVE_FORMAT_PCM || sound->wBitsPerSample != 16 ||
            sound->nChannels < 1 || sound->nChannels > 2 || sound->nSamplesPerSec < 8000 ||
            sound->nSamplesPerSec > 96000 || sound->nBlockAlign != sound->nChannels * 2)
            return GOMOTION_ERR_ARG;
        const int index = params[GOMOTION_PARAM_AUDIO_RATE];
        if (!vcd && (index < 0 || index >= static_cast<int>(std::size(kAudioRates))))
            return GOMOTION_ERR_ARG;
        audio.codec = AV_CODEC_ID_MP2;
        audio.channels = vcd || params[GOMOTION_PARAM_STEREO] != 0 ? 2 : 1;
        // DVD players take MPEG audio at 48 kHz only.
        audio.sampleRate = vcd ? kVcdSampleRate : variant == 0 ? kDvdSampleRate : params[GOMOTION_PARAM_SAMPLE_RATE];
        // Index 9 in stereo gives 24 x 8000 x 2 = 384,000 b/s; index 0 in mono gives 32,000.
        audio.bitRate = vcd ? kVcdAudioRate : int64_t{kAudioRates[vcd ? 0 : index]} * 8000 * audio.channels;
        // This is the input format, not the encoder's: WriteAudio needs it to resample and to
        // change the channel count.
        context->audio = *sound;
    }

    std::map<std::string, std::string> options;
    if (variant == 0)
        options["muxrate"] = "10080000";
    // Indexed by variant, so the order must follow the variant numbers.
    static const char* const formats[] = {"dvd", "mpeg", "vcd"};
    const int result = context->file.Open(path, formats[variant], hasVideo ? &video : nullptr,
                                          hasAudio ? &audio : nullptr, {}, options);
    if (result < 0)
        return GOMOTION_ERR_OPEN;
    context->width = video.width;
    context->height = video.height;
    context->pictures = 0;
    return GOMOTION_OK;
}

// Rows are taken as packed, without the padding of a Windows bitmap: a width of 350 means 1050
// bytes, not 1052. A null context passes stride 0 and is refused in CompressVideoRows.
int CompressVideoFrame(void* handle, const BYTE* bits, int, DWORD* out)
{
    Context* context = ContextOf(handle);
    return CompressVideoRows(handle, bits, context != nullptr ? context->width * 3 : 0, out);
}

int CompressVideoRows(void* handle, const BYTE* bits, int stride, DWORD* out)
{
    Context* context = ContextOf(handle);
    if (context == nullptr || bits == nullptr)
        return GOMOTION_ERR_ARG;
    if (!context->file.HasVideo())
        return GOMOTION_ERR_STATE;
    // The count before this picture is its timestamp in frames, so pictures follow each other
    // without gaps. A failure may stem from an earlier picture still queued when its own call
    // succeeded, and leaves both the count and `out` unchanged.
    const int result = context->file.WriteVideo(bits, context->width, context->height, stride, true,
                                                context->pictures);
    if (result < 0)
        return GOMOTION_ERR_ENCODE;
    ++context->pictures;
    if (out != nullptr)
        *out = context->pictures;
    return GOMOTION_OK;
}

int CompressAudioFrame(void* handle, const GoMotionAudioFrame* frame, DWORD* out)
{
    Context* context = ContextOf(handle);
    if (context == nullptr || frame == nullptr || (frame->pData == nullptr && frame->cbData != 0))
        return GOMOTION_ERR_ARG;
    if (!context->file.HasAudio())
        return GOMOTION_ERR_STATE;
    // Only whole sample frames are taken: 16-bit stereo has 4-byte blocks, so 4410 bytes are
    // refused. An empty block passes, even with a null pointer.
    if (frame->cbData % context->audio.nBlockAlign != 0)
        return GOMOTION_ERR_ARG;
    const int result = context->file.WriteAudio(frame->pData, frame->cbData,
                                                static_cast<int>(context->audio.nSamplesPerSec),
                                                context->audio.nChannels);
    if (result < 0)
        return GOMOTION_ERR_ENCODE;
    if (out != nullptr)
        *out = frame->cbData;
    return GOMOTION_OK;
}

int CloseGoMotionEncoder(void* handle)
{
    Context* context = ContextOf(handle);
    if (context == nullptr)
        return GOMOTION_ERR_ARG;
    if (!context->file.IsOpen())
        return GOMOTION_ERR_STATE;
    // Failures of pictures still queued surface only here, so earlier successes do not prove that
    // the file is complete.
    return context->file.Finish() < 0 ? GOMOTION_ERR_ENCODE : GOMOTION_OK;
}

void GoMotionDeleteContext(void* handle)
{
    delete ContextOf(handle);
}
