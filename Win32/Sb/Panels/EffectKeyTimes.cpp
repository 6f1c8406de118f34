/*
 * Keeps an effect's four key times in order when a transport mark moves one, shows them as two
 * ranges on the preview's transport, and draws the effect's library picture. Key times count from
 * the start of the scene, while the transport counts from the start of the media, so the in point
 * is added on the way out. The functions share no state; each works on the effect it is given.
 */
#include "Win32/Sb/Panels/EffectKeyTimes.h"

#include <algorithm>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Effect.h"
#include "Win32/Sb/Panels/ModePanel.h"

namespace {

constexpr int kHoldRange = 1;
constexpr int kSpanRange = 2;
constexpr double kThumbnailRate = 15.0;

LONG Ms(const CMediaTime& time) { return static_cast<LONG>(time.GetMilliseconds()); }

} // namespace

bool ApplyKeyMark(Effect& effect, int mark, LONG t)
{
    int set;
    // The marks are not numbered in key order: the second one, kFirstMark + 1, sets the last key.
    switch (mark) {
    case CModePanel::kFirstMark:
        set = 0;
        break;
    case CModePanel::kFirstMark + 2:
        set = 1;
        break;
    case CModePanel::kFirstMark + 3:
        set = 2;
        break;
    case CModePanel::kFirstMark + 1:
        set = 3;
        break;
    default:
        return false;
    }
    // With keys at 1000, 2000, 3000 and 4000, a hold start at 3500 gives 1000, 3500, 3500 and
    // 4000.
    for (int key = 0; key < 4; ++key) {
        const LONG now = Ms(effect.GetKeyTime(key));
        const LONG moved = key == set ? t : key < set ? std::min(now, t) : std::max(now, t);
        effect.SetKeyTime(CMediaTime::FromMilliseconds(moved), key);
    }
    return true;
}

void ShowEffectKeyRanges(CModePanel& panel, const Effect& effect, LONG inPoint, bool show)
{
    if (!show) {
        panel.ClearTransportRange(kSpanRange);
        panel.ClearTransportRange(kHoldRange);
        return;
    }
    panel.SetTransportRange(kSpanRange, inPoint + Ms(effect.GetKeyTime0()), inPoint + Ms(effect.GetKeyTime3()));
    panel.SetTransportRange(kHoldRange, inPoint + Ms(effect.GetKeyTime1()), inPoint + Ms(effect.GetKeyTime2()));
}

CIplImage* RenderEffectThumbnail(UINT bitmapId, int width, int height, Effect& effect)
{
    CIplImage* thumbnail = LoadSampleThumbnail(bitmapId, width, height);
    if (!thumbnail)
        return nullptr;
    if (effect.AttachRenderer(thumbnail, kThumbnailRate, 0) && effect.HasRenderer()) {
        CIplImage* drawn = effect.ApplyRenderer(thumbnail, 0);
        // The renderer may hand back the same picture or a new one; the sample is deleted only
        // when another takes its place.
        if (drawn && drawn != thumbnail) {
            delete thumbnail;
            thumbnail = drawn;
        }
    }
    // Runs on the failed path too, so the effect leaves without a renderer tied to the picture.
    effect.DetachRenderer();
    return thumbnail;
}
