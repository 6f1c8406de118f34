#pragma once
// Reading one item section of a storyboard profile: the document's merge
// and the properties sheet's reading of a storyboard file share it, so a
// damaged section is judged the same way by both.

#include "Platform/Mfc/String.h"

class CProfile;
class CProfileKeys;
class StoryboardItem;

// The item of one item section (the caller's), or null when the section
// gives none that can be used: no kind entry or one of neither item, a
// scene without material or a transition that does not read (a section cut
// short leaves either), or a duration or time outside a day. `names` holds
// the kind entry's name and the scene and transition kind values (1114,
// 1115, 1116); relative media paths resolve against `folder`.
StoryboardItem* ReadStoryboardItem(const CProfileKeys& names, CProfile& profile, const CString& section,
                                   const CString& folder);
