// The capture devices at real time: KESTRELON_CAPTURE_SECONDS seconds
// (default 10) of the simulated card at 720 x 480 YUY2, 29.97 frames a
// second, and of the simulated DV camcorder at 720 x 480 (its pictures DV
// encoded as they are made), each into a null renderer. Counters: the
// frames the device made and dropped (its own counts) and the processor
// time of the whole process per frame made, which bounds the time the
// device takes to make one.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"

namespace {

enum class Device { Card, Camcorder };

// An unset variable gives 10, and so does text that is no number or a value below 1, since atoi
// then yields nothing positive: "3" gives 3, "abc" and "-3" give 10.
int Seconds()
{
    const char* value = std::getenv("KESTRELON_CAPTURE_SECONDS");
    const int seconds = value != nullptr ? std::atoi(value) : 10;
    return seconds > 0 ? seconds : 10;
}

// The video capture device of that name.
com::ComPtr<IBaseFilter> BindDevice(const std::u16string& wanted)
{
    com::ComPtr<ICreateDevEnum> devices;
    com::ComPtr<IEnumMoniker> monikers;
    // CreateClassEnumerator answers an empty category with S_FALSE, a success code that comes with
    // no enumerator, so the result is compared with S_OK and not tested with FAILED.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.ReceiveVoid())) ||
        devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0) != S_OK)
        return nullptr;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        // Takes over the reference that Next handed out, so every way out of the loop body
        // releases the moniker.
        com::ComPtr<IMoniker> held = com::ComPtr<IMoniker>::Adopt(moniker);
        com::ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid())))
            continue;
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        // The string is looked at only after Read has succeeded, and compared before VariantClear
        // frees it.
        const bool same = SUCCEEDED(bag->Read(u"FriendlyName", &name, nullptr)) && wanted == name.bstrVal;
        VariantClear(&name);
        com::ComPtr<IBaseFilter> filter;
        // A device of the right name that cannot be bound does not end the search; the loop goes
        // on to the next moniker.
        if (same && SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid())))
            return filter;
    }
    return nullptr;
}

void CaptureDevice(benchmark::State& state, Device which)
{
    // Set before BindDevice enumerates the devices, so that the simulated ones are found.
    setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
    long made = 0;
    long dropped = 0;
    double cpu = 0;
    for (auto _ : state) {
        com::ComPtr<IGraphBuilder> graph;
        com::ComPtr<ICaptureGraphBuilder> builder;
        com::ComPtr<IBaseFilter> renderer;
        com::ComPtr<IBaseFilter> device =
            BindDevice(which == Device::Card ? u"Kestrelon Simulated Capture Card" : u"Microsoft DV Camera and VCR");
        // The order of the tests matters: the builder must exist before it is asked for its graph,
        // and the graph before filters are added to it. The first failure stops the chain, so no
        // null pointer is used.
        if (!device ||
            FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICaptureGraphBuilder, builder.ReceiveVoid())) ||
            FAILED(builder->GetFiltergraph(graph.Receive())) ||
            FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    renderer.ReceiveVoid())) ||
            FAILED(graph->AddFilter(device.Get(), u"VidCap")) || FAILED(graph->AddFilter(renderer.Get(), u"Null"))) {
            state.SkipWithError("the simulated device or the null renderer is missing");
            return;
        }
        com::ComPtr<IAMStreamConfig> config;
        builder->FindInterface(&PIN_CATEGORY_CAPTURE, device.Get(), IID_IAMStreamConfig, config.ReceiveVoid());
        // Only the card is given a new format; the camcorder runs with the one it starts with.
        if (which == Device::Card && config) {
            AM_MEDIA_TYPE* type = nullptr;
            config->GetFormat(&type);
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
            info->bmiHeader.biWidth = 720;
            info->bmiHeader.biHeight = 480;
            // YUY2 takes 2 bytes a pixel, so a picture is 691,200 bytes; lSampleSize below has to
            // agree with it.
            info->bmiHeader.biSizeImage = 720 * 480 * 2;
            // In units of 100 ns: 10,000,000 / 333,667 is about 29.97 frames a second.
            info->AvgTimePerFrame = 333667;
            type->lSampleSize = info->bmiHeader.biSizeImage;
            const HRESULT set = config->SetFormat(type);
            // GetFormat allocated the type for the caller, so it is freed here, before the result
            // is tested, and both outcomes release it.
            DeleteMediaType(type);
            if (FAILED(set)) {
                state.SkipWithError("the card refused 720 x 480");
                return;
            }
        }
        com::ComPtr<IAMDroppedFrames> counter;
        builder->FindInterface(&PIN_CATEGORY_CAPTURE, device.Get(), IID_IAMDroppedFrames, counter.ReceiveVoid());
        com::ComPtr<IMediaControl> control;
        // RenderStream connects the capture pin to the renderer, so it comes after the format is
        // set and before Run.
        if (!counter || FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, device.Get(), nullptr, renderer.Get())) ||
            FAILED(control.QueryFrom(graph.Get(), IID_IMediaControl)) || FAILED(control->Run())) {
            state.SkipWithError("the device's graph would not run");
            return;
        }
        // clock counts the processor time of all the process's threads, so the device's work is
        // included while this thread sleeps. Reading it after Run leaves the building of the graph
        // out.
        const double cpuStart = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
        std::this_thread::sleep_for(std::chrono::seconds(Seconds()));
        cpu += static_cast<double>(std::clock()) / CLOCKS_PER_SEC - cpuStart;
        long kept = 0;
        long lost = 0;
        // Both counts are read before Stop, close to the end of the measured interval.
        counter->GetNumNotDropped(&kept);
        counter->GetNumDropped(&lost);
        control->Stop();
        // Dropped frames were made as well: 297 kept and 3 lost count as 300 made.
        made += kept + lost;
        dropped += lost;
    }
    state.counters["frames_made"] = static_cast<double>(made) / state.iterations();
    state.counters["frames_dropped"] = static_cast<double>(dropped) / state.iterations();
    // A ratio of the totals, not an average per iteration: 1.5 processor seconds over 300 frames
    // give 5 ms. A run that made no frames reports 0 instead of dividing by zero.
    state.counters["cpu_ms_per_frame"] = made ? cpu * 1000.0 / made : 0.0;
}

// One iteration is enough, because its length is fixed by the sleep; the reported time says
// little, and the counters carry the result.
BENCHMARK_CAPTURE(CaptureDevice, Card720x480Yuy2, Device::Card)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CaptureDevice, DvCamcorder720x480, Device::Camcorder)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
