#pragma once
// The in-memory tree of a compound file and its two conversions: bytes in,
// through libgsf's reader with every size and name it hands over checked
// against the file, and bytes out, through libgsf's writer (version 3).
// The storage objects (Storage.cpp) work on this tree; the fuzz target
// reads and writes it directly.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Win/Base/WinTypes.h"

namespace com::detail {

struct StorageNode {
    std::u16string name;
    bool storage = false;
    std::vector<BYTE> data;                             // a stream's bytes
    std::vector<std::unique_ptr<StorageNode>> children; // a storage's elements
    CLSID clsid{};
    FILETIME created{};
    FILETIME modified{};
    StorageNode* parent = nullptr;
    int opened = 0; // objects open on this element now

    // The child of that name, compared without case; null when none.
    StorageNode* Find(std::u16string_view childName) const;
    // Whether this element or one inside it is open.
    bool OpenWithin() const;
    bool Contains(const StorageNode* other) const;
    // Whether the two trees hold the same names, kinds, bytes and classes.
    bool SameAs(const StorageNode& other) const;
};

bool SameElementName(std::u16string_view a, std::u16string_view b);
// S_OK for a name an element may have, STG_E_INVALIDNAME otherwise.
HRESULT CheckElementName(std::u16string_view name);

// Whether the bytes start with a header this reader takes.
bool HasCompoundHeader(const BYTE* data, size_t size);
// Loads a whole file into `root` (which must be an empty storage): S_OK,
// STG_E_INVALIDHEADER, STG_E_DOCFILECORRUPT or E_OUTOFMEMORY.
HRESULT ReadCompoundFile(const BYTE* data, size_t size, StorageNode& root);
// The bytes of `root` as a version 3 compound file.
HRESULT WriteCompoundFile(const StorageNode& root, std::vector<BYTE>& bytes);

} // namespace com::detail
