/*
 * Decodes still pictures with FFmpeg into plain top-down bitmaps, describes picture files and
 * packs bitmaps as Windows DIBs. A load detects the codec from the bytes and the file's extension,
 * decodes one frame under size limits, copies or converts it into a new pixel buffer and finally
 * turns it upright by its orientation tag. Files become 8-bit bitmaps with a palette or 24-bit
 * ones, memory blocks 32-bit ones with alpha. A bitmap owns its pixels, and both loaders free the
 * old ones first, so a STILLBITMAP must be initialised before its first load and freed after its
 * last.
 */
#include "Platform/Outside/StillImage/StillImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using av::FramePtr;

struct Signature {
    size_t offset;
    std::string_view bytes;
    AVCodecID codec;
};

// Signatures that identify a format on their own; checked before the
// extension so that a picture with the wrong extension still loads.
constexpr Signature kStrongSignatures[] = {
    {0, "BM", AV_CODEC_ID_BMP},
    {0, "\xFF\xD8\xFF", AV_CODEC_ID_MJPEG},
    {0, "\x89PNG\r\n\x1A\n", AV_CODEC_ID_PNG},
    {0, "II*\0", AV_CODEC_ID_TIFF},
    {0, "MM\0*", AV_CODEC_ID_TIFF},
    {0, "GIF87a", AV_CODEC_ID_GIF},
    {0, "GIF89a", AV_CODEC_ID_GIF},
    {0, "qoif", AV_CODEC_ID_QOI},
    {0, "\x59\xA6\x6A\x95", AV_CODEC_ID_SUNRAST},
    {2048, "PCD_IPI", AV_CODEC_ID_PHOTOCD},
};

// Extensions are written in lower case without the dot, the form LowerExtension returns.
struct ExtensionCodec {
    std::string_view extension;
    AVCodecID codec;
};

// Formats without a signature of their own.
constexpr ExtensionCodec kExtensionCodecs[] = {
    {"tga", AV_CODEC_ID_TARGA}, {"vda", AV_CODEC_ID_TARGA}, {"icb", AV_CODEC_ID_TARGA},
    {"vst", AV_CODEC_ID_TARGA}, {"pcx", AV_CODEC_ID_PCX},   {"pcd", AV_CODEC_ID_PHOTOCD},
    {"sgi", AV_CODEC_ID_SGI},   {"rgb", AV_CODEC_ID_SGI},   {"ras", AV_CODEC_ID_SUNRAST},
    {"xbm", AV_CODEC_ID_XBM},   {"xwd", AV_CODEC_ID_XWD},   {"dpx", AV_CODEC_ID_DPX},
    {"pix", AV_CODEC_ID_ALIAS_PIX},
};

struct FormatName {
    AVCodecID codec;
    const char* name;
};

// A codec added to the detection needs a row here too, or its file info carries an empty format
// name.
constexpr FormatName kFormatNames[] = {
    {AV_CODEC_ID_BMP, "BMP"},     {AV_CODEC_ID_MJPEG, "JPEG"},     {AV_CODEC_ID_PNG, "PNG"},
    {AV_CODEC_ID_TIFF, "TIFF"},   {AV_CODEC_ID_GIF, "GIF"},        {AV_CODEC_ID_TARGA, "TGA"},
    {AV_CODEC_ID_PCX, "PCX"},     {AV_CODEC_ID_PHOTOCD, "PCD"},    {AV_CODEC_ID_QOI, "QOI"},
    {AV_CODEC_ID_SUNRAST, "RAS"}, {AV_CODEC_ID_SGI, "SGI"},        {AV_CODEC_ID_PBM, "PBM"},
    {AV_CODEC_ID_PGM, "PGM"},     {AV_CODEC_ID_PPM, "PPM"},        {AV_CODEC_ID_PAM, "PAM"},
    {AV_CODEC_ID_XBM, "XBM"},     {AV_CODEC_ID_XWD, "XWD"},        {AV_CODEC_ID_DPX, "DPX"},
    {AV_CODEC_ID_ALIAS_PIX, "PIX"},
};

// Code 0 has no row, so a damaged directory, which TiffCompressionCode reports as 0, ends up as
// "UNKNOWN".
struct TiffCompression {
    DWORD code;
    const char* name;
};

constexpr TiffCompression kTiffCompressions[] = {
    {1, "UNCOMPRESSED"}, {2, "CCITT RLE"}, {3, "CCITT G3"}, {4, "CCITT G4"},    {5, "LZW"},
    {6, "JPEG"},         {7, "JPEG"},      {8, "DEFLATE"},  {32773, "PACKBITS"}, {32946, "DEFLATE"},
};

