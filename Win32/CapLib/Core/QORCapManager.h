#pragma once
// The capture manager: one filter graph for one capture device pair (a
// video and an audio device) and everything built in it: the preview, the
// capture graphs and the DV transmit graph. The capture mode dialog owns
// one of the subclass that chooses the devices from the registry; the DV
// tape output derives another. UI thread only; the graph's filters run on
// DirectShow's threads and report through graph events.

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"
#include "Platform/Mfc/String.h"
#include "Platform/Mfc/Wnd.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

class CCapAudioSettings;
class CCapAviSettings;
class CCapMpegSettings;
class CCapTemplate;
class QORAudCapOptions;
class QORCompressorSettings;
class QORVidCapOptions;
class QORSequenceWriter;
class QORVideoAdjust;
class QORVideoSourceCtrl;
class QORVideoInputSource;

// What the manager's graph holds. The numbers are those the graph's owners
// and the trace have always used.
enum class CaptureGraphMode : int {
    Preview = 0,      // the preview is built (and runs unless stopped)
    Capture = 1,      // a capture graph is built or capturing
    DevicesOnly = 2,  // the devices are in the graph without a preview
    Transmit = 3,     // the DV transmit graph is built
    Empty = 4,        // nothing is in the graph
};

class QORCapManager {
public:
    QORCapManager();
    virtual ~QORCapManager();
    QORCapManager(const QORCapManager&) = delete;
    QORCapManager& operator=(const QORCapManager&) = delete;

    // Chooses and adds the devices and builds the preview; the base does nothing.
    virtual HRESULT SelectDevice();
    // Prepares the manager; the base does nothing.
    virtual HRESULT Init(const char* registryKey, HWND previewWindow, const RECT* previewRect);
    // Takes everything down; a subclass that extends it calls the base.
    virtual HRESULT Destroy();
    // Writes the channel into the ATI capture driver's registry.
    virtual void SaveDriverTunerSettings(int channel, int inputType, bool apply);

    HRESULT SetupGraphBuilders();
    void FreeGraphBuilders();
    HRESULT AddVideoDevice(IMoniker* device, int deviceKind);
    HRESULT AddAudioDevice(IMoniker* device);
    HRESULT FreeVideoFilters();
    HRESULT FreeAudioFilters();
    HRESULT TearDownGraph();
    HRESULT RemovePreviewFilters(bool all);
    HRESULT StopGraph();
    HRESULT RestartGraph();
    HRESULT ReloadVideoDevice();
    HRESULT GetMode(CaptureGraphMode* mode);
    HRESULT GetVideoCaptureFilter(IBaseFilter** filter);
    HRESULT QueryVideoDeviceInterface(REFIID iid, void** object);
    QORVideoInputSource* GetVideoInputSource() { return m_pVideoInputSource; }
    void SetCaptureTemplate(CCapTemplate* capTemplate) { m_pCapTemplate = capTemplate; }
    HRESULT SetNotifyWindow(HWND window, UINT message);

    // Preview graph and DV split.
    HRESULT SetupPreview(HWND window, const RECT* rect);
    HRESULT StartPreview();
    HRESULT StopPreview();
    HRESULT BuildVideoPreview();
    HRESULT BuildAudioPreview();
    HRESULT EnableAudioPreview(bool on);
    HRESULT RenderDVPreview();
    HRESULT SplitDVForType1(IPin** capture, IPin** video, IPin** audio);
    HRESULT SplitDVForType2(IPin** capture, IPin** preview, IPin** audio);
    HRESULT RenderDVDecoderPreview(IPin* video, IPin* audio);
    HRESULT SetDVDecoderResolution();
    HRESULT SetupVideoWindow();
    HRESULT PositionVideoWindow(IVideoWindow* window);
    HRESULT SetPreviewRect(const RECT* rect);
    // Where the live picture is placed, in its window's coordinates.
    const RECT& GetPreviewRect() const { return m_rcPreview; }
    HRESULT RebuildPreview();

    // Formats.
    HRESULT GetVideoFormat(AM_MEDIA_TYPE** type);
    HRESULT GetVideoFrameSize(int size[2]);
    void ApplyTemplateVideoFormat(bool graphStopped);

    // The capture run: a capture graph for a file, started and stopped by
    // stream control, and the graph's events drained.
    HRESULT BuildAVICaptureGraph(const WCHAR* path, CCapAviSettings* video, CCapAudioSettings* audio, bool withAudio);
    HRESULT BuildMPEGCaptureGraph(const WCHAR* path, CCapMpegSettings* video);
    HRESULT BuildWAVCaptureGraph(const WCHAR* path, CCapAudioSettings* audio);
    HRESULT BuildCapturePreview();
    HRESULT StartCapture(bool ask);
    HRESULT StopCapture();
    HRESULT HandleGraphEvent(LPARAM instance);
    void SetCaptureStartWindow(CWnd* window) { m_pCaptureStartWnd = window; }
    // The window told of DV devices and of the capture filter leaving and
    // coming back (DVPanelMessages.h); null asks nobody.
    void SetDeviceWindow(CWnd* window) { m_pDeviceWnd = window; }
    bool IsDVDevice() const { return m_bDVDevice != FALSE; }
    int GetDeviceKind() const { return m_nDeviceKind; }
    QORCaptureSettings& GetSettings() { return m_Settings; }
    bool IsCaptureRunning() const { return m_bCaptureRunning != FALSE; }
    // Milliseconds from now until the capture stream keeps its first frame:
    // the settling time left after the graph started running, 0 when the
    // capture ran at once or the settling time is over.
    DWORD CaptureStreamWait() const;
    // The running preview stopped because its device failed (an error abort
    // or a stream's error): nothing can be captured from it until a preview
    // starts again or the devices are chosen again.
    bool HasPreviewFailed() const { return m_bPreviewFailed; }

