#pragma once
// RDXStillViewer: shows one frame of a media source (a still picture or a
// generated material) as a background on the destination surface, sized
// to that surface. It takes the source over and deletes it once the frame
// is drawn.

#include "Win32/Sb/Media/RdxViewer.h"

class RDXStillViewer : public RDXViewer {
public:
    RDXStillViewer(CMediaSource* source, RDXControl* owner, DWORD destination);
    ~RDXStillViewer() override;

    INT GetKind() const override { return 0; }

private:
    DWORD m_hBitmap = 0;
    DWORD m_hBackground = 0;
};
