#pragma once
// CRenderLayer: one picture of the storyboard preview, of its owner's size
// and pixel kind. A layer draws into a preview engine surface whose
// destination is the memory of a DIB; Attach places a background made
// from a copy of that DIB on the owner's window surface, where the layers
// are stacked by draw order. The subclasses are the layer of one scene
// (CSceneRenderLayer), of one transition (CTransitionRenderLayer) and of
// one flat colour (CColorRenderLayer).
//
// A layer is born with one reference, held by its maker; AddRef and
// Release count the others. Times are unsigned milliseconds: the position
// is counted from the layer's start on the storyboard timeline. An invalid
// layer (construction failed, or Invalidate) draws, seeks and plays
// nothing. UI thread only.

#include "Platform/Win/Base/Bitmap.h"
#include "Platform/Win/Base/WinTypes.h"

class RDXControl;

class CRenderLayer {
public:
    explicit CRenderLayer(RDXControl* owner);
    virtual ~CRenderLayer();
    CRenderLayer(const CRenderLayer&) = delete;
    CRenderLayer& operator=(const CRenderLayer&) = delete;

    virtual BOOL IsValid() { return m_bValid; }
    virtual void Attach(DWORD surface, INT drawOrder);
    // 0 scene, 1 transition, 2 colour.
    virtual INT GetKind() { return 2; }
    virtual void Draw(DWORD, INT) {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Seek(DWORD) {}
    // Positions the layer, and its players while the owner plays, for a
    // timeline time as Seek does, but draws nothing: for a caller that
    // draws the layer at once after, so that the picture is made once.
    virtual void Cue(DWORD time) { m_nPosition = ClampedPosition(time); }
    // Cue for the time SeekFirst seeks to.
    void CueFirst();
    virtual void SeekFirst();
    virtual void SeekLast();
    virtual void Stop() {}
    virtual void Redraw();
    virtual BOOL IsTimeBased() { return m_bTimeBased; }
    virtual DWORD GetInPoint() { return m_nInPoint; }
    virtual DWORD GetOutPoint() { return m_nOutPoint; }
    virtual void SetInPoint(DWORD) {}
    virtual void SetOutPoint(DWORD) {}
    virtual DWORD GetPosition() { return m_nPosition; }
    virtual DWORD GetFirstTime() { return m_nStart; }
    virtual DWORD GetLastTime() { return m_nEnd; }
    virtual void SetRange(DWORD start, DWORD end);
    virtual void AddRef() { ++m_nRefs; }
    virtual void Release();
    virtual BOOL IsReferenced() { return m_nRefs > 0; }
    virtual void Invalidate() { m_bValid = 0; }
    virtual void SetVisible(BOOL visible);
    virtual BOOL IsVisible() { return m_bVisible; }
    virtual DWORD GetSurface() { return m_hSurface; }
    virtual BITMAPINFOHEADER* GetDib() { return m_pDib; }
    virtual BYTE* GetBits() { return m_pBits; }
    virtual void Rebuild() {}

    // The layer of a motion effect's overlay positions its render object on
    // every frame, also while the owner plays.
    void SetForceSeek(INT flag) { m_bForceSeek = flag; }

protected:
    // The layer's DIB into its background's bitmap, when it has one.
    void Publish();
    // Position for `time`, clamped to the layer's range.
    DWORD ClampedPosition(DWORD time) const;

    INT m_bForceSeek = 0;
    INT m_bValid = 0;
    INT m_bTimeBased = 0;
    INT m_bVisible = 1;
    INT m_nRefs = 1;
    RDXControl* m_pOwner;
    DWORD m_hSurface = 0;
    BITMAPINFOHEADER* m_pDib = nullptr;
    BYTE* m_pBits = nullptr;
    DWORD m_hBitmap = 0;
    DWORD m_hBackground = 0;
    DWORD m_nPosition = 0;
    DWORD m_nInPoint = 0;
    DWORD m_nOutPoint = 0;
    DWORD m_nStart = 0;
    DWORD m_nEnd = 0;
};
