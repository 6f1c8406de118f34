#pragma once
// QORCompressorSettings: the capture manager's current video compressor
// as its settings see it: the compression settings of its output pin
// (key frames, quality, P frames, window size) and which of them it
// takes, its driver dialogs and property pages, and its opaque driver
// state, which a capture template stores and gives back. Made by the
// manager for its compressor filter; the caller deletes it. UI thread.

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/PropertyPage.h"
#include "Platform/DShow/DShow.h"

class QORCompressorSettings {
public:
    explicit QORCompressorSettings(IBaseFilter* filter);
    virtual ~QORCompressorSettings();
    QORCompressorSettings(const QORCompressorSettings&) = delete;
    QORCompressorSettings& operator=(const QORCompressorSettings&) = delete;

    bool IsKeyFrameRateFixed() const { return !(m_nCaps & 4); }
    bool IsQualityFixed() const { return !(m_nCaps & 1); }
    bool IsPFrameCountFixed() const { return !(m_nCaps & 8); }
    bool IsWindowSizeFixed() const { return !(m_nCaps & 0x10); }
    // Whether the compressor offers property pages.
    bool HasPages() const { return m_Pages.cElems > 0; }

    // 4 configure, 8 about: S_OK when the compressor has that dialog.
    HRESULT QueryDialog(int dialog);
    // 1 configure (with the state round trip), 2 about.
    HRESULT ShowDialog(int dialog, HWND parent);
    HRESULT ShowConfigDialog(HWND parent);
    HRESULT ShowCompressorPages(HWND parent);

    HRESULT GetDefaultKeyFrameRate(int* rate);
    HRESULT GetKeyFrameRate(int* rate);
    HRESULT PutKeyFrameRate(int rate);
    HRESULT GetDefaultQuality(double* quality);
    HRESULT GetQuality(double* quality);
    HRESULT PutQuality(double quality);
    HRESULT GetPFramesPerKeyFrame(int* frames);
    HRESULT PutPFramesPerKeyFrame(int frames);
    HRESULT GetWindowSize(DWORDLONG* size);
    HRESULT PutWindowSize(DWORDLONG size);

    // The driver's state in a new buffer the caller deletes (delete[]);
    // S_FALSE without dialogs, S_OK with no buffer when it has none.
    HRESULT GetState(int* size, BYTE** state);
    // Gives the driver the state and keeps a copy; S_FALSE for no state or
    // without dialogs.
    HRESULT SetState(int size, const BYTE* state);

private:
    void KeepState(const BYTE* state, int size);

    com::ComPtr<IBaseFilter> m_pFilter;
    com::ComPtr<IAMVfwCompressDialogs> m_pDialogs;
    com::ComPtr<IAMVideoCompression> m_pCompression;
    CAUUID m_Pages{};
    int m_nDefaultKeyFrameRate = 1;
    double m_dDefaultQuality = 0.0;
    long m_nCaps = 0;
    BYTE* m_pState = nullptr;
    int m_nStateSize = 0;
};
