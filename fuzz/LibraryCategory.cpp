// The library's category records with items of every kind: scene items
// with their "Scenes" sub-levels, audio files, tools, clips and templates
// with their pictures, read as a category loads them from a library file.
// The media paths name files that do not exist (the relink question says
// "keep"); a category that loads saves and loads again with the same
// items in the same order.

#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryImageFactory.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string Describe(CLibraryCategory& category)
{
    std::string text;
    for (int i = 0; i < category.GetCount(); ++i) {
        CLibraryItem* item = category.GetAt(i);
        text += std::to_string(item->GetKind()) + " " + static_cast<LPCSTR>(item->GetName()) + "\n";
        if (CLibraryCategory* scenes = item->GetSubCategory())
            text += "[" + std::to_string(scenes->GetCount()) + "]\n";
    }
    return text + "removed " + std::to_string(category.GetRemovedCount());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A changed video's message must not wait for a user.
    AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LibraryImageFactory::Handle use;
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CLibraryCategory category("Video");
    if (!category.Load(&file))
        return 0;
    const std::string loaded = Describe(category);

    CMemFile saved;
    FUZZ_CHECK(category.Save(&saved), "a loaded category saves");
    saved.SeekToBegin();
    CLibraryCategory again("Video");
    FUZZ_CHECK(again.Load(&saved), "a saved category loads");
    FUZZ_CHECK(Describe(again) == loaded, loaded + "\n--- again:\n" + Describe(again));
    return 0;
}
