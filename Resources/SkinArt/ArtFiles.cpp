#include "Resources/SkinArt/ArtFiles.h"

#include <fstream>

namespace skinart {

namespace {

class Bytes {
public:
    void U8(int v) { m_data.push_back(static_cast<std::uint8_t>(v)); }
    void U16(int v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<int>(v & 0xFFFF));
        U16(static_cast<int>(v >> 16));
    }
    std::vector<std::uint8_t>& Data() { return m_data; }

private:
    std::vector<std::uint8_t> m_data;
};

int RowBytes(int width, int bits) { return (width * bits + 31) / 32 * 4; }

void InfoHeader(Bytes& out, int width, int height, int imageSize)
{
    out.U32(40);
    out.U32(static_cast<std::uint32_t>(width));
    out.U32(static_cast<std::uint32_t>(height));
    out.U16(1);
    out.U16(24);
    out.U32(0); // BI_RGB
    out.U32(static_cast<std::uint32_t>(imageSize));
    out.U32(0);
    out.U32(0);
    out.U32(0);
    out.U32(0);
}

// The colour rows bottom-up, each padded to four bytes; `black` rows hold
// black wherever the canvas holds its key.
void ColourRows(Bytes& out, const Canvas& canvas, bool blackKey)
{
    const int pad = RowBytes(canvas.Width(), 24) - canvas.Width() * 3;
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            Rgb pixel = canvas.At(x, y);
            if (blackKey && pixel == canvas.Key())
                pixel = Rgb{};
            out.U8(pixel.b);
            out.U8(pixel.g);
            out.U8(pixel.r);
        }
        for (int i = 0; i < pad; ++i)
            out.U8(0);
    }
}

const char* Extension(Kind kind)
{
    return kind == Kind::Cursor ? ".cur" : kind == Kind::Icon ? ".ico" : kind == Kind::Record ? ".bin" : ".bmp";
}

const char* Keyword(const SkinRow& row)
{
    return row.kind == Kind::Cursor ? "CURSOR" : row.kind == Kind::Icon ? "ICON" : row.kind == Kind::Record ? row.type : "BITMAP";
}

} // namespace

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

Canvas Render(const SkinRow& row)
{
    auto blank = [&row](int width, int height) {
        return row.keyed ? Canvas::Keyed(width, height, row.key) : Canvas(width, height, Rgb{});
    };
    if (row.kind != Kind::AnimationStrip) {
        Canvas canvas = blank(row.width, row.height);
        row.paint(canvas, row, 0);
        return canvas;
    }
    Canvas strip = blank(row.width, row.height);
    for (int frame = 0; frame < row.columns * row.rows; ++frame) {
        Canvas one = blank(row.FrameWidth(), row.FrameHeight());
        row.paint(one, row, frame);
        strip.Paste(one, frame % row.columns * row.FrameWidth(), frame / row.columns * row.FrameHeight());
    }
    return strip;
}

std::vector<std::uint8_t> BmpFile(const Canvas& canvas)
{
    const int imageSize = RowBytes(canvas.Width(), 24) * canvas.Height();
    Bytes out;
    out.U8('B');
    out.U8('M');
    out.U32(static_cast<std::uint32_t>(14 + 40 + imageSize));
    out.U32(0);
    out.U32(14 + 40);
    InfoHeader(out, canvas.Width(), canvas.Height(), imageSize);
    ColourRows(out, canvas, false);
    return std::move(out.Data());
}

namespace {

// An icon or cursor file of one image: the directory (type 1 for an icon,
// 2 for a cursor, whose entry's two WORDs are `first` and `second`: planes
// and bit count, or the hot spot), then the image with its AND mask.
std::vector<std::uint8_t> IconImageFile(const Canvas& canvas, int type, int first, int second)
{
    const int maskRow = RowBytes(canvas.Width(), 1);
    const int colourSize = RowBytes(canvas.Width(), 24) * canvas.Height();
    const int imageSize = 40 + colourSize + maskRow * canvas.Height();
    Bytes out;
    out.U16(0);
    out.U16(type);
    out.U16(1);
    out.U8(canvas.Width());
    out.U8(canvas.Height());
    out.U8(0);
    out.U8(0);
    out.U16(first);
    out.U16(second);
    out.U32(static_cast<std::uint32_t>(imageSize));
    out.U32(6 + 16);
    // The image's height counts the colour and mask bitmaps together.
    InfoHeader(out, canvas.Width(), canvas.Height() * 2, colourSize);
    ColourRows(out, canvas, true);
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<size_t>(maskRow), 0);
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.At(x, y) == canvas.Key())
                row[static_cast<size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (std::uint8_t b : row)
            out.U8(b);
    }
    return std::move(out.Data());
}

} // namespace

std::vector<std::uint8_t> CurFile(const Canvas& canvas, int hotX, int hotY)
{
    return IconImageFile(canvas, 2, hotX, hotY);
}

std::vector<std::uint8_t> IcoFile(const Canvas& canvas) { return IconImageFile(canvas, 1, 1, 24); }

bool WriteTable(std::span<const SkinRow> table, const std::string& name, const std::string& folder,
                std::string& error)
{
    std::string source = "// Generated by kestrelon_skinart from its table \"" + name + "\"; do not edit.\n";
    for (const SkinRow& row : table) {
        const std::string file = std::to_string(row.id) + Extension(row.kind);
        std::vector<std::uint8_t> data;
        if (row.kind == Kind::Record)
            data.assign(row.bytes.begin(), row.bytes.end());
        else if (row.kind == Kind::Cursor)
            data = CurFile(Render(row), row.hotX, row.hotY);
        else if (row.kind == Kind::Icon)
            data = IcoFile(Render(row));
        else
            data = BmpFile(Render(row));
        if (!WriteFile(folder + "/" + file, data, error))
            return false;
        source += "\n// " + std::string(row.use) + "\n" + std::to_string(row.id) + " " + Keyword(row) + " \"" + file +
                  "\"\n";
    }
    return WriteFile(folder + "/" + name + ".krc", std::vector<std::uint8_t>(source.begin(), source.end()), error);
}

} // namespace skinart
