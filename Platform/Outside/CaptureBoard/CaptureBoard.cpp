/*
 * Backs the capture board class with values held in memory. SimulatedBoard has no state of its
 * own: both its interfaces read and write the one SimulatedBoardState, so all board objects show
 * the same settings, and these outlast the objects until they are reset. The class is registered
 * in either case, and CreateBoard decides at each creation whether it may be made.
 */
#include "Platform/Outside/CaptureBoard/CaptureBoard.h"

#include <cstdlib>
#include <cstring>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/CreatorFactory.h"
#include "Platform/Com/Object.h"

namespace outside {
namespace {

// One board for the whole process, as the hardware would be.
class SimulatedBoard final
    : public com::Object<com::Implements<ICaptureBoardSwitch, IID_ICaptureBoardSwitch>,
                         com::Implements<ICaptureBoardFormat, IID_ICaptureBoardFormat>> {
public:
    HRESULT STDMETHODCALLTYPE GetSwitch(int* on) override
    {
        if (!on)
            return E_POINTER;
        *on = SimulatedCaptureBoard().on;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSwitch(int on) override
    {
        SimulatedCaptureBoard().on = on;
        // Counts calls and not changes: setting the same value twice adds two.
        ++SimulatedCaptureBoard().switchSets;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(CaptureBoardFormat* format, int* extra) override
    {
        // Both pointers are checked before either is written, so a failed call changes nothing.
        if (!format || !extra)
            return E_POINTER;
        *format = SimulatedCaptureBoard().format;
        *extra = SimulatedCaptureBoard().extra;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFormat(CaptureBoardFormat* format, int extra) override
    {
        if (!format)
            return E_POINTER;
        SimulatedCaptureBoard().format = *format;
        SimulatedCaptureBoard().extra = extra;
        ++SimulatedCaptureBoard().formatSets;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInput(int* input) override
    {
        if (!input)
            return E_POINTER;
        *input = SimulatedCaptureBoard().input;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInput(int input) override
    {
        SimulatedCaptureBoard().input = input;
        ++SimulatedCaptureBoard().inputSets;
        return S_OK;
    }
};

bool SimulatedDevicesChosen()
{
    const char* chosen = std::getenv("KESTRELON_CAPTURE_DEVICES");
    // An unset variable gives null and counts as not chosen; the match is exact, including case.
    return chosen && std::strcmp(chosen, "simulated") == 0;
}

HRESULT CreateBoard(REFIID riid, void** object)
{
    if (!SimulatedDevicesChosen())
        return REGDB_E_CLASSNOTREG;
    return com::CreateObject<SimulatedBoard>(riid, object);
}

} // namespace

SimulatedBoardState& SimulatedCaptureBoard()
{
    // Built at the first call, so it is ready however early that comes.
    static SimulatedBoardState state;
    return state;
}

// Assigns in place, so references handed out earlier stay valid and see the defaults.
void ResetSimulatedCaptureBoard() { SimulatedCaptureBoard() = SimulatedBoardState{}; }

void RegisterCaptureBoardClass()
{
    com::RegisterBuiltinClass(CLSID_CaptureBoard, &com::GetBuiltinClassObject<&CreateBoard>);
}

} // namespace outside
