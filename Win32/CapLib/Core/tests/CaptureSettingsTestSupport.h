#pragma once
// The capture settings' test fixture: the template pages' fixture (the
// program's modules and skin on the headless desktop, a capture manager on
// the simulated devices with a template store) and a capture mode dialog
// of the test's own behind the seam the settings use: it selects devices
// on the live manager, keeps the video and audio states, records the
// transport panels and preview sizes asked for and holds the recording
// mixer it is handed.

#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/Outside/RecordingMixer/RecordingMixer.h"
#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/CapLib/Core/tests/TemplatePagesSupport.h"

namespace settings_test {

using namespace pages_test;

class TestCaptureDialog : public CCaptureDialogLink {
public:
    TestCaptureDialog(QORCapture* capture, CCapTemplate* store) : m_pCapture(capture), m_pStore(store) {}
    ~TestCaptureDialog() override { SetRecordingMixer(nullptr); }

    CWnd* GetDialogWindow() override { return nullptr; }
    QORCapture* GetCapture() override { return m_pCapture; }
    CCapTemplate* GetCapTemplate() override { return m_pStore; }
    QORSavedCapDevices* GetVideoDeviceList() override { return m_pCapture->GetVideoDevices(); }
    QORSavedCapDevices* GetAudioDeviceList() override { return m_pCapture->GetAudioDevices(); }
    HRESULT SelectVideoDeviceAt(int index) override
    {
        if (refuseVideoSelection)
            return E_FAIL;
        if (GetVideoState() == 0)
            m_pCapture->SetVideoState(1);
        videoSelections.push_back(index);
        return m_pCapture->SelectVideoDevice(index);
    }
    HRESULT SelectAudioDeviceAt(int index) override
    {
        if (GetAudioState() == 0)
            m_pCapture->SetAudioState(1);
        audioSelections.push_back(index);
        return m_pCapture->SelectAudioDevice(index);
    }
    void OnVideoCheck(bool on) override
    {
        m_pCapture->SetVideoState(on ? 1 : 0);
        m_pCapture->SelectDevice();
    }
    void OnAudioCheck(bool on) override
    {
        m_pCapture->SetAudioState(on ? 1 : 0);
        m_pCapture->SelectDevice();
    }
    int GetVideoState() override
    {
        int state = -1;
        m_pCapture->GetVideoState(&state);
        return state;
    }
    int GetAudioState() override
    {
        int state = -1;
        m_pCapture->GetAudioState(&state);
        return state;
    }
    void SetTransportPanel(int kind) override
    {
        transportPanel = kind;
        panelsAskedFor.push_back(kind);
    }
    int GetTransportPanelState() override { return transportPanel; }
    void SetRecordingMixer(IRecordingMixer* mixer) override
    {
        if (mixer)
            mixer->AddRef();
        if (recordingMixer)
            recordingMixer->Release();
        recordingMixer = mixer;
    }
    void FillPreviewSizeCombo(CComboBox* combo, int* current) override
    {
        for (const char* size : {"160x120", "240x180", "320x240", "480x360"})
            combo->AddString(size);
        *current = previewSize;
    }
    void SetPreviewSize(int index) override
    {
        previewSize = index;
        sizesApplied.push_back(index);
    }

    // A selection refused before it reaches the manager.
    bool refuseVideoSelection = false;
    int transportPanel = kNoTransport;
    std::vector<int> panelsAskedFor;
    std::vector<int> videoSelections;
    std::vector<int> audioSelections;
    IRecordingMixer* recordingMixer = nullptr;
    int previewSize = 2;
    std::vector<int> sizesApplied;

private:
    QORCapture* m_pCapture;
    CCapTemplate* m_pStore;
};

constexpr long kNtscM = 0x1;
constexpr long kPalB = 0x10;
constexpr long kPalG = 0x40;

// A card's inputs, standards and tuner as its controller reports them; it
// keeps what it is told.
class CardCtrl : public QORVideoSourceCtrl {
public:
    std::vector<LONG> inputs{2, 3, 1, 50};
    LONG current = 2;
    LONG standards = kNtscM | kPalG | kPalB;
    LONG standard = kNtscM;
    bool tuner = true;
    bool rangeGiven = true;
    LONG channel = 4;
    std::vector<LONG> channelsSet;
    struct Routing {
        LONG type;
        int kind;
        LONG index;
    };
    std::vector<Routing> routings;

