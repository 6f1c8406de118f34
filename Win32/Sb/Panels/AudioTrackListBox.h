#pragma once
// AudioTrackListBox: the owner-drawn list of the audio panel, one row of
// 24 pixels per shown record of the AudioTrackTable (item data: the
// record; text: the clip's source path). Rows are coloured by record kind
// and show the record's file name, shortened past 22 characters. The
// Delete key asks the owner to cut the selected track; kTake of the
// drag-and-drop protocol hands out the selected clip's path. The two
// brushes of the carried and own-sound colours are made once and kept for
// the life of the program. UI thread.

#include <array>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/DragMessages.h"

class AudioClip;
class AudioTrackRecord;

// What the list asks of the panel it sits in.
class AudioTrackListOwner {
public:
    virtual void CutTrack() = 0;
    // The right button went down at `screen` (the row under it, if any, is
    // selected already): the owner shows the track menu.
    virtual void ShowTrackMenu(CPoint screen) = 0;

protected:
    ~AudioTrackListOwner() = default;
};

class AudioTrackListBox : public CListBox {
public:
    static constexpr int kRowHeight = 24;
    static constexpr int kTextLeft = 28;
    static constexpr WPARAM kAudioFileKind = DragKind::kAudioFile;
    static constexpr COLORREF kBackground = RGB(167, 186, 180);
    static constexpr COLORREF kSelected = RGB(255, 192, 192);
    static constexpr COLORREF kCarried = RGB(160, 160, 160);
    static constexpr COLORREF kOwnSound = RGB(107, 117, 134);
    // The icons of a row (bitmap module) and their key colours: stereo or
    // mono at the row's left, then four cells the loop icon's size at the
    // right end, 4 pixels apart: audible, fade-in, fade-out and loop, each
    // where its flag is set.
    static constexpr int kIconSize = 16;
    static constexpr UINT kFadeInIcon = 579;
    static constexpr UINT kFadeOutIcon = 580;
    static constexpr UINT kLoopIcon = 710;
    static constexpr UINT kAudibleIcon = 894;
    static constexpr UINT kStereoIcon = 680;
    static constexpr UINT kMonoIcon = 681;
    static constexpr COLORREF kMagentaKey = RGB(255, 0, 255);
    static constexpr COLORREF kAudibleKey = RGB(107, 117, 134);
    static constexpr COLORREF kChannelKey = RGB(148, 181, 165);

    // The six icons, in member order.
    static constexpr std::array<UINT, 6> kIconIds = {579, 580, 710, 894, 681, 680};

    AudioTrackListBox() = default;
    ~AudioTrackListBox() override;
    AudioTrackListBox(const AudioTrackListBox&) = delete;
    AudioTrackListBox& operator=(const AudioTrackListBox&) = delete;

    // Loads the six icons from the bitmap module (the panel does before it
    // subclasses the list onto its control); the list deletes them.
    void LoadBitmaps();
    void SetOwnerPanel(AudioTrackListOwner* owner) { m_pOwnerPanel = owner; }

    // The name as the row shows it.
    static CString ShortenName(const CString& name);
    // Icon cell 1 (audible) to 4 (loop) of a row.
    RECT IconCell(const RECT& row, int cell) const;

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DrawIcons(HDC dc, const RECT& row, const AudioClip& clip) const;
    HBITMAP Bitmap(UINT id) const;

    std::array<HBITMAP, 6> m_Bitmaps{};
    AudioTrackListOwner* m_pOwnerPanel = nullptr;
};
