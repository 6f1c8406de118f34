// The playback family of system filters: names, class identifiers, merits
// and the pins and types the filter mapper matches them by.

#include "Platform/DShow/Filters/Decoder/AvDecoder.h"
#include "Platform/DShow/Filters/Playback.h"
#include "Platform/DShow/Filters/Splitter/AvSplitter.h"
#include "Platform/DShow/Filters/SystemFilterTables.h"

namespace dshow {
namespace {

// Takes the array by reference, so the length comes from its type at compile time. A plain pointer
// does not compile here, which keeps the counts in the pin records from drifting away from the
// lists.
template <size_t N> constexpr UINT Count(const REGPINTYPES (&)[N]) { return static_cast<UINT>(N); }

// Splitters: the stream subtypes each takes, and what it offers.
// The AVI splitter also reads raw DV files (DVSD streams).
const GUID* const kAviInputs[] = {&MEDIASUBTYPE_Avi, &MEDIASUBTYPE_DVSD, &GUID_NULL};
// These lists go into a SplitterKind, which has no field for their length, so GUID_NULL stands
// last in each one. A new subtype goes before it. In the REGPINTYPES lists further down, GUID_NULL
// means something else: any subtype.
const GUID* const kMpeg1Inputs[] = {&MEDIASUBTYPE_MPEG1System, &MEDIASUBTYPE_MPEG1Video, &MEDIASUBTYPE_MPEG1Audio,
                                    &MEDIASUBTYPE_MPEG1VideoCD, &GUID_NULL};
const GUID* const kMpeg2Inputs[] = {&MEDIASUBTYPE_MPEG2_PROGRAM, &MEDIASUBTYPE_MPEG2_VIDEO, &GUID_NULL};
const GUID* const kQuickTimeInputs[] = {&MEDIASUBTYPE_QTMovie, &GUID_NULL};
const GUID* const kWaveInputs[] = {&MEDIASUBTYPE_WAVE, &GUID_NULL};

// The kinds are namespace-scope constants because CreateSplitter takes them as template arguments
// by reference, which needs an object with static storage. They hold pointers to the class
// identifier and the input list, so those must live as long.
const SplitterKind kAviSplitter = {&CLSID_AviSplitter, u"AVI Splitter", kAviInputs, StreamFlavour::Avi, true,
                                   nullptr};
const SplitterKind kMpeg1Splitter = {&CLSID_MPEG1Splitter, u"MPEG-I Stream Splitter", kMpeg1Inputs,
                                     StreamFlavour::Mpeg1, false, nullptr};
const SplitterKind kMpeg2Splitter = {&CLSID_LigosMPEG2Splitter, u"Ligos MPEG-2 Splitter", kMpeg2Inputs,
                                     StreamFlavour::Mpeg2, false, nullptr};
const SplitterKind kQuickTimeParser = {&CLSID_QuickTimeParser, u"QuickTime Movie Parser", kQuickTimeInputs,
                                       StreamFlavour::QuickTime, false, nullptr};
const SplitterKind kWaveParser = {&CLSID_WAVEParser, u"Wave Parser", kWaveInputs, StreamFlavour::Wave, false,
                                  nullptr};
// A source has no stream input, so its list of subtypes is null and the last field holds "avi,wav"
// instead; the splitters above have it the other way round. The flavour and the flag are the same
// as in kAviSplitter.
const SplitterKind kAviWavSource = {&CLSID_AVIDoc, u"AVI-WAV File Source", nullptr, StreamFlavour::Avi, true,
                                    "avi,wav"};
const SplitterKind kAsfSource = {&CLSID_ASFReader, u"ASF File Source", nullptr, StreamFlavour::Asf, false, "asf"};

// Binds one kind into a function with the plain (REFIID, void**) signature, so a row of
// kPlaybackFilters can point to it just as it points to CreateNullRenderer. Each kind used there
// gives its own instance.
template <const SplitterKind& kind> HRESULT CreateSplitter(REFIID riid, void** object)
{
    return CreateAvSplitter(kind, riid, object);
}

// The same subtypes as kAviInputs, now paired with the stream major type for the filter mapper.
// The two lists are kept by hand: a subtype added only here would have the filter offered for a
// stream its kind does not list.
const REGPINTYPES kAviIn[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}, {&MEDIATYPE_Stream, &MEDIASUBTYPE_DVSD}};
const REGPINTYPES kMpeg1In[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1System},
                                {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Video},
                                {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Audio},
                                {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1VideoCD}};