    HRESULT GetAvailableStandards(LONG* mask) override
    {
        *mask = standards;
        return S_OK;
    }
    HRESULT GetStandard(LONG* value) override
    {
        *value = standard;
        return S_OK;
    }
    HRESULT SetStandard(LONG value) override
    {
        standard = value;
        return S_OK;
    }
    bool HasInputSelect() override { return !inputs.empty(); }
    HRESULT GetInputCount(LONG* count) override
    {
        *count = static_cast<LONG>(inputs.size());
        return S_OK;
    }
    HRESULT GetInputType(LONG index, LONG* type) override
    {
        *type = inputs.at(static_cast<size_t>(index));
        return S_OK;
    }
    HRESULT GetCurrentInputType(LONG* type) override
    {
        *type = current;
        return S_OK;
    }
    HRESULT SelectInputRelated(LONG type, int kind, LONG index) override
    {
        routings.push_back({type, kind, index});
        current = type;
        return S_OK;
    }
    bool HasTuner() override { return tuner; }
    HRESULT GetTunerInputType(LONG* type) override
    {
        *type = 1;
        return S_OK;
    }
    HRESULT GetChannelRange(LONG* minimum, LONG* maximum) override
    {
        if (!rangeGiven)
            return E_NOTIMPL;
        *minimum = 2;
        *maximum = 69;
        return S_OK;
    }
    HRESULT GetChannel(LONG* value) override
    {
        *value = channel;
        return S_OK;
    }
    HRESULT SetChannel(LONG value) override
    {
        channel = value;
        channelsSet.push_back(value);
        return S_OK;
    }
};

class CaptureSettingsTest : public TemplatePagesTest {
protected:
    void TearDown() override
    {
        m_dialog.reset();
        TemplatePagesTest::TearDown();
    }
    // The fixture's devices with the test's capture mode dialog over them.
    void OpenDialog(const char* options = "", long standard = -1, const char* names = "dv=")
    {
        Open(options, standard, kEverySize, names);
        m_dialog = std::make_unique<TestCaptureDialog>(m_capture.get(), m_store.get());
    }
    // The simulated card with a controller of the test's own in place of
    // its own, and the DV camcorder.
    CardCtrl* OpenCard(const char* options = "")
    {
        OpenDialog(options, 0, "");
        auto* card = new CardCtrl;
        delete m_capture->m_pSourceCtrl;
        m_capture->m_pSourceCtrl = card;
        return card;
    }
    // Runs `body` (a modal loop) with one step per tick; the last step is
    // the test's own.
    template <class Body> auto Run(std::vector<Step> steps, Body body)
    {
        std::vector<std::function<void()>> wrapped;
        for (auto& step : steps)
            wrapped.push_back([step] { step(::GetActiveWindow()); });
        return RunWith(std::move(wrapped), body);
    }

    std::unique_ptr<TestCaptureDialog> m_dialog;
};

// The texts of the static controls of a window, in z-order.
inline std::vector<std::string> StaticTexts(HWND window)
{
    std::vector<std::string> texts;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char windowClass[32] = {};
        ::GetClassNameA(child, windowClass, sizeof windowClass);
        if (std::string(windowClass) == "Static" || std::string(windowClass) == "STATIC") {
            char text[300] = {};
            ::GetWindowTextA(child, text, sizeof text);
            if (text[0] && ::IsWindowVisible(child))
                texts.emplace_back(text);
        }
    }
    return texts;
}

inline RECT ClientRectOfItem(HWND dialog, int id)
{
    RECT rect{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

} // namespace settings_test
