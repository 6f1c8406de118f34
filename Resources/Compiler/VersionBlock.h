#pragma once
// The version record (RT_VERSION, type 16) in its Windows layout: a tree of
// nodes, each a WORD total length, a WORD value length, a WORD type (1 text,
// 0 binary), a UTF-16 key with its terminator, padding to four bytes, the
// value, padding, and the child nodes. The root, "VS_VERSION_INFO", holds
// the fixed record (VS_FIXEDFILEINFO) as its value.

#include <cstdint>
#include <string>
#include <vector>

namespace rescomp {

struct FixedVersion {
    std::uint32_t fileVersionMS = 0, fileVersionLS = 0;
    std::uint32_t productVersionMS = 0, productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0, fileFlags = 0;
    std::uint32_t fileOS = 0, fileType = 0, fileSubtype = 0;
};

// A BLOCK (children, no value) or a VALUE: a text, or WORDs.
struct VersionNode {
    std::u16string key;
    bool isText = true;
    std::u16string text;
    std::vector<std::uint16_t> words;
    std::vector<VersionNode> children;
};

inline constexpr std::uint32_t kVersionSignature = 0xFEEF04BD;
inline constexpr std::uint32_t kVersionStrucVersion = 0x00010000;
inline constexpr std::uint16_t kFixedVersionSize = 52;

// False when a node would be longer than a WORD can say.
bool EncodeVersionInfo(const FixedVersion& fixed, const std::vector<VersionNode>& blocks,
                       std::vector<std::uint8_t>& out);

} // namespace rescomp