bool Matches(const std::vector<BYTE>& data, const Signature& signature)
{
    // The size test comes first so that the comparison stays inside the data: "PCD_IPI" at offset
    // 2048 needs at least 2048 + 7 = 2055 bytes.
    return data.size() >= signature.offset + signature.bytes.size()
        && std::memcmp(data.data() + signature.offset, signature.bytes.data(), signature.bytes.size()) == 0;
}

std::string LowerExtension(LPCSTR path)
{
    std::string_view text(path);
    const size_t slash = text.find_last_of('/');
    const size_t dot = text.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/a.b/c" has its dot at 2 and its slash
    // at 4, so it has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension(text.substr(dot + 1));
    for (char& c : extension) {
        // Only ASCII letters are folded, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// PCX has only a weak signature (a marker byte, a version, encoding 1), and
// the portable maps a two-letter one; both come after the extension table.
AVCodecID WeakSignature(const std::vector<BYTE>& data)
{
    if (data.size() >= 128 && data[0] == 0x0A && data[1] <= 5 && data[2] == 1)
        return AV_CODEC_ID_PCX;
    // The whitespace after the digit is part of the test, because 'P' and a digit alone could
    // start ordinary text. Digits 1 to 3 are the text forms and 4 to 6 the binary ones of the same
    // three codecs.
    if (data.size() >= 3 && data[0] == 'P' && (data[2] == '\n' || data[2] == ' ' || data[2] == '\r')) {
        switch (data[1]) {
        case '1':
        case '4':
            return AV_CODEC_ID_PBM;
        case '2':
        case '5':
            return AV_CODEC_ID_PGM;
        case '3':
        case '6':
            return AV_CODEC_ID_PPM;
        case '7':
            return AV_CODEC_ID_PAM;
        default:
            break;
        }
    }
    if (data.size() >= 512 && data[0] == 0x01 && data[1] == 0xDA)
        return AV_CODEC_ID_SGI;
    return AV_CODEC_ID_NONE;
}

// Tries strong signatures, then the extension, then weak signatures, and returns the first match.
// The memory loader passes an empty path, which matches no extension, so formats known only by
// their extension cannot be named there.
AVCodecID DetectCodec(const std::vector<BYTE>& data, LPCSTR path)
{
    for (const Signature& signature : kStrongSignatures) {
        if (Matches(data, signature))
            return signature.codec;
    }
    const std::string extension = LowerExtension(path);
    for (const ExtensionCodec& entry : kExtensionCodecs) {
        if (extension == entry.extension)
            return entry.codec;
    }
    return WeakSignature(data);
}

const char* FormatNameOf(AVCodecID codec)
{
    for (const FormatName& entry : kFormatNames) {
        if (entry.codec == codec)
            return entry.name;
    }
    return "";
}

INT ReadWholeFile(LPCSTR path, std::vector<BYTE>& data)
{
    // A pipe's open would wait for its writer.
    if (!win::IsOrdinaryFile(path))
        return STILLIMAGE_ERR_OPEN;
    // Opened at its end so that tellg gives the size; seekg then goes back to the start for the
    // read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return STILLIMAGE_ERR_OPEN;
    const std::streamoff size = file.tellg();
    if (size < 0 || !file.seekg(0))
        return STILLIMAGE_ERR_READ;
    // An empty file opens and reads well but holds no format to detect, so it gets the format
    // error.
    if (size == 0)
        return STILLIMAGE_ERR_FORMAT;
    // Checked before the resize, so an oversized file costs no allocation.
    if (size > STILLIMAGE_MAX_FILE)
        return STILLIMAGE_ERR_TOO_LARGE;
    try {
        data.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return STILLIMAGE_ERR_NO_MEMORY;
    }
    // A file that shrank after its size was taken gives a short read and fails here.
    if (!file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return STILLIMAGE_ERR_READ;
    return STILLIMAGE_OK;
}

// Pictures up to this many pixels are decoded whatever their file's size.
constexpr LONGLONG kPixelsForAnySize = 16LL * 1024 * 1024;
// Beyond it a picture must come with data to match. A few bytes can declare
// a whole picture in some formats (a GIF's canvas around a tiny image, a
// bitmap's run that ends the picture at once), and clearing hundreds of
// megabytes for them costs seconds; a flat one-bit picture, the most a real
// file packs into a byte, stays under this many pixels per byte.
constexpr LONGLONG kPixelsPerByte = 8192;

// What the decoder's buffer request is checked against.
struct PictureBounds {
    size_t bytes = 0;
    // Remembers the refusal apart from the decoder's result, so that DecodePicture can report the
    // size even if the decoder returns another error.
    bool refused = false;
};

// Refuses a picture the readers would refuse anyway before the decoder
// clears its buffer: a side they cannot hold, or far more pixels than the
// file's bytes can fill.
int GetBoundedBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    auto* bounds = static_cast<PictureBounds*>(context->opaque);
    // Widened before multiplying, as the product of two int sides can exceed 32 bits.
    const LONGLONG pixels = static_cast<LONGLONG>(frame->width) * frame->height;
    // By the pixel rule alone, 8192 x 8192 is 67,108,864 pixels, more than the 16,777,216 allowed
    // for any file, and 67,108,864 / 8192 = 8192: a file of 8191 bytes is refused, one of 8192
    // bytes goes on.
    if (bounds != nullptr &&
        (frame->width > STILLIMAGE_MAX_SIDE || frame->height > STILLIMAGE_MAX_SIDE ||
         (pixels > kPixelsForAnySize && pixels / kPixelsPerByte > static_cast<LONGLONG>(bounds->bytes)))) {
        bounds->refused = true;
        return AVERROR(ERANGE);
    }
    return avcodec_default_get_buffer2(context, frame, flags);
}

// The first picture of the file, as the decoder delivers it.
INT DecodePicture(const std::vector<BYTE>& data, AVCodecID codecId, FramePtr& picture)
{
    // Declared before the decoder so that it is destroyed after it; the context keeps a pointer to
    // it.
    PictureBounds bounds{data.size()};
    av::CodecPtr decoder;
    // `max_pixels` is FFmpeg's own limit; the replaced buffer callback adds the limit on each side
    // and the one that depends on the file's size.
    const int opened = av::OpenDecoder(codecId, decoder, [&bounds](AVCodecContext& context) {
        context.max_pixels = STILLIMAGE_MAX_PIXELS;
        context.opaque = &bounds;
        context.get_buffer2 = GetBoundedBuffer;
    });
    if (opened < 0)
        return opened == AVERROR(ENOMEM) ? STILLIMAGE_ERR_NO_MEMORY : STILLIMAGE_ERR_FORMAT;
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return STILLIMAGE_ERR_NO_MEMORY;
    const int decoded = av::DecodePicture(decoder.get(), data, frame.get());
    // Tested before the general failure below, which would otherwise report a refused picture as a
    // corrupt one.
    if (decoded == AVERROR(ERANGE) || bounds.refused)
        return STILLIMAGE_ERR_TOO_LARGE;
    if (decoded == AVERROR(ENOMEM))
        return STILLIMAGE_ERR_NO_MEMORY;
    if (decoded < 0)
        return STILLIMAGE_ERR_CORRUPT;
    if (frame->width > STILLIMAGE_MAX_SIDE || frame->height > STILLIMAGE_MAX_SIDE)
        return STILLIMAGE_ERR_TOO_LARGE;
    // The caller's pointer is set only on success.
    picture = std::move(frame);
    return STILLIMAGE_OK;
}

bool IsGrey(AVPixelFormat format)
{
    // These formats become 8-bit bitmaps with a grey ramp as palette. Deeper greys are not listed
    // and take the 24-bit path of FillBitmap.
    return format == AV_PIX_FMT_GRAY8 || format == AV_PIX_FMT_MONOWHITE || format == AV_PIX_FMT_MONOBLACK;
}

// Describes the depth in the file, not that of a loaded bitmap: a one-bit picture gives 1 here,
// while FillBitmap expands it to 8 bits.
INT StoredBits(AVCodecID codec, AVPixelFormat format)
{
    // GIF stores palette indices; FFmpeg's decoder composes its frames in
    // 32-bit colour.
    if (codec == AV_CODEC_ID_GIF)
        return 8;
    switch (format) {
    case AV_PIX_FMT_PAL8:
    case AV_PIX_FMT_GRAY8:
        return 8;
    case AV_PIX_FMT_MONOWHITE:
    case AV_PIX_FMT_MONOBLACK:
        return 1;
    // The 15-bit and 12-bit layouts count as 16 too, since each of their pixels occupies two
    // bytes.
    case AV_PIX_FMT_RGB565LE:
    case AV_PIX_FMT_RGB565BE:
    case AV_PIX_FMT_RGB555LE:
    case AV_PIX_FMT_RGB555BE:
    case AV_PIX_FMT_BGR565LE:
    case AV_PIX_FMT_BGR565BE:
    case AV_PIX_FMT_BGR555LE:
    case AV_PIX_FMT_BGR555BE:
    case AV_PIX_FMT_RGB444LE:
    case AV_PIX_FMT_RGB444BE:
        return 16;
    default:
        break;
    }
    // For the remaining formats only the alpha channel decides: with it 32, without it, or without
    // a descriptor, 24, whatever the depth of each channel.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0)
        return 32;
    return 24;
}

// Does no bounds check; the caller must know that `at` + 2 bytes exist. The bytes 01 12 give
// 0x0112 in big-endian order and 0x1201 in little-endian order.
DWORD ReadU16(const BYTE* data, size_t at, bool bigEndian)
{
    return bigEndian ? (DWORD{data[at]} << 8 | data[at + 1]) : (DWORD{data[at + 1]} << 8 | data[at]);
}

DWORD ReadU32(const BYTE* data, size_t at, bool bigEndian)
{
    return bigEndian ? (ReadU16(data, at, true) << 16 | ReadU16(data, at + 2, true))
                     : (ReadU16(data, at + 2, false) << 16 | ReadU16(data, at, false));
}

// Absent and damaged are kept apart because a missing Compression tag has a default, while a
// damaged directory tells nothing.
enum class TagRead { kFound, kAbsent, kDamaged };

// A tag of the first directory of a TIFF structure (a TIFF file, or the
// EXIF block of a JPEG file) of `size` bytes: its first value.
TagRead FirstDirectoryTag(const BYTE* tiff, size_t size, DWORD tag, DWORD& value)
{
    if (size < 8)
        return TagRead::kDamaged;
    // Only the first byte decides the byte order: 'M' is big-endian, anything else is read as
    // little-endian.
    const bool bigEndian = tiff[0] == 'M';
    const DWORD directory = ReadU32(tiff, 4, bigEndian);
    // Subtracting after the first comparison cannot wrap, whereas adding 2 to a 32-bit offset near
    // its maximum could.
    if (directory > size || size - directory < 2)
        return TagRead::kDamaged;
    const DWORD count = ReadU16(tiff, directory, bigEndian);
    for (DWORD i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 2 starts at
        // 8 + 2 + 24 = 34. The bounds are tested entry by entry, so a tag ahead of a cut still
        // counts as found.
        const size_t entry = size_t{directory} + 2 + size_t{i} * 12;
        if (entry + 12 > size)
            return TagRead::kDamaged;
        if (ReadU16(tiff, entry, bigEndian) != tag)
            continue;
        const DWORD type = ReadU16(tiff, entry + 2, bigEndian);
        // Type 4 is a 32-bit value; others are read as 16 bits from the front of the field. A
        // big-endian orientation 6 is stored as 00 06 00 00, which read as 32 bits would be
        // 393216.
        value = type == 4 ? ReadU32(tiff, entry + 8, bigEndian) : ReadU16(tiff, entry + 8, bigEndian);
        return TagRead::kFound;
    }
    return TagRead::kAbsent;
}

// The Compression tag (259) of the first directory; 1 when it is absent.
DWORD TiffCompressionCode(const std::vector<BYTE>& data)
{
    DWORD code = 0;
    switch (FirstDirectoryTag(data.data(), data.size(), 259, code)) {
    case TagRead::kFound:
        return code;
    case TagRead::kAbsent:
        return 1;
    default:
        return 0;
    }
}

// The Orientation tag of TIFF files and of JPEG files' EXIF blocks: how the
// camera was held, 1 (as stored) to 8.
constexpr DWORD kOrientationTag = 0x0112;
constexpr DWORD kUpright = 1;
constexpr DWORD kLastOrientation = 8;

// The Orientation tag of a TIFF structure of `size` bytes (a TIFF file, or
// a JPEG's EXIF block); upright when it has none or an unknown one.
DWORD TiffOrientation(const BYTE* tiff, size_t size)
{
    DWORD orientation = kUpright;
    const TagRead read = FirstDirectoryTag(tiff, size, kOrientationTag, orientation);
    // Values such as 0 or 9 fall back to upright, so callers receive only 1 to 8.
    const bool known = orientation >= kUpright && orientation <= kLastOrientation;
    return read == TagRead::kFound && known ? orientation : kUpright;
}

// The orientation the EXIF block of a JPEG file gives its picture; upright
// when it has none. The block is an APP1 segment among those before the
// picture's data.
DWORD JpegOrientation(const std::vector<BYTE>& data)
{
    // The explicit length keeps the two NUL bytes, at which a construction from the bare literal
    // would stop.
    constexpr std::string_view kExifHeader("Exif\0\0", 6);
    constexpr BYTE kApp1 = 0xE1, kStartOfScan = 0xDA, kEndOfImage = 0xD9;
    // The first two bytes are the start-of-image marker, which has no length field.
    size_t at = 2;
    while (at + 4 <= data.size() && data[at] == 0xFF) {
        const BYTE marker = data[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes; they are skipped one at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Compressed data follows the start of scan, so the chain of segments cannot be followed
        // past it.
        if (marker == kStartOfScan || marker == kEndOfImage)
            break;
        const size_t length = ReadU16(data.data(), at + 2, true);
        // The length counts its own two bytes but not the marker. A smaller value is malformed,
        // and one that runs past the data would make the reads below leave the buffer.
        if (length < 2 || data.size() - at - 2 < length)
            break;
        // APP1 segments also carry other metadata, such as XMP, so the header has to match as
        // well.
        if (marker == kApp1 && length - 2 >= kExifHeader.size() &&
            std::memcmp(data.data() + at + 4, kExifHeader.data(), kExifHeader.size()) == 0) {
            const size_t tiff = at + 4 + kExifHeader.size();
            // Limits the directory reads to this segment. For a segment at 2 with length 100 the
            // TIFF structure starts at 12 and the segment ends at 104, which leaves 92 bytes.
            return TiffOrientation(data.data() + tiff, at + 2 + length - tiff);
        }
        at += 2 + length;
    }
    return kUpright;
}

DWORD OrientationOf(AVCodecID codec, const std::vector<BYTE>& data)
{
    if (codec == AV_CODEC_ID_TIFF)
        return TiffOrientation(data.data(), data.size());
    return codec == AV_CODEC_ID_MJPEG ? JpegOrientation(data) : kUpright;
}

// Must agree with kTurns, where exactly the entries for orientations 5 to 8 swap the sides.
bool SwapsSides(DWORD orientation) { return orientation >= 5 && orientation <= kLastOrientation; }

const char* CompressionName(AVCodecID codec, const std::vector<BYTE>& data)
{
    switch (codec) {
    case AV_CODEC_ID_BMP: {
        static constexpr const char* kBmp[] = {"UNCOMPRESSED", "RLE8", "RLE4", "BITFIELDS", "JPEG", "PNG"};
        // The compression field lies 16 bytes into the info header, which follows the 14-byte file
        // header: 14 + 16 = 30. A file too short to hold it counts as uncompressed.
        const DWORD code = data.size() >= 34 ? ReadU32(data.data(), 30, false) : 0;
        return code < std::size(kBmp) ? kBmp[code] : "UNKNOWN";
    }
    case AV_CODEC_ID_TIFF: {
        const DWORD code = TiffCompressionCode(data);
        for (const TiffCompression& entry : kTiffCompressions) {
            if (entry.code == code)
                return entry.name;
        }
        return "UNKNOWN";
    }
    case AV_CODEC_ID_TARGA:
        // Image types 9 to 11 are the run-length encoded forms of types 1 to 3.
        return data.size() > 2 && data[2] >= 9 && data[2] <= 11 ? "RLE" : "UNCOMPRESSED";
    case AV_CODEC_ID_PCX:
        return "RLE";
    case AV_CODEC_ID_PNG:
        return "DEFLATE";
    case AV_CODEC_ID_MJPEG:
        return "JPEG";
    case AV_CODEC_ID_GIF:
        return "LZW";
    default:
        return "";
    }
}

// Hands back the file's bytes and codec beside the picture, because the callers still need them
// for the orientation and the compression name.
INT LoadPicture(LPCSTR path, std::vector<BYTE>& data, AVCodecID& codec, FramePtr& picture)
{
    if (path == nullptr)
        return STILLIMAGE_ERR_BAD_ARG;
    INT result = ReadWholeFile(path, data);
    if (result != STILLIMAGE_OK)
        return result;
    codec = DetectCodec(data, path);
    if (codec == AV_CODEC_ID_NONE)
        return STILLIMAGE_ERR_FORMAT;
    return DecodePicture(data, codec, picture);
}

// Rounds a row up to a multiple of four bytes, as DIBs require: 5 pixels of 24 bits are 120 bits,
// (120 + 31) / 32 = 4 units, so 16 bytes. The 64-bit product keeps wide rows from overflowing
// before the division.
LONG RowBytes(LONG width, INT bits)
{
    return static_cast<LONG>((static_cast<LONGLONG>(width) * bits + 31) / 32 * 4);
}

bool AllocateBits(STILLBITMAP* bitmap, LONG width, LONG height, INT bits)
{
    const LONG stride = RowBytes(width, bits);
    // The trailing parentheses zero the buffer, padding included. The old pointer is overwritten
    // without being freed, so the bitmap must not own pixels on entry; on failure the other fields
    // keep their values.
    bitmap->Bits = new (std::nothrow) BYTE[static_cast<size_t>(stride) * static_cast<size_t>(height)]();
    if (bitmap->Bits == nullptr)
        return false;
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bits;
    bitmap->BytesPerLine = stride;
    return true;
}

// How each orientation (from 1) is undone: the stored picture's sides
// swapped, then mirrored left to right and top to bottom.
struct Turn {
    bool swap;
    bool mirrorX;
    bool mirrorY;
};
// Orientation 6 is {swap, no mirrorX, mirrorY}: a stored 3 x 2 picture becomes 2 x 3, and the
// target's top left pixel comes from column 0, row 2 - 1 - 0 = 1, the stored bottom left. That is
// a quarter turn clockwise.
constexpr Turn kTurns[] = {{false, false, false}, {false, true, false}, {false, true, true}, {false, false, true},
                           {true, false, false},  {true, false, true},  {true, true, true},  {true, true, false}};

// Stands a loaded bitmap as the camera was held when it took the picture.
INT Orient(STILLBITMAP* bitmap, DWORD orientation)
{
    // Also guards the table index below.
    if (orientation <= kUpright || orientation > kLastOrientation)
        return STILLIMAGE_OK;
    const Turn& turn = kTurns[orientation - 1];
    // The copy carries over the palette and colour count. Its pixel pointer is cleared at once so
    // that the two bitmaps never own the same buffer.
    STILLBITMAP turned = *bitmap;
    turned.Bits = nullptr;
    if (!AllocateBits(&turned, turn.swap ? bitmap->Height : bitmap->Width, turn.swap ? bitmap->Width : bitmap->Height,
                      bitmap->BitsPerPixel))
        return STILLIMAGE_ERR_NO_MEMORY;
    // Pixels move as whole bytes, so the depth must be a multiple of 8; the loaders produce 8, 24
    // and 32.
    const size_t pixel = static_cast<size_t>(bitmap->BitsPerPixel / 8);
    for (LONG y = 0; y < turned.Height; ++y) {
        BYTE* to = turned.Bits + static_cast<size_t>(y) * turned.BytesPerLine;
        for (LONG x = 0; x < turned.Width; ++x, to += pixel) {
            // (u, v) is the position in the stored picture before mirroring; the mirrors then
            // count from its far edges.
            const LONG u = turn.swap ? y : x;
            const LONG v = turn.swap ? x : y;
            const LONG fromX = turn.mirrorX ? bitmap->Width - 1 - u : u;
            const LONG fromY = turn.mirrorY ? bitmap->Height - 1 - v : v;
            std::memcpy(to, bitmap->Bits + static_cast<size_t>(fromY) * bitmap->BytesPerLine + fromX * pixel, pixel);
        }
    }
    // The old pixels are needed until the last one is copied, so they go only now. A failed
    // allocation has returned earlier and left the bitmap as it was.
    delete[] bitmap->Bits;
    *bitmap = turned;
    return STILLIMAGE_OK;
}

bool Convert(const AVFrame* frame, AVPixelFormat target, STILLBITMAP* bitmap)
{
    // The targets are packed formats, so only the first plane is used. The target's pixel size
    // must equal the depth the bitmap was allocated with.
    uint8_t* const planes[4] = {bitmap->Bits, nullptr, nullptr, nullptr};
    const int strides[4] = {bitmap->BytesPerLine, 0, 0, 0};
    return av::ConvertPicture(frame, target, planes, strides, av::kConvertFlags | SWS_FULL_CHR_H_INT);
}

INT FillBitmap(const AVFrame* frame, STILLBITMAP* bitmap)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (format == AV_PIX_FMT_PAL8) {
        if (frame->data[1] == nullptr)
            return STILLIMAGE_ERR_CORRUPT;
        if (!AllocateBits(bitmap, frame->width, frame->height, 8))
            return STILLIMAGE_ERR_NO_MEMORY;
        // Copied row by row because the decoder's line size can differ from the bitmap's, and in
        // FFmpeg can even be negative, hence the signed offset.
        for (LONG y = 0; y < bitmap->Height; ++y)
            std::memcpy(bitmap->Bits + static_cast<size_t>(y) * bitmap->BytesPerLine,
                        frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], static_cast<size_t>(bitmap->Width));
        for (int i = 0; i < 256; ++i) {
            // FFmpeg stores palette entries as 32-bit ARGB in native byte order, so shifts find
            // the channels on any machine: 0x00FF8040 gives blue 0x40, green 0x80 and red 0xFF.
            // The alpha is dropped.
            uint32_t argb;
            std::memcpy(&argb, frame->data[1] + 4 * i, sizeof argb);
            bitmap->Palette[i] = RGBQUAD{static_cast<BYTE>(argb), static_cast<BYTE>(argb >> 8),
                                         static_cast<BYTE>(argb >> 16), 0};
        }
        bitmap->ColorCount = 256;
        return STILLIMAGE_OK;
    }
    if (IsGrey(format)) {
        if (!AllocateBits(bitmap, frame->width, frame->height, 8))
            return STILLIMAGE_ERR_NO_MEMORY;
        // On failure the new pixels stay in the bitmap; StillImageLoadFile frees them.
        if (!Convert(frame, AV_PIX_FMT_GRAY8, bitmap))
            return STILLIMAGE_ERR_CORRUPT;
        for (int i = 0; i < 256; ++i) {
            const BYTE level = static_cast<BYTE>(i);
            bitmap->Palette[i] = RGBQUAD{level, level, level, 0};
        }
        bitmap->ColorCount = 256;
        return STILLIMAGE_OK;
    }
    // Every other format becomes 24-bit, so a file's transparency is lost on this path.
    if (!AllocateBits(bitmap, frame->width, frame->height, 24))
        return STILLIMAGE_ERR_NO_MEMORY;
    return Convert(frame, AV_PIX_FMT_BGR24, bitmap) ? STILLIMAGE_OK : STILLIMAGE_ERR_CORRUPT;
}

void CopyText(char* to, size_t size, const char* from)
{
    // Cuts a text that is too long and still terminates it.
    std::snprintf(to, size, "%s", from);
}

} // namespace

