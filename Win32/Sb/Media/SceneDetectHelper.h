#pragma once
// Puts the plug-in scene detector behind a player's video pin, so that a
// clip can be scanned for cuts, and asks it for the cuts it found. The
// detector's private interface is obtained on the first call that needs it,
// which also attaches the detector to its graph (once); the destructor
// detaches it again. The player that owns the helper runs the graph without
// a reference clock. UI thread only: the detector analyses frames on the
// streaming thread and is only asked for results here.

#include "Filters/Common/PluginInterfaces.h"
#include "Platform/Com/Com.h"
#include "Platform/DShow/DShow.h"

class SceneDetectHelper {
public:
    SceneDetectHelper();
    virtual ~SceneDetectHelper();
    SceneDetectHelper(const SceneDetectHelper&) = delete;
    SceneDetectHelper& operator=(const SceneDetectHelper&) = delete;

    // The colour flag passed with every SetParameters (0 for MPEG-2
    // sources, which the scaler has already turned into RGB).
    void SetConvertColour(BYTE convert) { m_bConvertColour = convert; }
    // Adds the detector (and a colour converter for the connect to use)
    // behind `videoPin` and hands back the detector's free output pin.
    HRESULT Insert(IGraphBuilder* graph, IPin* videoPin, IPin** output);
    HRESULT SetParameters(double sensitivity, double window);
    HRESULT Start();
    HRESULT Stop();
    // The time of cut `index` in seconds; E_FAIL when not found (yet).
    HRESULT GetScene(int index, double* seconds);
    // The detector's current position in seconds; 0 when it cannot be asked.
    double GetPosition();

    // Asks the detector for its current position with this index.
    static constexpr int kPositionIndex = -100;

private:
    HRESULT GetDetectorControl();

    com::ComPtr<IBaseFilter> m_pDetector;
    com::ComPtr<IKLSceneDetector> m_pDetectorControl;
    BYTE m_bConvertColour = 1;
};
