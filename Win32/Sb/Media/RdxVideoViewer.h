#pragma once
// RDXVideoViewer: plays one clip of a material into a clip player of the
// preview engine on the destination surface. It builds the filter graph
// itself (the ASF reader chain, or a file source with its splitters and a
// decoder chosen by the video subtype, the DV decoder sized to the
// destination), hands it to the player, places and scales the picture,
// and follows the layer's start, pause, resume, seek and stop.
//
// The viewer holds one reference to its graph and registers it in the
// running object table; teardown unregisters and releases it, so neither
// the destructor nor Rebuild leaves a graph behind. UI thread only; the
// graph streams on its own threads inside the player.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Win32/Sb/Media/RdxViewer.h"

class RDXVideoViewer : public RDXViewer {
public:
    RDXVideoViewer(LPCSTR path, INT startMs, INT stopMs, RDXControl* owner, DWORD destination, INT fill,
                   INT noAudio);
    ~RDXVideoViewer() override;

    void Start() override;
    void Pause() override;
    void Resume() override;
    void Seek(DWORD ms) override;
    BOOL IsRunningAt(DWORD ms) override;
    void Stop() override;
    void Update(DWORD position, INT forceSeek) override;
    INT GetKind() const override { return 1; }
    void Rebuild() override;

    void SetStart(DWORD ms);
    void SetStop(DWORD ms);

    // What the graph building chose, for the viewer's owner and its tests.
    DWORD GetPlayer() const { return m_hPlayer; }
    IGraphBuilder* GetGraph() const { return m_pGraph.Get(); }
    const std::vector<SMORPH_ENTRY>& GetMorphTable() const { return m_Morph; }

    // Fills `table` for a video of W x H into a destination `width` wide, as
    // ScaleClip places it: `y` and `height` narrow to the lines drawn.
    static void BuildMorphTable(INT& y, INT width, INT& height, INT videoWidth, INT videoHeight,
                                INT stretch, std::vector<SMORPH_ENTRY>& table);

private:
    INT Build(DWORD destination, INT withAudio);
    HRESULT AsfChain(LPCWSTR path, INT withAudio, IBaseFilter** video);
    HRESULT FileChain(LPCWSTR path, INT withAudio, const RECT& dest, IBaseFilter** from);
    HRESULT DvChain(IPin* dvPin, const RECT& dest);
    void ScaleClip(INT x, INT y, INT width, INT height, INT videoWidth, INT videoHeight, INT stretch);
    void Fit(INT x, INT y, INT width, INT height, INT videoWidth, INT videoHeight);
    void Teardown();

    INT m_bStarted = 0;
    DWORD m_hPlayer = 0;
    DWORD m_hVideo = 0;
    std::string m_strPath;
    DWORD m_nStart;
    DWORD m_nStop;
    DWORD m_hMorphEffect = 0;
    std::vector<SMORPH_ENTRY> m_Morph;
    SMORPH_PARAMS m_MorphParams = {0, nullptr};
    DWORD m_dwRotRegister = 0;
    com::ComPtr<IPin> m_pAudioPin;
    com::ComPtr<IGraphBuilder> m_pGraph;
    // The width message is shown once per viewer, not on every rebuild.
    bool m_bWidthReported = false;
};
