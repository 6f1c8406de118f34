#include "Platform/Av/AviIndex.h"

#include <algorithm>
#include <cstring>

namespace av {

namespace {

// The index's first entries are all judged, then this many spread evenly
// over the rest, and its last one.
constexpr int64_t kLeadingEntries = 16;
constexpr int64_t kSpreadEntries = 48;
constexpr int64_t kEntryBytes = 16;
// The most top-level chunks walked to find the 'movi' list and the index.
constexpr int kMostChunks = 256;
// An entry's flag that marks a 'rec ' list rather than a chunk (AVIIF_LIST).
constexpr uint32_t kListEntry = 0x1;

uint32_t Le32(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24); }

bool TagIs(const uint8_t* at, const char* tag) { return std::memcmp(at, tag, 4) == 0; }

// Where a file's 'movi' list and its index lie.
struct AviLayout {
    // The offset of the list's type word, from which the entries of an
    // index usually count, and the list's end.
    int64_t movi = -1;
    int64_t moviEnd = 0;
    // The offset of the index's tag, and how many entries it declares.
    int64_t index = -1;
    int64_t entries = 0;
};

// False for a file that is no AVI, or that has no index after a 'movi' list
// among its first top-level chunks.
bool FindIndex(const ReadAt& read, int64_t total, AviLayout& layout)
{
    uint8_t riff[12];
    if (total < 12 || !read(0, riff, sizeof riff) || !TagIs(riff, "RIFF") || !TagIs(riff + 8, "AVI "))
        return false;
    int64_t at = 12;
    for (int chunk = 0; chunk < kMostChunks && at + 8 <= total; ++chunk) {
        uint8_t header[12];
        const size_t wanted = at + 12 <= total ? 12 : 8;
        if (!read(at, header, wanted))
            return false;
        const uint32_t size = Le32(header + 4);
        if (TagIs(header, "idx1")) {
            layout.index = at;
            layout.entries = size / kEntryBytes;
            return layout.movi >= 0;
        }
        if (wanted == 12 && TagIs(header, "LIST") && TagIs(header + 8, "movi") && layout.movi < 0) {
            layout.movi = at + 8;
            layout.moviEnd = std::min<int64_t>(total, at + 8 + int64_t{size});
        }
        at += 8 + int64_t{size} + (size & 1);
    }
    return false;
}

// Whether the index entry `entry`, its offset counted from `base`, names
// a chunk of the 'movi' list that is there with its tag and its size.
bool EntryHolds(const ReadAt& read, const AviLayout& layout, int64_t base, const uint8_t* entry)
{
    const int64_t at = base + Le32(entry + 8);
    uint8_t header[8];
    if (at < layout.movi + 4 || at + 8 > layout.moviEnd || !read(at, header, sizeof header))
        return false;
    if ((Le32(entry + 4) & kListEntry) != 0 || TagIs(entry, "rec "))
        return TagIs(header, "LIST");
    const uint32_t size = Le32(entry + 12);
    return std::memcmp(header, entry, 4) == 0 && Le32(header + 4) == size && at + 8 + int64_t{size} <= layout.moviEnd;
}

bool ReadEntry(const ReadAt& read, const AviLayout& layout, int64_t number, uint8_t* entry)
{
    return read(layout.index + 8 + number * kEntryBytes, entry, kEntryBytes);
}

} // namespace

AviIndexBytes UntrustedAviIndex(const ReadAt& read, int64_t total)
{
    AviLayout layout;
    if (!FindIndex(read, total, layout) || layout.entries == 0)
        return {};
    const AviIndexBytes untrusted{layout.index, std::min(total, layout.index + 8 + layout.entries * kEntryBytes)};
    // An index that ends before the entries it declares was cut short.
    if (untrusted.end < layout.index + 8 + layout.entries * kEntryBytes)
        return untrusted;
    // Entries count from the 'movi' list's type word, or from the file's
    // start: the first entry tells which.
    uint8_t entry[kEntryBytes];
    if (!ReadEntry(read, layout, 0, entry))
        return untrusted;
    int64_t base = -1;
    for (const int64_t candidate : {layout.movi, int64_t{0}}) {
        if (EntryHolds(read, layout, candidate, entry)) {
            base = candidate;
            break;
        }
    }
    if (base < 0)
        return untrusted;
    const auto holds = [&](int64_t number) {
        return ReadEntry(read, layout, number, entry) && EntryHolds(read, layout, base, entry);
    };
    for (int64_t number = 1; number < std::min(layout.entries, kLeadingEntries); ++number)
        if (!holds(number))
            return untrusted;
    const int64_t rest = layout.entries - kLeadingEntries;
    for (int64_t step = 1; rest > 0 && step <= kSpreadEntries; ++step)
        if (!holds(kLeadingEntries + rest * step / (kSpreadEntries + 1)))
            return untrusted;
    if (!holds(layout.entries - 1))
        return untrusted;
    return {};
}

void HideAviIndex(const AviIndexBytes& index, int64_t position, uint8_t* bytes, size_t size)
{
    static constexpr char kJunk[4] = {'J', 'U', 'N', 'K'};
    if (index.begin < 0)
        return;
    const int64_t from = std::max(index.begin, position);
    const int64_t to = std::min(index.end, position + static_cast<int64_t>(size));
    for (int64_t at = from; at < to; ++at) {
        const int64_t inIndex = at - index.begin;
        if (inIndex < 4)
            bytes[at - position] = static_cast<uint8_t>(kJunk[inIndex]);
        else if (inIndex >= 8)
            bytes[at - position] = 0;
    }
}

} // namespace av