    // Formats, frame rate and compressor.
    HRESULT SetVideoFormat(const AM_MEDIA_TYPE* type);
    HRESULT GetAudioFormat(AM_MEDIA_TYPE** type);
    HRESULT SetAudioFormat(const AM_MEDIA_TYPE* type);
    HRESULT GetVideoFrameRate(LONGLONG* interval);
    HRESULT SetVideoFrameRate(LONGLONG interval);
    HRESULT GetFrameIntervalRange(LONGLONG* minimum, LONGLONG* maximum);
    HRESULT SetVideoCompressor(IMoniker* compressor);
    HRESULT RemoveVideoCompressor();
    HRESULT VerifyVideoCompressor();
    HRESULT ConnectVideoCompressor();
    HRESULT DisconnectVideoCompressor();
    HRESULT GetVideoCompressorMoniker(IMoniker** moniker);
    HRESULT CreateCompressorSettings(QORCompressorSettings** settings);
    HRESULT ApplyCompressorTemplate(CCapAviSettings* settings);
    HRESULT GetMPEGSourceFormat(int* formatIndex, int* second, int* standardClass);
    // Option objects over the devices in the graph, refreshed; the caller
    // deletes them.
    HRESULT CreateVideoOptions(QORVidCapOptions** options);
    HRESULT CreateAudioOptions(QORAudCapOptions** options);

    // Source controller and tuner settings (QORTunerSettings.cpp): the
    // picture adjuster and source controller of the device just added, the
    // device's standard, input and channel kept under its registry key, the
    // ATI driver's own values, and a tuner change applied. Without a
    // controller there is nothing to restore or save.
    HRESULT SetupDeviceControllers();
    QORVideoSourceCtrl* GetSourceController() { return m_pSourceCtrl; }
    QORVideoAdjust* GetVideoAdjuster() { return m_pVideoAdjust; }
    void SaveTunerSettings();
    void RestoreTunerSettings(int kindToRestoreChannelFor);
    void ApplyTunerChange(bool rebuild);

    // Sequence and still capture (QORCapSequence.cpp): a capture graph that
    // ends in the sequence renderer, whose triggered frames a second graph
    // writes into an AVI file, or in the still renderer, which saves the
    // next frame as a picture.
    HRESULT SetupSequenceCapture(const WCHAR* aviPath);
    HRESULT TriggerSequenceFrame();
    HRESULT StopSequenceCapture();
    HRESULT SetSequenceNotifyWindow(HWND window, UINT message);
    HRESULT StillImageCapture(const WCHAR* imagePath);

    // The DV transmit graph (QORCapXMit.cpp): a range of a DV AVI played
    // into the DV device's capture filter, which records what it gets. In
    // and out points are in 100 ns units of the file's time (an out point
    // of 0 is the file's end; a range that ends where it starts or before
    // sends nothing); an audio sample rate of 0 leaves the device's audio
    // mode alone. Mode 3 while
    // the graph exists; TearDownGraph takes the whole chain away.
    HRESULT BuildXMitGraph(const WCHAR* path, LONGLONG inPoint, LONGLONG outPoint, bool reloadDevice,
                           int audioSampleRate);
    HRESULT InsertMediaPlacer(LONGLONG inPoint, LONGLONG outPoint, IPin* videoPin, IPin* audioPin,
                              IPin** videoOutput, IPin** audioOutput);
    HRESULT StartXMit();
    HRESULT PauseXMit();
    HRESULT StopXMit();

    // What the capture settings change directly: the DV device's type 2
    // flag (DV captured as separate video and audio streams; a reload of
    // the device applies it), the input index the manager remembers, and
    // the registry key of the device configuration ("<key>\Config").
    bool IsDVType2() const { return m_bDVType2 != FALSE; }
    void SetDVType2(bool separate) { m_bDVType2 = separate ? TRUE : FALSE; }
    int GetLastVideoSource() const { return m_nLastVideoSource; }
    void SetLastVideoSource(int index) { m_nLastVideoSource = index; }
    const CString& GetConfigKey() const { return m_strDeviceKey; }

    // The process-wide count of captures since the last device reload.
    static int& ReloadCounter();

protected:
    // Kind 14: gives the recording mixer back the setting the device's
    // set-up changed. Without the mixer component there is nothing to give
    // back. Destroy tears everything down whatever this answers and returns
    // its failure at the end.
    virtual HRESULT RestoreRecordingMixer();