const REGPINTYPES kMpeg2In[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM},
                                {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_VIDEO}};
const REGPINTYPES kQuickTimeIn[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_QTMovie}};
const REGPINTYPES kWaveIn[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_WAVE}};
// What a splitter's output pins may carry. A null subtype matches any, so all video and audio is
// covered, while interleaved data is limited to dvsd. The Wave parser's record uses this list too,
// so it states what is possible and not what a given file holds.
const REGPINTYPES kAnyVideoAudio[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL},
                                      {&MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd}};
const REGPINTYPES kAnyVideo[] = {{&MEDIATYPE_Video, &GUID_NULL}};
// Output type of the audio decoders and input type of the audio renderers. Sharing one list is
// what lets the mapper put a renderer after a decoder.
const REGPINTYPES kPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

// A macro and not a function, because each use must define a named array that outlives the record
// pointing to it. The four flags are rendered, output, zero and many: the second pin is an output,
// and there may be many of it, since a file can hold several streams. The semicolon comes from the
// place of use.
#define SPLITTER_PINS(pins, input)                                                                          \
    const REGFILTERPINS pins[] = {                                                                          \
        {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, Count(input), input},                  \
        {u"Output", FALSE, TRUE, FALSE, TRUE, &CLSID_NULL, nullptr, Count(kAnyVideoAudio), kAnyVideoAudio}, \
    }

// For the AVI splitter this gives kAviPins with 2 types on the input pin, from kAviIn, and 3 on
// the output pin, from kAnyVideoAudio.
SPLITTER_PINS(kAviPins, kAviIn);
SPLITTER_PINS(kMpeg1Pins, kMpeg1In);
SPLITTER_PINS(kMpeg2Pins, kMpeg2In);
SPLITTER_PINS(kQuickTimePins, kQuickTimeIn);
SPLITTER_PINS(kWavePins, kWaveIn);

// Version 1 of REGFILTER2 selects the union member made of a pin count and a REGFILTERPINS array,
// hence the nested braces. The 2 is written by hand and must equal the length of the pin array.
// The merit appears again in the filter's row of kPlaybackFilters, so change both together.
const REGFILTER2 kAviSplitterRecord = {1, MERIT_NORMAL, {{2, kAviPins}}};
const REGFILTER2 kMpeg1SplitterRecord = {1, MERIT_NORMAL, {{2, kMpeg1Pins}}};
const REGFILTER2 kMpeg2SplitterRecord = {1, MERIT_NORMAL, {{2, kMpeg2Pins}}};
const REGFILTER2 kQuickTimeRecord = {1, MERIT_NORMAL, {{2, kQuickTimePins}}};
const REGFILTER2 kWaveRecord = {1, MERIT_NORMAL, {{2, kWavePins}}};

// The same type as the last entry of kAnyVideoAudio, so a splitter that puts out interleaved DV
// can be followed by the DV splitter.
const REGPINTYPES kInterleavedDv[] = {{&MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd}};
// The video half matches kDvIn and the audio half kPcm, so the mapper can go on to the DV decoder
// and straight to an audio renderer.
const REGPINTYPES kDvOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
// Written out in full because SPLITTER_PINS fixes the output list to kAnyVideoAudio, and this
// filter offers only the two types of kDvOut.
const REGFILTERPINS kDvSplitterPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, Count(kInterleavedDv), kInterleavedDv},
    {u"Output", FALSE, TRUE, FALSE, TRUE, &CLSID_NULL, nullptr, Count(kDvOut), kDvOut},
};
const REGFILTER2 kDvSplitterRecord = {1, MERIT_NORMAL, {{2, kDvSplitterPins}}};

