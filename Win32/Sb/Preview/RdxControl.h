#pragma once
// RDXControl: the storyboard player of the preview. It owns one window
// surface of the preview engine, bound to the preview's video panel, on
// which its render layers are stacked; the layers and their render objects
// read its size, pixel kind, draw-order counter, play state and flags, and
// ask it to redraw (through CRenderOwner, which it installs).
//
// Here is the part the layers stand on: the surface with its fallbacks,
// the fields they read, and Redraw. UI thread only.

#include "Platform/Win/Base/WinTypes.h"

class RDXControl {
public:
    // Creates the window surface over `rect` of `window`. A player whose
    // surface cannot be made exists without one and draws nothing; when no
    // pixel kind binds to the window it says so once (string 4378).
    RDXControl(HWND window, const RECT& rect);
    virtual ~RDXControl();
    RDXControl(const RDXControl&) = delete;
    RDXControl& operator=(const RDXControl&) = delete;

    INT GetWidth() const { return m_nWidth; }
    INT GetHeight() const { return m_nHeight; }
    INT GetPixelKind() const { return m_nPixelKind; }
    DWORD GetSurface() const { return m_hSurface; }
    // Pre-increments the draw-order counter and returns it.
    INT NextDrawOrder() { return ++m_nDrawOrder; }
    void ResetDrawOrder() { m_nDrawOrder = 1000; }
    BOOL IsPlaying() const { return m_nPlayState == 0; }
    // 0 playing, 1 paused, 2 stopped.
    void SetPlayState(INT state) { m_nPlayState = state; }
    BOOL IsEditorRate() const { return m_bEditorRate; }
    void SetEditorRate(BOOL flag) { m_bEditorRate = flag; }
    BOOL GetClipAudio() const { return m_bClipAudio; }
    void SetClipAudio(BOOL flag) { m_bClipAudio = flag; }
    // Draws the surface into the window, with the mouse cursor hidden while
    // the engine writes there.
    virtual void Redraw();

private:
    void CreateSurface(HWND window, const RECT& rect);

    INT m_nPlayState = 2;
    INT m_nWidth = 0;
    INT m_nHeight = 0;
    DWORD m_hSurface = 0;
    INT m_nPixelKind = 1;
    INT m_nDrawOrder = 1;
    BOOL m_bClipAudio = TRUE;
    BOOL m_bEditorRate = FALSE;
    DWORD m_hEffect = 0;
};