    BOOL m_bAudioPreview;
    QORCaptureSettings m_Settings;
    CWnd* m_pCaptureStartWnd;
    CWnd* m_pDeviceWnd;
    QORVideoInputSource* m_pVideoInputSource;
    com::ComPtr<IGraphBuilder> m_pGraph;
    com::ComPtr<ICaptureGraphBuilder> m_pBuilder;
    com::ComPtr<IMoniker> m_pVideoMoniker;
    com::ComPtr<IMoniker> m_pAudioMoniker;
    com::ComPtr<IBaseFilter> m_pVideoCapture;
    com::ComPtr<IBaseFilter> m_pAudioCapture;
    com::ComPtr<IAMStreamConfig> m_pAudioConfig;
    com::ComPtr<IAMStreamConfig> m_pVideoConfig;
    com::ComPtr<IFileSinkFilter> m_pFileSink;
    com::ComPtr<IConfigAviMux> m_pAviMuxConfig;
    com::ComPtr<IMediaControl> m_pMediaControl;
    com::ComPtr<IMoniker> m_pCompressorMoniker;
    com::ComPtr<IBaseFilter> m_pCompressor;
    com::ComPtr<IBaseFilter> m_pDVDecoder;
    com::ComPtr<IBaseFilter> m_pDVSplitter;
    com::ComPtr<IBaseFilter> m_pSmartTee;
    com::ComPtr<IPin> m_pDVStreamPin;
    HWND m_hPreviewWnd;
    RECT m_rcPreview;
    BOOL m_bDVDevice;
    CaptureGraphMode m_nMode;
    int m_nSavedState;
    LONGLONG m_llFrameInterval;
    QORSequenceWriter* m_pSequenceWriter;
    BOOL m_bInterfacesHandedOut;
    int m_nDeviceKind;
    CString m_strDeviceKey;
    QORVideoAdjust* m_pVideoAdjust;
    QORVideoSourceCtrl* m_pSourceCtrl;
    LONGLONG m_llMinFrameInterval;
    LONGLONG m_llMaxFrameInterval;
    CCapTemplate* m_pCapTemplate;
    HWND m_hNotifyWnd;
    UINT m_nNotifyMsg;
    CString m_strInitKey;
    HWND m_hInitWnd;
    RECT m_rcInit;
    BOOL m_bCaptureRunning;
    // When the capture stream keeps its first frame (GetTickCount), set by
    // StartCapture.
    DWORD m_dwCaptureStreamStart = 0;
    bool m_bPreviewFailed = false;
    BOOL m_bDVType2;
    int m_nLastVideoSource;

private:
    // Kind 14's recording mixer: a control set to 0 while the device is in
    // use (its value kept for the process) and given back on Destroy.
    HRESULT SetupRecordingMixer();
    // The capture graphs of stills and sequences: a Pellmark renderer
    // added under `name` (message 33004 when it cannot be); the DV split of
    // the device's type with the decoder preview, giving the pin the
    // capture takes; a plain device's capture pin to the renderer with the
    // preview beside it; a failed build logged and told.
    HRESULT AddCaptureRenderer(REFCLSID clsid, const char* name, IBaseFilter** renderer);
    HRESULT SplitDVForRenderer(IPin** capture);
    HRESULT RenderCaptureTo(IBaseFilter* renderer);
    HRESULT CaptureRenderFailed(HRESULT hr);
    // The running preview's device failed with `failure`: the preview
    // stops, and the user is told once that the device stopped working.
    // Gives `failure`.
    HRESULT PreviewDeviceFailed(HRESULT failure);
    // The frame-interval range of the device's stream capabilities.
    void ComputeFrameIntervalRange();
    void ReleaseVideoPointers();
    // Stops the graph, if it runs, before filters are taken out of it.
    void StopBeforeRemoving();
    // Removes everything downstream of the filter (nothing without one),
    // from a stopped graph.
    void RemoveDownstream(IBaseFilter* filter);
    void DumpGraph(DWORD level);
};

// Registry helpers of the capture settings.
bool WriteRegistryDword(HKEY root, const char* key, const char* valueName, DWORD value);
// True only when the value exists and is exactly 4 bytes long.
bool ReadRegistryDword(HKEY root, const char* key, const char* valueName, DWORD* value);
// Writes every filter's pins and connections to the debug output.
HRESULT DumpGraphPins(IFilterGraph* graph);
// Splits a DV splitter's video through the "DV-Patch Filter" into a
// "SmartTee"; the audio pin is null when the splitter has none.
HRESULT InsertDVPatchTee(IGraphBuilder* graph, IBaseFilter* splitter, IPin** capture, IPin** preview,
                         IPin** audio);

// Whether the MPEG capture encoder can be made; asked once per process.
bool IsLigosEncoderInstalled();
// The class of a video standard the capture templates are kept by: 0 for
// none, 2 for the NTSC standards (NTSC_M, NTSC_M_J, NTSC_433), 3 for every
// other (PAL and SECAM).
int VideoStandardClass(long standard);
