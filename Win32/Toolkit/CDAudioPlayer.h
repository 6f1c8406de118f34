#pragma once
// The CD player as the CD panel drives it: the operations QKLCDCtrlPanel
// calls, which the media library's CD player implements. The library
// installs a factory that makes its player for a panel; until it does (and
// in tests that install none) the panel has no player and skips every
// player call. The player reaches back into the panel through the panel's
// own operations (its lists, pane 5, EnableButtonsByMask, SetCDReady and
// its window for the MCI notifications). UI thread only.

#include <functional>
#include <memory>

#include "Platform/Mfc/Mfc.h"

class QKLCDCtrlPanel;

class ICDAudioPlayer {
public:
    virtual ~ICDAudioPlayer() = default;

    // Plays the current track from its start (true at once when playing).
    virtual BOOL Play() = 0;
    // Pauses a playing device.
    virtual BOOL Pause() = 0;
    virtual BOOL Stop() = 0;
    virtual BOOL PreviousTrack() = 0;
    virtual BOOL NextTrack() = 0;
    // The track at `index` (0-based) becomes current.
    virtual BOOL SelectTrack(int index) = 0;
    // Opens the drive at `index` of the drive list; -1 rescans and keeps
    // the current drive.
    virtual BOOL OpenCDDrive(int index) = 0;
    virtual BOOL SeekToPercent(int percent) = 0;
    // The position in the current track as "m:ss" and in percent.
    virtual void GetPositionText(CString& text, int& percent) = 0;
    virtual BOOL IsPlaying() = 0;
};

// Makes the player bound to a panel; null when it cannot.
using CDAudioPlayerFactory = std::function<std::unique_ptr<ICDAudioPlayer>(QKLCDCtrlPanel* panel)>;

// Installs the factory (null: none) and returns the one it replaces.
CDAudioPlayerFactory SetCDAudioPlayerFactory(CDAudioPlayerFactory factory);
CDAudioPlayerFactory GetCDAudioPlayerFactory();
