#pragma once
// CAudioPanel: the panel of editing mode 4. It shows the sound of the
// previewed scene as a list of tracks (the AudioTrackTable: the scene's own
// sound, its overlay's sound, clips of earlier scenes still sounding into
// it, and the scene's six tracks), adds files and library items as tracks,
// cuts, copies and pastes them, sets each track's volume, fades, loop and
// audibility, trims a clip in the trim dialog, moves a clip's start to the
// preview position (the transport's 53400) and plays the mix through the
// wave-out player. Every edit goes into the scene at once; the panel keeps
// a copy of the scene's audio block as it was attached, for Revert.
//
// While the mode is open the panel is also the preview area's active player
// (its CPlayControl base): the transport and the preview's timer drive it.
// Positions are milliseconds on the scene's time line.
//
// Rows and records: record 0 is always the own sound; when the scene's media
// has no sound it is not shown and row r is record r + 1. The own-sound row
// and the overlay row are fixed (no cut, copy, loop, trim or set-start).
// The player holds one emitter per clip, in record order; every per-track
// change goes to the emitter of the selected record's clip, none when that
// clip was dropped by the player. UI thread only.

#include <array>
#include <memory>

#include "Win32/Sb/Panels/AudioLevelMeter.h"
#include "Win32/Sb/Panels/AudioTrackListBox.h"
#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Sb/Preview/PlayControl.h"
#include "Win32/Sb/Views/AudioPanelLink.h"

class AudioClip;
class AudioClipList;
class AudioTrackTable;
class CWaveOutPlayer;
class KLSliderCtrl;
class Scene;
class SceneAudio;

