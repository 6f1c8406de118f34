#pragma once
// CMotionPreviewDlg: the motion panel's overlay preview. A small player
// shows the overlay clip alone over a trimmer transport; the user plays,
// steps and seeks it and presses the trimmer's mark-in button to choose the
// overlay frame that plays at the effect's first key (the overlay start
// offset of the panel's working effect). The shuttle shows the part of
// the clip the effect uses and its hold. The dialog works on the panel's
// effect directly; the panel restores the offset after Cancel. The
// dialog never frees the effect's renderer itself: it only asks the effect
// to forget it (the panel attaches a new one before it renders). UI thread
// only.

#include <memory>

#include "Win32/Toolkit/SkinnedDialog.h"

class MotionEffect;
class QKLTrimmerPanel;
class RDXControl;
class Scene;

class CMotionPreviewDlg : public KLDialog {
public:
    static constexpr UINT kTemplate = 601;
    static constexpr UINT kTrimmerId = 603;
    static constexpr int kTrimmerPlace = 1376;
    static constexpr int kPlayerPlace = 3;
    static constexpr UINT kCaption = 4853;
    static constexpr UINT_PTR kTimer = 44;
    static constexpr UINT kTimerPeriod = 200;
    static constexpr int kPlayerWidth = 96;
    static constexpr int kPlayerHeight = 72;
    static constexpr int kSetStart = 53380;
    static constexpr int kSetEnd = 53381;

    explicit CMotionPreviewDlg(CWnd* panel);
    ~CMotionPreviewDlg() override;

    // The overlay (copied at initialisation) and the panel's effect.
    void SetOverlay(Scene* overlay) { m_pOverlay = overlay; }
    void SetEffect(MotionEffect* effect) { m_pEffect = effect; }

    BOOL OnInitDialog() override;

    QKLTrimmerPanel* GetTrimmer() const { return m_pTrimmer.get(); }
    RDXControl* GetPlayer() const { return m_pPlayer.get(); }
    LONG GetPosition() const { return m_nPosition; }
    LONG GetStart() const { return m_nStart; }
    // The three label texts of the trimmer (0 position, 1 offset, 2 end).
    CString GetLabel(int index) const;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnMarkMessage(WPARAM code, LPARAM);
    afx_msg LRESULT OnShuttle(WPARAM code, LPARAM milliseconds);
    afx_msg void OnTransport(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    LONG KeySpan(int key) const;
    LONG Offset() const;
    void ShowPosition(double milliseconds);
    void ShowLabels();
    void ShowRanges();
    void SetPaused();
    void TakePlayerPosition();

    std::unique_ptr<QKLTrimmerPanel> m_pTrimmer;
    std::unique_ptr<RDXControl> m_pPlayer;
    LONG m_nPosition = 0;
    LONG m_nStart = 0;
    double m_dPosition = 0.0;
    Scene* m_pOverlay = nullptr;
    std::unique_ptr<Scene> m_pOwnedOverlay;
    MotionEffect* m_pEffect = nullptr;
    CString m_labels[3];
};
