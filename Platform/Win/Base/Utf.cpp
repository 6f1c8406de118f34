/*
 * Converts text between UTF-8, UTF-16, UTF-32 and Windows-1252, and cuts UTF-8 without splitting a
 * character. General conversions decode to UTF-32 and encode from there, with the replacement
 * character standing in for whatever is malformed, so bad input does not survive a round trip.
 * Paths take a route of their own that keeps malformed bytes as lone low surrogates and turns them
 * back into the same bytes. Utf8SequenceLength is the one judge of UTF-8 sequences that the
 * checking, decoding and path functions share.
 */
#include "Platform/Win/Base/Utf.h"

#include <cstring>

namespace win {

namespace {

// Continuation bytes have the top bits 10, which is 0x80 to 0xBF.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// A lead byte's sequence length and the range its second byte must fall in
// for the sequence to be well-formed; the narrower ranges rule out overlong
// forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
struct LeadByte {
    unsigned char first;
    unsigned char last;
    size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

// Lead bytes C0, C1 and F5 to FF are absent because no well-formed sequence starts with them.
constexpr LeadByte kWellFormedLeads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// Judges only the bit pattern, so it lets through overlong forms and encoded surrogates: C0 80 has
// length 2 here and is refused by the strict table.
constexpr LeadByte kShapedLeads[] = {
    {0xC0, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF7, 4, 0x80, 0xBF},
};

template <size_t N>
const LeadByte* FindLead(const LeadByte (&table)[N], unsigned char lead)
{
    for (const LeadByte& entry : table)
        if (lead >= entry.first && lead <= entry.last)
            return &entry;
    return nullptr;
}

} // namespace

// Returns the length of the sequence at the start of text, or 0 if text is empty or the sequence
// is malformed or cut short. For E2 82 AC the row E1 to EC gives length 3, 82 lies in its
// second-byte range and AC is a continuation byte, so the result is 3.
size_t Utf8SequenceLength(std::string_view text, Utf8Form form)
{
    if (text.empty())
        return 0;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(0) < 0x80)
        return 1;
    const LeadByte* lead =
        form == Utf8Form::WellFormed ? FindLead(kWellFormedLeads, byte(0)) : FindLead(kShapedLeads, byte(0));
    // The size is tested before byte(1) is read; each row's length is at least 2, so that byte
    // then exists.
    if (!lead || text.size() < lead->length || byte(1) < lead->secondLow || byte(1) > lead->secondHigh)
        return 0;
    for (size_t i = 2; i < lead->length; ++i)
        if (!IsContinuation(byte(i)))
            return 0;
    return lead->length;
}

bool IsWellFormedUtf8(std::string_view text)
{
    // Empty text passes, as the loop does not run.
    for (size_t i = 0; i < text.size();) {
        size_t length = Utf8SequenceLength(text.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool IsWellFormedUtf16(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is stepped over as a pair; any other surrogate
        // fails the check.
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
            return false;
    }
    return true;
}

// If units is given, it receives for each decoded character the number of bytes it came from;
// these add up to the size of text, so positions can be mapped between the two.
std::u32string DecodeUtf8(std::string_view text, std::vector<int>* units)
{
    // Masks for the payload bits of the lead byte, indexed by sequence length.
    constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = Utf8SequenceLength(text.substr(i));
        char32_t c = kReplacementCharacter;
        if (length > 0) {
            c = static_cast<unsigned char>(text[i]) & kLeadBits[length];
            // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
            for (size_t k = 1; k < length; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        } else {
            // Only the one bad byte is consumed and decoding resumes at the next. E2 82 41 gives
            // two replacement characters and then A.
            length = 1;
        }
        out.push_back(c);
        if (units)
            units->push_back(static_cast<int>(length));
        i += length;
    }
    return out;
}

std::u32string DecodeUtf16(std::u16string_view text, std::vector<int>* units)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = text[i];
        int length = 1;
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits of the value above 0x10000: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            length = 2;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacementCharacter;
        }
        out.push_back(c);
        if (units)
            units->push_back(length);
        i += static_cast<size_t>(length);
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Surrogates and values past 0x10FFFF have no valid encoding, so they are replaced before the
    // length is chosen.
    if (!IsScalarValue(c))
        c = kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (!IsScalarValue(c))
        c = kReplacementCharacter;
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The value less 0x10000 fits in 20 bits; the upper ten go into the high surrogate and the
        // lower ten into the low one.
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
}

std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

std::u16string EncodeUtf16(std::u32string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : text)
        AppendUtf16(out, c);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) { return EncodeUtf16(DecodeUtf8(text)); }