class CAudioPanel : public CModePanel,
                    public CPlayControl,
                    public AudioTrackListOwner,
                    public CAudioPanelLink {
public:
    static constexpr EditingMode kMode = EditingMode::Audio;
    static constexpr int kList = 1018;
    static constexpr int kVolume = 1023;
    static constexpr int kFadeIn = 1024;
    static constexpr int kFadeOut = 1025;
    static constexpr int kLoop = 3016;
    static constexpr int kAudible = 3013;
    static constexpr int kTrim = 3237;
    static constexpr int kFollow = 1140;
    static constexpr int kMeter = 1352;
    static constexpr UINT kMeterBitmap = 856;
    static constexpr UINT kTrackMenu = 170;
    static constexpr int kModeIndicator = 6;
    static constexpr int kSetStart = 53400;
    static constexpr INT kTick = 100;
    static constexpr INT kStep = 66;
    static constexpr int kSliderMaximum = 128;
    // Frame commands.
    static constexpr UINT kProperties = 40021;
    static constexpr UINT kCut = 40022;
    static constexpr UINT kCutAlso = 40037;
    static constexpr UINT kCopy = 40038;
    static constexpr UINT kPaste = 40039;
    static constexpr UINT kBrowse = 40035;
    static constexpr UINT kBrowseAlso = 40036;
    static constexpr UINT kSendToLibrary = 40041;
    static constexpr UINT kFilterString = 77;
    static constexpr UINT kExtensionString = 78;
    static constexpr UINT kPropertiesCaption = 61469;

    CAudioPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts);
    ~CAudioPanel() override;

    // The tool dialog's operations.
    BOOL OnInitDialog() override;
    void AttachPreviewScene(Scene* scene, int slot) override;
    void StoreInScene(Scene* scene) override;
    void OnRemove() override;
    void OnRevert() override;
    int CanAcceptDrop(int kind, LPARAM data) override;
    int AcceptDrop(int kind, LPARAM data) override;

    // The preview's player, slot by slot.
    void OnTimer() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SeekFirst() override;
    void SeekLast() override;
    void SeekNext() override;
    void SeekPrevious() override;
    void SeekTo(INT milliseconds) override;
    void SetLoop(BOOL) override {}
    INT GetPosition() override;
    INT GetLength() override;
    INT GetStart() override;
    INT GetStop() override;
    INT GetDuration() override;
    INT SetStart(INT) override { return 0; }
    INT SetStop(INT) override { return 0; }
    void MarkIn(INT) override {}
    void MarkOut(INT) override {}
    BOOL CanEditPoints() override;
    INT GetFrameInterval() override { return kTick; }
    void ReservedHook() override {}
    INT ReservedQuery() override { return 0; }
    void Redraw() override;

    // The view's and the frame's calls (CAudioPanelLink).
    BOOL AddAudioFile(LPCSTR path) override;
    void ShowProperties() override;
    void RunCommand(UINT id) override;
    BOOL IsCommandEnabled(UINT id) override;
    INT GetRowCount() override;
    CPlayControl* GetPlayControl() override { return this; }

    // The track list's calls (AudioTrackListOwner).
    void CutTrack() override;
    void ShowTrackMenu(CPoint screen) override;

    // Adds the file as a track: the table, the list, the scene (no player
    // rebuild); FALSE when it is there already or no track is free.
    BOOL AddFile(LPCSTR path);
    BOOL AddClip(const AudioClip* clip);
    void BrowseAudioFile();
    void CopyTrack();
    void PasteTrack();
    void SendToLibrary();
    void RebuildPlayer();
    void ReleasePlayer();
    // The seek of the CPlayControl slots (types as the player's); the
    // player's answer.
    INT Seek(INT type, INT milliseconds);

    // What the tests look at.
    AudioTrackTable& GetTable() { return *m_pTable; }
    AudioTrackListBox& GetList() { return m_List; }
    CWaveOutPlayer* GetPlayer() const { return m_pPlayer.get(); }
    KLSliderCtrl* GetSlider() const { return m_pSlider.get(); }
    AudioLevelMeter& GetMeter() { return m_Meter; }
    Scene* GetScene() const { return m_pScene; }
    const SceneAudio* GetUndoCopy() const { return m_pUndo.get(); }
    INT GetSelectedRecord() const;
    BOOL IsOwnSoundShown() const { return m_bOwnSound; }
    BOOL HasOverlaySound() const { return m_bOverlaySound; }
    INT GetSceneStart() const { return m_nSceneStart; }
    INT GetSceneEnd() const { return m_nSceneEnd; }
    INT GetPlayerEnd() const { return m_nPlayerEnd; }
    // How many times the meter was drawn.
    INT GetMeterDraws() const { return m_nMeterDraws; }
    // The clip index in the player of `record`'s clip, -1 when it has none.
    INT ClipIndexOf(INT record) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnFadeIn();
    afx_msg void OnFadeOut();
    afx_msg void OnLoop();
    afx_msg void OnAudible();
    afx_msg void OnTrim();
    afx_msg void OnFollow();
    afx_msg void OnSelectionChange();
    afx_msg void OnListFocus();
    afx_msg LRESULT OnWaveOpenClose(WPARAM, LPARAM);
    afx_msg LRESULT OnWaveDone(WPARAM, LPARAM);
    afx_msg LRESULT OnTransportButton(WPARAM, LPARAM);
    afx_msg LRESULT OnLevel(WPARAM, LPARAM);
    afx_msg LRESULT OnDeferredRebuild(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void DetachScene();
    void RefreshControls(BOOL rebuild);
    void EnableMarkButton(BOOL flag);
    void UpdateTransportRange();
    void UpdateClipLabels();
    void ShowSelectedTrack();
    void UpdateRevertButton();
    void ShowModeIndicator();
    void FillList();
    void SelectRow(int row);
    void RepaintMeterBackground();
    void ClearCheckBoxes();
    void WriteBack();
    // The selected record's clip (null without a selection or a clip).
    AudioClip* SelectedClip();
    BOOL IsSelectedFixed() const;
    BOOL IsSelectedCarried() const;
    int SelectedRow() const;
    BOOL HasRows() const;
    void SetClipFlag(int control);
    CString MediaTimeText(INT milliseconds) const;

    AudioTrackListBox m_List;
    std::unique_ptr<SceneAudio> m_pUndo;
    BOOL m_bOwnSound = FALSE;
    BOOL m_bOverlaySound = FALSE;
    std::unique_ptr<CWaveOutPlayer> m_pPlayer;
    std::unique_ptr<KLSliderCtrl> m_pSlider;
    QKLPlayCtrlPanel* m_pTransport = nullptr;
    Scene* m_pScene = nullptr;
    Scene* m_pOverlay = nullptr;
    INT m_nSceneStart = 0;
    INT m_nSceneEnd = 0;
    int m_bFollow = 1;
    int m_bLoopBox = 0;
    int m_bFadeInBox = 0;
    int m_bFadeOutBox = 0;
    int m_bAudibleBox = 0;
    AudioClipList* m_pCurrentList = nullptr;
    std::unique_ptr<AudioTrackTable> m_pTable;
    // The scene the table was loaded from.
    const Scene* m_pTableScene = nullptr;
    INT m_nPlayerEnd = 0;
    AudioLevelMeter m_Meter;
    INT m_nMeterDraws = 0;
    // The player's clip index of each record (-1: no clip).
    std::array<INT, 32> m_ClipOfRecord{};
};

KLToolDialog* MakeAudioPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
