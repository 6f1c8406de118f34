// The compound-file reader: whatever it accepts is a tree that the writer
// writes and the reader reads back as the same tree; everything else is
// refused with one of the two codes of a damaged file.

#include "Platform/Com/Private/CompoundFile.h"
#include "Platform/Win/Base/WinError.h"
#include "fuzz/FuzzSupport.h"

using com::detail::ReadCompoundFile;
using com::detail::StorageNode;
using com::detail::WriteCompoundFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StorageNode first;
    const HRESULT hr = ReadCompoundFile(data, size, first);
    if (FAILED(hr)) {
        FUZZ_CHECK(hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT, std::to_string(hr));
        return 0;
    }
    std::vector<BYTE> written;
    FUZZ_CHECK(SUCCEEDED(WriteCompoundFile(first, written)), "the tree that was read could not be written");
    StorageNode second;
    FUZZ_CHECK(SUCCEEDED(ReadCompoundFile(written.data(), written.size(), second)), "the written tree is refused");
    FUZZ_CHECK(first.SameAs(second), "the written tree reads back different");
    return 0;
}