// Decoders: the compressed types each takes.
const REGPINTYPES kDvIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd},
                             {&MEDIATYPE_Video, &MEDIASUBTYPE_DVSD},
                             {&MEDIATYPE_Video, &MEDIASUBTYPE_dvsl},
                             {&MEDIATYPE_Video, &MEDIASUBTYPE_dvhd}};
// MPEG1Packet and MPEG1Payload stand in kMpegAudioIn as well; only the major type tells the two
// decoders apart.
const REGPINTYPES kMpegVideoIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Packet},
                                    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload}};
// The subtype also appears in kMpeg2In, there with the stream major type. A raw stream therefore
// goes to the splitter and a video pin to the decoder.
const REGPINTYPES kMpeg2VideoIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO}};
const REGPINTYPES kMpegAudioIn[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
                                    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Packet},
                                    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Payload},
                                    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEGLAYER3},
                                    {&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3}};
// Any compressed sound libavcodec decodes (AAC, WMA, ADPCM, ...): the
// decoder refuses PCM and the kinds it does not know.
const REGPINTYPES kAnyAudio[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
// Used by two decoder kinds, but only kMjpegRecord registers it, so the mapper finds just one of
// them by type.
const REGPINTYPES kMjpegIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_MJPG}, {&MEDIATYPE_Video, &MEDIASUBTYPE_dmb1}};
// The ICM codes the AVI decompressor is offered for by the mapper (it
// takes any FOURCC libavcodec decodes when added by class).
#define FOURCC_TYPE(name, a, b, c, d)                                                                    \
    const GUID name = {static_cast<DWORD>(a) | static_cast<DWORD>(b) << 8 | static_cast<DWORD>(c) << 16 | \
                           static_cast<DWORD>(d) << 24,                                                  \
                       0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}
// The code is packed with its first character in the lowest byte: 'c' 0x63, 'v' 0x76, 'i' 0x69,
// 'd' 0x64 give Data1 = 0x64697663. The rest is the fixed tail shared by FOURCC subtypes. Case
// counts, since "CVID" would give a different GUID.
FOURCC_TYPE(kCinepak, 'c', 'v', 'i', 'd');
FOURCC_TYPE(kIndeo32, 'I', 'V', '3', '2');
FOURCC_TYPE(kIndeo41, 'I', 'V', '4', '1');
FOURCC_TYPE(kIndeo50, 'I', 'V', '5', '0');
FOURCC_TYPE(kMpeg4v2, 'M', 'P', '4', '2');
FOURCC_TYPE(kMpeg4v3, 'M', 'P', '4', '3');
FOURCC_TYPE(kDivx3, 'D', 'I', 'V', '3');
FOURCC_TYPE(kDivx, 'D', 'I', 'V', 'X');
FOURCC_TYPE(kDivx5, 'D', 'X', '5', '0');
FOURCC_TYPE(kXvid, 'X', 'V', 'I', 'D');
FOURCC_TYPE(kFfmpeg4, 'F', 'M', 'P', '4');
FOURCC_TYPE(kMsVideo1, 'M', 'S', 'V', 'C');
FOURCC_TYPE(kMsRle, 'm', 'r', 'l', 'e');
FOURCC_TYPE(kHuffyuv, 'H', 'F', 'Y', 'U');
FOURCC_TYPE(kH264, 'H', '2', '6', '4');
FOURCC_TYPE(kWmv1, 'W', 'M', 'V', '1');
FOURCC_TYPE(kWmv2, 'W', 'M', 'V', '2');
// The 17 codes above and MJPG. MJPG is also in kMjpegIn, whose record has a merit one higher, so
// the MJPEG decoder is tried before the AVI decompressor.
const REGPINTYPES kIcmIn[] = {
    {&MEDIATYPE_Video, &kCinepak},  {&MEDIATYPE_Video, &kIndeo32},  {&MEDIATYPE_Video, &kIndeo41},
    {&MEDIATYPE_Video, &kIndeo50},  {&MEDIATYPE_Video, &kMpeg4v2},  {&MEDIATYPE_Video, &kMpeg4v3},
    {&MEDIATYPE_Video, &kDivx3},    {&MEDIATYPE_Video, &kDivx},     {&MEDIATYPE_Video, &kDivx5},
    {&MEDIATYPE_Video, &kXvid},     {&MEDIATYPE_Video, &kFfmpeg4},  {&MEDIATYPE_Video, &kMsVideo1},
    {&MEDIATYPE_Video, &kMsRle},    {&MEDIATYPE_Video, &kHuffyuv},  {&MEDIATYPE_Video, &kH264},
    {&MEDIATYPE_Video, &kWmv1},     {&MEDIATYPE_Video, &kWmv2},     {&MEDIATYPE_Video, &MEDIASUBTYPE_MJPG}};