INT StillImageGetFileInfo(LPCSTR path, STILLFILEINFO* info)
{
    if (info == nullptr)
        return STILLIMAGE_ERR_BAD_ARG;
    std::vector<BYTE> data;
    AVCodecID codec = AV_CODEC_ID_NONE;
    FramePtr picture;
    // Decodes the whole picture, so asking for the info costs about as much as loading, and a file
    // that fails to decode gives an error and leaves `info` unchanged.
    const INT result = LoadPicture(path, data, codec, picture);
    if (result != STILLIMAGE_OK)
        return result;
    *info = STILLFILEINFO{};
    // The sides of the picture as it is shown, upright.
    const bool swapped = SwapsSides(OrientationOf(codec, data));
    info->Width = swapped ? picture->height : picture->width;
    info->Height = swapped ? picture->width : picture->height;
    info->BitsPerPixel = StoredBits(codec, static_cast<AVPixelFormat>(picture->format));
    info->SizeDisk = static_cast<LONGLONG>(data.size());
    CopyText(info->Format, sizeof info->Format, FormatNameOf(codec));
    CopyText(info->Compression, sizeof info->Compression, CompressionName(codec, data));
    return STILLIMAGE_OK;
}

// Clears without freeing, so it is meant for a bitmap that owns no pixels; on a loaded one the
// buffer would leak.
void StillImageInitBitmap(STILLBITMAP* bitmap)
{
    if (bitmap != nullptr)
        *bitmap = STILLBITMAP{};
}

