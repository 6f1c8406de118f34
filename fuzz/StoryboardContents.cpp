// Storyboard files as the properties sheet reads them for its contents
// page (ReadStoryboardFile), without opening them as the document. Any
// bytes give one of the reading's codes; a refused or unread file leaves
// the storyboard empty; every item placed lies inside the storyboard on a
// slot of its kind; the code says "read" exactly when the storyboard holds
// two slots or more; and only the too-many-items refusal shows a message.
// No media file is opened: every media file is missing and no reader is
// made.

#include <string>

#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/StoryboardItem.h"
#include "Win32/Sb/Shell/ItemPropertiesSheet.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QuietDocument.h"

namespace {

int g_messages = 0;

bool IsCode(INT code)
{
    return code == kStoryboardUnreadable || code == kStoryboardNoHeader || code == kStoryboardWrongType
        || code == kStoryboardWrongVersion || code == kStoryboardNothing || code == kStoryboardRead;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::InitialiseQuietDocument([](LPCSTR, UINT, UINT) {
        ++g_messages;
        return IDOK;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzz::WriteScratchFile("input.sbd", data, size);
    g_messages = 0;
    Storyboard storyboard;
    const INT code = ReadStoryboardFile(input.c_str(), storyboard);
    const std::string detail = std::to_string(code) + " with last slot " + std::to_string(storyboard.GetLastIndex());
    FUZZ_CHECK(IsCode(code), detail);
    FUZZ_CHECK(code >= kStoryboardNothing || storyboard.GetLastIndex() == -1, detail);
    FUZZ_CHECK((code == kStoryboardRead) == (storyboard.GetLastIndex() >= 1), detail);
    FUZZ_CHECK(g_messages == 0 || (g_messages == 1 && code == kStoryboardNothing && storyboard.GetLastIndex() == -1),
               detail);
    FUZZ_CHECK(storyboard.GetLastIndex() < Storyboard::kMaxSlots, detail);
    for (INT slot = 0; slot <= storyboard.GetLastIndex(); ++slot) {
        const StoryboardItem* item = storyboard.GetItem(slot);
        if (item == nullptr)
            continue;
        const bool scene = item->GetKind() == StoryboardItem::kKindScene;
        FUZZ_CHECK(scene == (Storyboard::IsSceneIndex(slot) != FALSE), "slot " + std::to_string(slot));
    }
    return 0;
}