std::string Utf16ToUtf8(std::u16string_view text) { return EncodeUtf8(DecodeUtf16(text)); }

namespace {

// The lone low surrogates that stand for the bytes 0x80..0xFF of a path.
constexpr char16_t kEscapedByte = 0xDC00;
bool IsEscapedByte(char16_t unit) { return unit >= kEscapedByte + 0x80 && unit <= kEscapedByte + 0xFF; }

} // namespace

// A byte that starts no valid sequence becomes a lone low surrogate, so FF is stored as DCFF. Such
// a byte is at least 0x80, because ASCII bytes are sequences of length 1.
std::u16string PathToUtf16(std::string_view path)
{
    std::u16string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        const size_t length = Utf8SequenceLength(path.substr(i));
        if (length == 0) {
            out.push_back(static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(path[i])));
            ++i;
            continue;
        }
        for (char32_t c : DecodeUtf8(path.substr(i, length)))
            AppendUtf16(out, c);
        i += length;
    }
    return out;
}

// The size counts char16_t units including the terminating null, so a path of 3 units needs 4. If
// it does not fit, the buffer gets an empty string and not a truncated path, which could name
// another file.
bool CopyPathToUtf16(std::string_view path, char16_t* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return false;
    const std::u16string wide = PathToUtf16(path);
    if (wide.size() >= size) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return true;
}

std::string PathFromUtf16(std::u16string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        // A lone surrogate only: the low half of a pair belongs to the pair.
        if (IsEscapedByte(path[i]) && (i == 0 || !IsHighSurrogate(path[i - 1]))) {
            // Undoes the escape of PathToUtf16: DCFF less DC00 is the byte FF.
            out.push_back(static_cast<char>(path[i] - kEscapedByte));
            ++i;
            continue;
        }
        size_t end = i + 1;
        // Gathers everything up to the next escaped byte and converts it in one piece, so that
        // surrogate pairs stay together. A low surrogate after a high one is half of a pair even
        // when its value is in the escape range.
        while (end < path.size() && !(IsEscapedByte(path[end]) && !IsHighSurrogate(path[end - 1])))
            ++end;
        out += EncodeUtf8(DecodeUtf16(path.substr(i, end - i)));
        i = end;
    }
    return out;
}

namespace {

// Bytes 0x80..0x9F of Windows-1252; the rest are Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t Windows1252Character(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

} // namespace

std::u16string Windows1252ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(Windows1252Character(static_cast<unsigned char>(c)));
    return out;
}

// Searches the 256 byte values for one that maps to each unit, so both directions rest on the same
// table. A unit without a match becomes a question mark; a surrogate pair therefore gives two.
std::string Utf16ToWindows1252(std::u16string_view text, bool* usedDefault)
{
    std::string out;
    out.reserve(text.size());
    bool defaulted = false;
    for (char16_t c : text) {
        int byte = -1;
        for (int b = 0; b < 256 && byte < 0; ++b) {
            if (Windows1252Character(static_cast<unsigned char>(b)) == c)
                byte = b;
        }
        if (byte < 0) {
            defaulted = true;
            byte = '?';
        }
        out.push_back(static_cast<char>(byte));
    }
    if (usedDefault != nullptr)
        *usedDefault = defaulted;
    return out;
}

// Moves the cut back until the first byte left out is not a continuation byte. With 61 E2 82 AC
// and a limit of 3, the cut falls back over AC and 82 to 1, leaving out the whole three-byte
// character.
size_t Utf8CutLength(std::string_view text, size_t maxBytes)
{
    if (maxBytes >= text.size())
        return text.size();
    size_t length = maxBytes;
    while (length > 0 && IsContinuation(static_cast<unsigned char>(text[length])))
        --length;
    return length;
}

size_t CopyUtf8Cut(std::string_view text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // One byte is kept for the terminating null, which the returned count leaves out.
    const size_t count = Utf8CutLength(text, size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count;
}

// Counts characters by their first bytes and returns where the first one beyond the limit starts.
// For 61 E2 82 AC 62 and 2 characters, the third starts at index 4, so the result is 4; text with
// no more characters than asked for is kept whole.
size_t Utf8PrefixLength(std::string_view text, size_t characters)
{
    size_t started = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i])) && ++started > characters)
            return i;
    return text.size();
}

} // namespace win