INT StillImageLoadFile(LPCSTR path, STILLBITMAP* bitmap)
{
    if (bitmap == nullptr)
        return STILLIMAGE_ERR_BAD_ARG;
    // Done before the path is even looked at, so a failed load leaves an empty bitmap and not the
    // previous picture.
    StillImageFreeBitmap(bitmap);
    std::vector<BYTE> data;
    AVCodecID codec = AV_CODEC_ID_NONE;
    FramePtr picture;
    INT result = LoadPicture(path, data, codec, picture);
    // Each step runs only if those before it succeeded, and the one release at the end covers a
    // failure at any of them.
    if (result == STILLIMAGE_OK)
        result = FillBitmap(picture.get(), bitmap);
    if (result == STILLIMAGE_OK)
        result = Orient(bitmap, OrientationOf(codec, data));
    if (result != STILLIMAGE_OK)
        StillImageFreeBitmap(bitmap);
    return result;
}

INT StillImageLoadMemoryArgb(const BYTE* data, size_t size, STILLBITMAP* bitmap)
{
    // A null pointer is accepted only with size 0, which is then reported as a format error.
    if (bitmap == nullptr || (data == nullptr && size != 0))
        return STILLIMAGE_ERR_BAD_ARG;
    StillImageFreeBitmap(bitmap);
    if (size == 0)
        return STILLIMAGE_ERR_FORMAT;
    if (size > static_cast<size_t>(STILLIMAGE_MAX_FILE))
        return STILLIMAGE_ERR_TOO_LARGE;
    std::vector<BYTE> bytes;
    try {
        bytes.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return STILLIMAGE_ERR_NO_MEMORY;
    }
    const AVCodecID codec = DetectCodec(bytes, "");
    if (codec == AV_CODEC_ID_NONE)
        return STILLIMAGE_ERR_FORMAT;
    FramePtr picture;
    INT result = DecodePicture(bytes, codec, picture);
    // Unlike the file loader, this one converts each picture to 32 bits, palette pictures
    // included, to keep the alpha channel.
    if (result == STILLIMAGE_OK && !AllocateBits(bitmap, picture->width, picture->height, 32))
        result = STILLIMAGE_ERR_NO_MEMORY;
    if (result == STILLIMAGE_OK && !Convert(picture.get(), AV_PIX_FMT_BGRA, bitmap))
        result = STILLIMAGE_ERR_CORRUPT;
    if (result == STILLIMAGE_OK)
        result = Orient(bitmap, OrientationOf(codec, bytes));
    if (result != STILLIMAGE_OK)
        StillImageFreeBitmap(bitmap);
    return result;
}

