/*
 * Splices the scene detector into a player's graph and passes questions on to it. Insert has to
 * succeed first, because it creates the filter from which GetDetectorControl later obtains the
 * control interface. The other calls go through GetDetectorControl and return its error when there
 * is no detector.
 */
#include "Win32/Sb/Media/SceneDetectHelper.h"

#include "Filters/Common/PluginClasses.h"
#include "Win32/Utils/DShowUtils.h"

using com::ComPtr;
using namespace DShowUtils;

SceneDetectHelper::SceneDetectHelper() = default;

SceneDetectHelper::~SceneDetectHelper()
{
    // Detaching needs the control interface, so it comes before the references are dropped.
    if (m_pDetectorControl)
        m_pDetectorControl->DetachGraph();
    m_pDetectorControl.Reset();
    m_pDetector.Reset();
}

HRESULT SceneDetectHelper::Insert(IGraphBuilder* graph, IPin* videoPin, IPin** output)
{
    if (!graph || !videoPin)
        return E_POINTER;
    HRESULT hr = AddFilterByClsid(graph, CLSID_SceneDetector, "Scene Detector", m_pDetector.Receive());
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to add the scene detector", hr);
        return hr;
    }
    // Only there for the intelligent connect below to use.
    ComPtr<IBaseFilter> converter;
    AddFilterByClsid(graph, CLSID_Colour, "ColourSpace Convertor", converter.Receive());
    hr = ConnectPinToFilter(graph, videoPin, m_pDetector.Get(), FALSE);
    // The detector leaves the graph again and the member is emptied, so that later calls fail with
    // E_POINTER instead of talking to an unconnected filter.
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to connect to the scene detector", hr);
        graph->RemoveFilter(m_pDetector.Get());
        m_pDetector.Reset();
        return hr;
    }
    return GetUnconnectedPin(m_pDetector.Get(), PINDIR_OUTPUT, output);
}

HRESULT SceneDetectHelper::GetDetectorControl()
{
    if (m_pDetectorControl)
        return S_OK;
    if (!m_pDetector)
        return E_POINTER;
    if (FAILED(m_pDetectorControl.QueryFrom(m_pDetector.Get(), IID_IKLSceneDetector)))
        return E_FAIL;
    return m_pDetectorControl->AttachGraph();
}

HRESULT SceneDetectHelper::SetParameters(double sensitivity, double window)
{
    HRESULT hr = GetDetectorControl();
    return FAILED(hr) ? hr : m_pDetectorControl->SetParameters(sensitivity, window, m_bConvertColour);
}

HRESULT SceneDetectHelper::Start()
{
    HRESULT hr = GetDetectorControl();
    return FAILED(hr) ? hr : m_pDetectorControl->StartAnalysis();
}

HRESULT SceneDetectHelper::Stop()
{
    HRESULT hr = GetDetectorControl();
    return FAILED(hr) ? hr : m_pDetectorControl->StopAnalysis();
}

HRESULT SceneDetectHelper::GetScene(int index, double* seconds)
{
    CheckPointer(seconds, E_POINTER);
    HRESULT hr = GetDetectorControl();
    if (FAILED(hr))
        return hr;
    // Success codes other than S_OK, such as S_FALSE, also become E_FAIL, so a caller can rely on
    // FAILED alone.
    return m_pDetectorControl->GetScene(index, seconds) == S_OK ? S_OK : E_FAIL;
}

double SceneDetectHelper::GetPosition()
{
    double seconds = 0;
    // The position travels through GetScene under a special negative index; a result of 0 can mean
    // the start of the clip or a failure.
    if (FAILED(GetDetectorControl()) || FAILED(m_pDetectorControl->GetScene(kPositionIndex, &seconds)))
        return 0;
    return seconds;
}
