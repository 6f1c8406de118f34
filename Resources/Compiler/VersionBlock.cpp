#include "Resources/Compiler/VersionBlock.h"

#include "Resources/Compiler/ResourceSet.h"

namespace rescomp {

namespace {

// Writes one node at the writer's end (which is on a four-byte boundary)
// and patches its total length; false when it does not fit in a WORD.
bool WriteNode(ByteWriter& out, const std::u16string& key, std::uint16_t type, std::uint16_t valueLength,
               const std::vector<std::uint8_t>& value, const std::vector<VersionNode>& children)
{
    const std::size_t start = out.Size();
    out.U16(0);
    out.U16(valueLength);
    out.U16(type);
    out.WString(key);
    out.Align4();
    out.Bytes(value.data(), value.size());
    for (const VersionNode& child : children) {
        out.Align4();
        // An empty text has no value at all, as Windows writes it.
        ByteWriter childValue;
        std::uint16_t length = 0;
        if (child.isText) {
            if (!child.text.empty()) {
                childValue.WString(child.text);
                length = static_cast<std::uint16_t>(child.text.size() + 1);
            }
        } else {
            for (std::uint16_t word : child.words)
                childValue.U16(word);
            length = static_cast<std::uint16_t>(childValue.Size());
        }
        if (!WriteNode(out, child.key, child.isText ? 1 : 0, length, childValue.Data(), child.children))
            return false;
    }
    const std::size_t total = out.Size() - start;
    if (total > 0xFFFF)
        return false;
    out.Patch16(start, static_cast<std::uint16_t>(total));
    return true;
}

} // namespace

bool EncodeVersionInfo(const FixedVersion& fixed, const std::vector<VersionNode>& blocks,
                       std::vector<std::uint8_t>& out)
{
    ByteWriter value;
    for (std::uint32_t field : {kVersionSignature, kVersionStrucVersion, fixed.fileVersionMS, fixed.fileVersionLS,
                                fixed.productVersionMS, fixed.productVersionLS, fixed.fileFlagsMask, fixed.fileFlags,
                                fixed.fileOS, fixed.fileType, fixed.fileSubtype, 0u, 0u})
        value.U32(field);
    ByteWriter writer;
    if (!WriteNode(writer, u"VS_VERSION_INFO", 0, kFixedVersionSize, value.Data(), blocks))
        return false;
    out = std::move(writer.Data());
    return true;
}

} // namespace rescomp
