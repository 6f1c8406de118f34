#pragma once
// The retiming chain behind a player's video pin: the range filter
// ("Timeshift") keeps the clip between a start and a stop, the time warp
// changes its speed at a given frame rate, and a SmartTee splits the result
// into a preview branch (handed back for the player's video renderer) and a
// capture branch that is encoded (Indeo, DV or not at all), multiplexed
// into AVI and written to a file. The player runs that graph without a
// reference clock, so the file is written as fast as it is shown. A failed
// build leaves the filters it added in the graph for the player to remove.
// UI thread only.

#include "Platform/Com/Com.h"
#include "Platform/DShow/DShow.h"

class TimeWarpHelper {
public:
    // The encoders of the capture branch.
    static constexpr int kIndeoEncoder = 0;
    static constexpr int kNoEncoder = 1;
    static constexpr int kDvEncoder = 2;
    static constexpr int kLastWarpMode = 10;

    TimeWarpHelper();
    virtual ~TimeWarpHelper();
    TimeWarpHelper(const TimeWarpHelper&) = delete;
    TimeWarpHelper& operator=(const TimeWarpHelper&) = delete;

    HRESULT Build(IGraphBuilder* graph, IPin* videoPin, LPCWSTR outputFile, double start, double stop, int mode,
                  float speed, float frameRate, int encoderKind, IPin** previewPin);
    // The range filter's position (100 ns units, source time).
    HRESULT GetPosition(LONGLONG* position);

private:
    HRESULT InsertTimeshift(IGraphBuilder* graph, IPin* videoPin, double start, double stop, IPin** output);
    HRESULT SetWarp(int mode, float speed, float frameRate);
    HRESULT AddEncoderAndMux(IGraphBuilder* graph, IPin* capturePin, int encoderKind, float frameRate,
                             IBaseFilter** mux);

    com::ComPtr<IBaseFilter> m_pTimeWarp;
    com::ComPtr<IBaseFilter> m_pTimeshift;
};