INT StillImageColorRes(STILLBITMAP* bitmap, INT bitsPerPixel)
{
    // Only a change to 24 bits is offered, and 32-bit bitmaps are refused, which leaves 8-bit
    // bitmaps with a palette to expand.
    if (bitmap == nullptr || bitmap->Bits == nullptr || bitsPerPixel != 24 || bitmap->BitsPerPixel == 32)
        return STILLIMAGE_ERR_BAD_ARG;
    if (bitmap->BitsPerPixel == 24)
        return STILLIMAGE_OK;
    // Built beside the original, so a failed allocation leaves the caller's bitmap intact.
    STILLBITMAP expanded{};
    if (!AllocateBits(&expanded, bitmap->Width, bitmap->Height, 24))
        return STILLIMAGE_ERR_NO_MEMORY;
    for (LONG y = 0; y < bitmap->Height; ++y) {
        const BYTE* from = bitmap->Bits + static_cast<size_t>(y) * bitmap->BytesPerLine;
        BYTE* to = expanded.Bits + static_cast<size_t>(y) * expanded.BytesPerLine;
        for (LONG x = 0; x < bitmap->Width; ++x) {
            // The index is a single byte, so it stays within the 256 entries FillBitmap sets.
            const RGBQUAD& colour = bitmap->Palette[from[x]];
            to[3 * x] = colour.rgbBlue;
            to[3 * x + 1] = colour.rgbGreen;
            to[3 * x + 2] = colour.rgbRed;
        }
    }
    // Frees the 8-bit pixels before the assignment overwrites their pointer; `expanded` then hands
    // over its buffer.
    StillImageFreeBitmap(bitmap);
    *bitmap = expanded;
    return STILLIMAGE_OK;
}