// These two lists use the ASF stream major type, which no other input list here has, so the
// ordinary decoders do not compete for such pins.
const REGPINTYPES kAsfVideoIn[] = {{&MEDIATYPE_AsfStream, &MEDIASUBTYPE_AsfVideoStream}};
const REGPINTYPES kAsfAudioIn[] = {{&MEDIATYPE_AsfStream, &MEDIASUBTYPE_AsfAudioStream}};

// Unlike the splitter kinds, a decoder kind carries a count beside its list, so these lists have
// no closing GUID_NULL.
const DecoderKind kDvDecoder = {&CLSID_DVVideoCodec, u"DV Video Decoder", kDvIn, Count(kDvIn), true};
const DecoderKind kMpegVideoDecoder = {&CLSID_CMpegVideoCodec, u"MPEG Video Decoder", kMpegVideoIn,
                                       Count(kMpegVideoIn), false};
const DecoderKind kMpeg2Decoder = {&CLSID_LigosMPEG2Decoder, u"Ligos Decoder", kMpeg2VideoIn, Count(kMpeg2VideoIn),
                                   false};
const DecoderKind kMpegAudioDecoder = {&CLSID_CMpegAudioCodec, u"MPEG Audio Decoder", kMpegAudioIn,
                                       Count(kMpegAudioIn), false};
const DecoderKind kAcmWrapper = {&CLSID_ACMWrapper, u"ACM Wrapper", kAnyAudio, Count(kAnyAudio), false};
// Wider than the record for the same filter: the kind lists any video, while kAviDecRecord names
// only the codes in kIcmIn.
const DecoderKind kAviDecompressor = {&CLSID_AVIDec, u"AVI Decompressor", kAnyVideo, Count(kAnyVideo), false};
const DecoderKind kAviDraw = {&CLSID_AVIDraw, u"AVI Draw", kAnyVideo, Count(kAnyVideo), false};
const DecoderKind kRainbowRunner = {&CLSID_RainbowRunner, u"RainbowRunner Decoder", kMjpegIn, Count(kMjpegIn),
                                    false};
const DecoderKind kMjpegDecoder = {&CLSID_KestrelonMJPEGDecoder, u"Kestrelon MJPEG Decoder", kMjpegIn,
                                   Count(kMjpegIn), false};
const DecoderKind kIcmHandler = {&CLSID_ASFICMHandler, u"ICM Handler", kAsfVideoIn, Count(kAsfVideoIn), false};
const DecoderKind kAcmHandler = {&CLSID_ASFACMHandler, u"ACM Handler", kAsfAudioIn, Count(kAsfAudioIn), false};

// The same device as CreateSplitter. The kind handed on is a constant of static storage, so a
// reference to it stays valid while the program runs.
template <const DecoderKind& kind> HRESULT CreateDecoder(REFIID riid, void** object)
{
    return CreateAvDecoder(kind, riid, object);
}

// Defines the pin array and the record together, as the merit differs from use to use. The output
// pin has its many flag FALSE, unlike that of a splitter: one stream in, one out.
#define DECODER_RECORD(record, pins, input, output, merit)                                         \
    const REGFILTERPINS pins[] = {                                                                 \
        {u"In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, Count(input), input},            \
        {u"Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, Count(output), output},          \
    };                                                                                             \
    const REGFILTER2 record = {1, merit, {{2, pins}}}

