// Storyboard files (".SBD") as the document reads them
// (CSBDoc::InsertStoryboardFile). Any bytes give a result code, 0 or the
// number of slots the index names, with no more items left out than that;
// nothing read lasts longer than a day or less than nothing; and a
// storyboard that reads saves and reads back to the same slots, leaving
// nothing out. No media file is opened: an input may name any path, so
// every media file is missing and no reader is made.

#include <algorithm>
#include <string>

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/StoryboardItem.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QuietDocument.h"

namespace {

constexpr double kDay = 24.0 * 60.0 * 60.0;

// 'S' scene, 'T' transition, '.' empty, slot by slot.
std::string Layout(const CSBDoc& doc)
{
    std::string layout;
    for (INT i = 0; i <= doc.GetLastIndex(); ++i) {
        const StoryboardItem* item = doc.GetItem(i);
        layout += item == nullptr ? '.' : item->GetKind() == StoryboardItem::kKindScene ? 'S' : 'T';
    }
    return layout;
}

bool WithinADay(double seconds)
{
    return seconds >= 0.0 && seconds <= kDay;
}

void CheckTimes(const CSBDoc& doc)
{
    for (INT i = 0; i <= doc.GetLastIndex(); ++i) {
        const StoryboardItem* item = doc.GetItem(i);
        if (item == nullptr)
            continue;
        const std::string where = "slot " + std::to_string(i) + " of " + Layout(doc);
        if (item->GetKind() == StoryboardItem::kKindScene) {
            const auto* scene = static_cast<const Scene*>(item);
            FUZZ_CHECK(WithinADay(scene->GetDuration().GetSeconds()), where);
            FUZZ_CHECK(WithinADay(scene->GetInPoint().GetSeconds()), where);
        } else if (const TransitionEffect* effect = static_cast<const Transition*>(item)->GetEffect()) {
            FUZZ_CHECK(WithinADay(effect->GetADuration()), where);
            FUZZ_CHECK(WithinADay(effect->GetBDuration()), where);
            FUZZ_CHECK(WithinADay(effect->GetOverlapDuration()), where);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::InitialiseQuietDocument([](LPCSTR, UINT, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzz::WriteScratchFile("input.sbd", data, size);
    CSBDoc doc;
    const INT result = doc.InsertStoryboardFile(input.c_str(), 0);
    FUZZ_CHECK(result >= CSBDoc::kCannotRead && result <= Storyboard::kMaxSlots, std::to_string(result));
    FUZZ_CHECK(result > 0 || doc.IsStoryboardEmpty(), std::to_string(result));
    FUZZ_CHECK(doc.GetDroppedItemCount() >= 0 && doc.GetDroppedItemCount() <= std::max(result, 0),
               std::to_string(doc.GetDroppedItemCount()) + " left out of " + std::to_string(result));
    CheckTimes(doc);
    // A storyboard that fills every slot cannot be read back: the reader
    // takes at most 4095 slots at slot 0.
    if (doc.IsStoryboardEmpty() || doc.GetLastIndex() + 1 >= Storyboard::kMaxSlots)
        return 0;

    // Saved and read back: the same slots, nothing left out.
    const std::string output = fuzz::ScratchFolder() + "/output.sbd";
    FUZZ_CHECK(doc.SaveStoryboard(output.c_str()), output);
    CSBDoc again;
    FUZZ_CHECK(again.InsertStoryboardFile(output.c_str(), 0) == doc.GetLastIndex() + 1, Layout(doc));
    FUZZ_CHECK(Layout(again) == Layout(doc), Layout(doc) + " read back as " + Layout(again));
    FUZZ_CHECK(again.GetDroppedItemCount() == 0, Layout(doc));
    return 0;
}
