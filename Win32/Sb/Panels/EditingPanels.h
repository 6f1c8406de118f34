#pragma once
// Joins the editing-mode panels to the storyboard view's mode table: the
// text (0), motion (1), transitions (2), special effects (3), colour (5)
// and web-publishing (9) modes get their panels. The program calls it once at start-up; tests that want
// their own panels install them afterwards.

void JoinEditingPanels();
