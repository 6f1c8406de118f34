#pragma once
// What the motion and special-effects panels share about an effect's four
// key times and its library thumbnail: a mark of the preview's transport
// sets one key time and moves the others so that the four stay in order;
// the transport shows the effect's span and its hold; the library entry's
// picture is the effect drawn over a sample picture.

#include "Platform/Win/Base/WinTypes.h"

class CIplImage;
class CModePanel;
class Effect;

// Mark `mark` (53400 entry start, 53402 hold start, 53403 hold end, 53401
// exit end) at `t` ms: that key becomes t, the earlier keys come down to
// at most t and the later ones up to at least t. False for another mark
// (nothing changes).
bool ApplyKeyMark(Effect& effect, int mark, LONG t);
// The transport's range 2 over keys 0 to 3 and range 1 over the hold, from
// the scene's in point `inPoint` (ms); both cleared when not shown.
void ShowEffectKeyRanges(CModePanel& panel, const Effect& effect, LONG inPoint, bool show);
// The sample picture `bitmapId` at `width` x `height` with `effect` (a
// copy the caller gives) drawn on it at time 0; null without the sample.
CIplImage* RenderEffectThumbnail(UINT bitmapId, int width, int height, Effect& effect);