HGLOBAL StillImageToPackedDib(const STILLBITMAP* bitmap)
{
    if (bitmap == nullptr || bitmap->Bits == nullptr || (bitmap->BitsPerPixel != 8 && bitmap->BitsPerPixel != 24))
        return nullptr;
    // A colour count of 0 on an 8-bit bitmap stands for the full 256; 24-bit bitmaps have no
    // table.
    const DWORD colours = bitmap->BitsPerPixel == 8 ? static_cast<DWORD>(bitmap->ColorCount > 0 ? bitmap->ColorCount : 256) : 0;
    const size_t table = colours * sizeof(RGBQUAD);
    const size_t pixels = static_cast<size_t>(bitmap->BytesPerLine) * static_cast<size_t>(bitmap->Height);
    // One block holds header, colour table and pixels in a row. An 8-bit picture of 5 x 2 with 256
    // colours takes 40 + 1024 + 2 * 8 = 1080 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + table + pixels);
    if (block == nullptr)
        return nullptr;
    // A moveable block has no fixed address until it is locked.
    auto* base = static_cast<BYTE*>(GlobalLock(block));
    if (base == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = bitmap->Width;
    // A positive height declares the rows bottom-up, which is why the copy below reverses them.
    header.biHeight = bitmap->Height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitmap->BitsPerPixel);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(pixels);
    header.biClrUsed = colours;
    header.biClrImportant = colours;
    std::memcpy(base, &header, sizeof header);
    if (table != 0)
        std::memcpy(base + sizeof header, bitmap->Palette, table);
    BYTE* rows = base + sizeof header + table;
    // With a height of 3, row 0 goes to 3 - 1 - 0 = 2, the last one. Rows are copied with their
    // padding, as both sides use the same four-byte alignment.
    for (LONG y = 0; y < bitmap->Height; ++y)
        std::memcpy(rows + static_cast<size_t>(bitmap->Height - 1 - y) * bitmap->BytesPerLine,
                    bitmap->Bits + static_cast<size_t>(y) * bitmap->BytesPerLine, static_cast<size_t>(bitmap->BytesPerLine));
    GlobalUnlock(block);
    // The block is unlocked and now belongs to the caller.
    return block;
}

void StillImageFreeBitmap(STILLBITMAP* bitmap)
{
    if (bitmap == nullptr)
        return;
    // Deleting a null pointer does nothing, and the fields are cleared afterwards, so freeing an
    // empty or already freed bitmap again is harmless.
    delete[] bitmap->Bits;
    *bitmap = STILLBITMAP{};
}
