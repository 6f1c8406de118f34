#pragma once
// The messages that cross the windows of the editing screen, each declared
// once, here: the storyboard strip, the storyboard view, the preview area
// and the open mode panel (the effect panels, the capture and DV panels)
// send them to one another. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace EditingMessage {
// The strip's selection changed: the strip tells the modes by a call (the
// view's neighbours, ViewParts.h), the view and the modes tell the preview
// area by this message, and the preview area gives back a previewed scene
// the selection left (WPARAM kNoticeFromStrip from the strip, which the
// modes and the preview act on; LPARAM kAskDefaultTransition when the strip
// asks for its default transition, else 0).
inline constexpr UINT kSelectionChanged = 0x407;
inline constexpr WPARAM kNoticeFromStrip = 1;
inline constexpr LPARAM kAskDefaultTransition = 1;
// The preview's players are to be rebuilt (posted by the view to itself
// after a change of size or mode) and, once rebuilt, the open mode panel
// places its picture again (posted or sent by the view and the preview
// area to the panel).
inline constexpr UINT kRebuildPlayers = 0x60C;
// A tool's command to its owner: a mode panel's or tool dialog's apply or
// close (WPARAM the command, ToolCommand below) to the view; the mode
// column's close box.
inline constexpr UINT kToolCommand = 0x410;
// The mode column's button chose the mode in WPARAM, to the view.
inline constexpr UINT kSwitchMode = 0x411;
// The previewed scene is to be split at the preview's frame (the cutting
// room's button and Edit > Split Scene), to the view.
inline constexpr UINT kSplitScene = 0x413;
// The preview area to the audio mode's panel: its player may play again
// (WPARAM kAudioPanelPlayAgain) or is to give up the sound
// (kAudioPanelGiveUpSound); the panel also posts it to itself to rebuild its
// player later.
inline constexpr UINT kAudioPanelResume = 0x41F;
inline constexpr WPARAM kAudioPanelPlayAgain = 0;
inline constexpr WPARAM kAudioPanelGiveUpSound = 1;
// A mode panel's dialog (a text layer, the drop effects, a motion key) to
// the panel: the effect it edits changed (LPARAM a preset where it chose
// one).
inline constexpr UINT kEffectChanged = 0x40A;
} // namespace EditingMessage

// The tools' commands: EditingMessage::kToolCommand's WPARAM, and the
// commands the open tool's result is asked for with before an edit
// elsewhere (apply, then close). Each is also the id of the control that
// gives it: on a tool's panel, and the duration dialog's apply.
namespace ToolCommand {
inline constexpr UINT kApply = 3229;
inline constexpr UINT kApplyAndHandOver = 3235;
inline constexpr UINT kRestoreTransport = 1338;
inline constexpr UINT kClose = 1006;
} // namespace ToolCommand