// MERIT_PREFERRED is above MERIT_NORMAL, so the mapper tries this decoder before others that match
// the same DV type.
DECODER_RECORD(kDvRecord, kDvPins, kDvIn, kAnyVideo, MERIT_PREFERRED);
DECODER_RECORD(kMpegVideoRecord, kMpegVideoPins, kMpegVideoIn, kAnyVideo, MERIT_NORMAL);
DECODER_RECORD(kMpeg2Record, kMpeg2DecoderPins, kMpeg2VideoIn, kAnyVideo, MERIT_NORMAL);
DECODER_RECORD(kMpegAudioRecord, kMpegAudioPins, kMpegAudioIn, kPcm, MERIT_NORMAL);
// One below normal makes this a fallback. MPEG layer 3 sound matches both kMpegAudioIn and
// kAnyAudio; the MPEG decoder at 0x600000 is tried before the wrapper at 0x5FFFFF.
DECODER_RECORD(kAcmWrapperRecord, kAcmWrapperPins, kAnyAudio, kPcm, MERIT_NORMAL - 1);
DECODER_RECORD(kAviDecRecord, kAviDecPins, kIcmIn, kAnyVideo, MERIT_NORMAL - 1);
DECODER_RECORD(kMjpegRecord, kMjpegPins, kMjpegIn, kAnyVideo, MERIT_NORMAL);
DECODER_RECORD(kIcmRecord, kIcmPins, kAsfVideoIn, kAnyVideo, MERIT_NORMAL);
DECODER_RECORD(kAcmRecord, kAcmPins, kAsfAudioIn, kPcm, MERIT_NORMAL);

// The colour space converter and the audio renderers.
const REGPINTYPES kRgbOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
                               {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555}};
// The RGB types are in both lists, but UYVY and YUY2 are input only: the record offers conversion
// from them, not to them.
const REGPINTYPES kUncompressedIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                       {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555},
                                       {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},  {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
// The macro serves here because the pins have the same shape, though the filter is no DecoderKind
// and has its own creation function. The low merit puts it after the decoders in the mapper's
// order.
DECODER_RECORD(kColourRecord, kColourPins, kUncompressedIn, kRgbOut, MERIT_UNLIKELY);

// The first flag is TRUE because the pin's data is rendered, and there is no output pin.
// AudioRenderer itself also accepts IEEE float, but this record has the mapper offer it for PCM
// only.
const REGFILTERPINS kAudioRendererPins[] = {
    {u"Audio Input pin (rendered)", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, Count(kPcm), kPcm},
};
const REGFILTER2 kDirectSoundRecord = {1, MERIT_PREFERRED, {{1, kAudioRendererPins}}};
// Both records lead to the same AudioRenderer class, created with different class identifiers. The
// merit one lower only settles which of the two the mapper tries first.
const REGFILTER2 kWaveOutRecord = {1, MERIT_PREFERRED - 1, {{1, kAudioRendererPins}}};

} // namespace

