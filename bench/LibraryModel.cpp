// The library model: Sort of 1,000 items in the name order (0), the number
// order (4) and the extension order (-3) (each pass exchanges one pair per
// position, so the passes are quadratic), and a category of 500 scene
// items read back from a library file whose thumbnail files are current:
// the time per item and the frames decoded for them (none: only the
// media's type, status and length are read). The scene items are hard
// links to one short 720 x 480 DV clip, read through the DirectShow
// reader of the build tree.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Sb/Media/DShowReader.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kSortItems = 1000;
constexpr int kSceneItems = 500;

class SortItem : public CLibraryItem {
public:
    SortItem(const CString& name, int number) : m_name(name), m_number(number) {}
    CString GetName() override { return m_name; }
    CString GetPath() override { return "/media/" + m_name; }
    int GetNumber() override { return m_number; }
    int GetKind() override { return 2; }

private:
    CString m_name;
    int m_number;
};

// The same shuffled 1,000 items every time.
void FillShuffled(CLibraryCategory& category)
{
    static const char* const kExtensions[] = {"avi", "wav", "bmp", "mpg", "dv", "jpg", "wmv"};
    std::mt19937 random(47);
    for (int i = 0; i < kSortItems; ++i) {
        const int number = static_cast<int>(random() % 100000);
        CString name;
        name.Format("clip%05d.%s", number, kExtensions[random() % 7]);
        category.InsertItem(new SortItem(name, number), i, false);
    }
}

void BM_Sort(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto category = std::make_unique<CLibraryCategory>();
        FillShuffled(*category);
        state.ResumeTiming();
        category->Sort(order);
        state.PauseTiming();
        category.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = kSortItems;
}
BENCHMARK(BM_Sort)->Arg(0)->Arg(4)->Arg(-3)->Unit(benchmark::kMillisecond);

// The DirectShow reader of the build tree, counting the frames it decodes.
int g_decoded = 0;

class CountingReader : public CDShowReader {
public:
    explicit CountingReader(LPCSTR path) : CDShowReader(path, 0, 0) {}
    void ReadVideo(INT index, INT held, MediaFrame* frame) override
    {
        if (index != held)
            ++g_decoded;
        CDShowReader::ReadVideo(index, held, frame);
    }
};

class CountingReaders : public CMediaReaderFactory {
public:
    CMediaSource* CreateDShowReader(LPCSTR path) override { return new CountingReader(path); }
};

// A library of kScenesItems scene items with their thumbnail files; the
// path of the library file, empty on a failure.
std::string WriteSceneLibrary(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/media");
    const std::string clip = folder + "/media/clip.avi";
    if (!media_fixtures::WriteDvBenchmarkClip(clip, 3))
        return std::string();
    CLibraryCategory category("Video");
    LibraryPicture thumbnail;
    for (int i = 0; i < kSceneItems; ++i) {
        const std::string link = folder + "/media/clip" + std::to_string(i) + ".avi";
        std::filesystem::create_hard_link(clip, link);
        auto* item = new CLibrarySceneItem(link.c_str(), thumbnail);
        thumbnail = LibraryPicture(item->GetThumbnail());
        if (!thumbnail)
            return std::string();
        category.InsertItem(item, -1, false);
    }
    const std::string library = folder + "/Scenes.kll";
    CFile file;
    if (!file.Open(library.c_str(), CFile::modeCreate | CFile::modeReadWrite) || !category.Save(&file))
        return std::string();
    return library;
}

void BM_LoadSceneItemsWithCurrentThumbnails(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    if (!bench_support::RegisterPlugins({"Grabwell", "Reverbix", "Switcher"})) {
        state.SkipWithError("no plug-in modules");
        return;
    }
    LibraryImageFactory::Handle use;
    CountingReaders readers;
    CMediaReaderFactory* previous = CMediaFile::SetReaderFactory(&readers);
    const std::string folder = bench_support::Scratch("_library");
    const std::string library = WriteSceneLibrary(folder);
    if (library.empty()) {
        CMediaFile::SetReaderFactory(previous);
        state.SkipWithError("the library could not be written");
        return;
    }
    // Writing built the first thumbnail from a decoded frame; the counter
    // shows that decoding is seen.
    state.counters["frames_decoded_writing"] = g_decoded;
    g_decoded = 0;
    int loaded = 0;
    double length = 0.0;
    for (auto _ : state) {
        CFile file;
        file.Open(library.c_str(), CFile::modeRead);
        CLibraryCategory category("Video");
        category.Load(&file);
        loaded = category.GetCount();
        if (auto* first = dynamic_cast<CLibrarySceneItem*>(category.GetAt(0)))
            length = first->GetLength();
    }
    state.counters["items"] = loaded;
    state.counters["media_seconds"] = length;
    state.counters["frames_decoded"] = g_decoded;
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSceneItems,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    CMediaFile::SetReaderFactory(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadSceneItemsWithCurrentThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