// Each row holds the class identifier, name, merit, mapper record and creation function. A null
// record leaves no pin types to match, so such a filter has to be asked for by its class
// identifier. Identifier and name repeat those in the kind, and the merit that in the record; keep
// them in step when editing a row.
const SystemFilter kPlaybackFilters[] = {
    // Takes anything, so it is never offered by type: callers add it by
    // class identifier.
    {&CLSID_NullRenderer, u"Null Renderer", MERIT_DO_NOT_USE, nullptr, &CreateNullRenderer},
    {&CLSID_AsyncReader, u"File Source (Async.)", MERIT_UNLIKELY, nullptr, &CreateAsyncSource},
    {&CLSID_AVIDoc, u"AVI-WAV File Source", MERIT_UNLIKELY, nullptr, &CreateSplitter<kAviWavSource>},
    {&CLSID_ASFReader, u"ASF File Source", MERIT_UNLIKELY, nullptr, &CreateSplitter<kAsfSource>},
    {&CLSID_AviSplitter, u"AVI Splitter", MERIT_NORMAL, &kAviSplitterRecord, &CreateSplitter<kAviSplitter>},
    {&CLSID_MPEG1Splitter, u"MPEG-I Stream Splitter", MERIT_NORMAL, &kMpeg1SplitterRecord,
     &CreateSplitter<kMpeg1Splitter>},
    {&CLSID_LigosMPEG2Splitter, u"Ligos MPEG-2 Splitter", MERIT_NORMAL, &kMpeg2SplitterRecord,
     &CreateSplitter<kMpeg2Splitter>},
    {&CLSID_QuickTimeParser, u"QuickTime Movie Parser", MERIT_NORMAL, &kQuickTimeRecord,
     &CreateSplitter<kQuickTimeParser>},
    {&CLSID_WAVEParser, u"Wave Parser", MERIT_NORMAL, &kWaveRecord, &CreateSplitter<kWaveParser>},
    {&CLSID_DVSplitter, u"DV Splitter", MERIT_NORMAL, &kDvSplitterRecord, &CreateDvSplitter},
    {&CLSID_DVVideoCodec, u"DV Video Decoder", MERIT_PREFERRED, &kDvRecord, &CreateDecoder<kDvDecoder>},
    {&CLSID_CMpegVideoCodec, u"MPEG Video Decoder", MERIT_NORMAL, &kMpegVideoRecord,
     &CreateDecoder<kMpegVideoDecoder>},
    {&CLSID_LigosMPEG2Decoder, u"Ligos Decoder", MERIT_NORMAL, &kMpeg2Record, &CreateDecoder<kMpeg2Decoder>},
    {&CLSID_CMpegAudioCodec, u"MPEG Audio Decoder", MERIT_NORMAL, &kMpegAudioRecord,
     &CreateDecoder<kMpegAudioDecoder>},
    {&CLSID_ACMWrapper, u"ACM Wrapper", MERIT_NORMAL - 1, &kAcmWrapperRecord, &CreateDecoder<kAcmWrapper>},
    {&CLSID_AVIDec, u"AVI Decompressor", MERIT_NORMAL - 1, &kAviDecRecord, &CreateDecoder<kAviDecompressor>},
    {&CLSID_AVIDraw, u"AVI Draw", MERIT_DO_NOT_USE, nullptr, &CreateDecoder<kAviDraw>},
    {&CLSID_RainbowRunner, u"RainbowRunner Decoder", MERIT_DO_NOT_USE, nullptr, &CreateDecoder<kRainbowRunner>},
    {&CLSID_KestrelonMJPEGDecoder, u"Kestrelon MJPEG Decoder", MERIT_NORMAL, &kMjpegRecord,
     &CreateDecoder<kMjpegDecoder>},
    {&CLSID_ASFICMHandler, u"ICM Handler", MERIT_NORMAL, &kIcmRecord, &CreateDecoder<kIcmHandler>},
    {&CLSID_ASFACMHandler, u"ACM Handler", MERIT_NORMAL, &kAcmRecord, &CreateDecoder<kAcmHandler>},
    {&CLSID_Colour, u"Color Space Converter", MERIT_UNLIKELY, &kColourRecord, &CreateColourConverter},
    {&CLSID_SmartTee, u"Smart Tee", MERIT_DO_NOT_USE, nullptr, &CreateSmartTee},
    {&CLSID_DSoundRender, u"Default DirectSound Device", MERIT_PREFERRED, &kDirectSoundRecord,
     &CreateDirectSoundRenderer},
    {&CLSID_AudioRender, u"Default WaveOut Device", MERIT_PREFERRED - 1, &kWaveOutRecord, &CreateWaveOutRenderer},
};
// Worked out from the array, so a new row needs no change here. It must stay in this file after
// the table, where the array's full size is known.
const size_t kPlaybackFilterCount = sizeof kPlaybackFilters / sizeof kPlaybackFilters[0];

} // namespace dshow
