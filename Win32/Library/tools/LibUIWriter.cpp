// kestrelon_libui_writer: packs the library's interface pictures into the
// "LibUI" compound file beside the program.
//
//   kestrelon_libui_writer <art folder> <output file>
//
// The art folder holds the skin art generator's raw picture blocks and its
// "libui.list" ("<name> coded|raw" a line); each block becomes one stream of
// the file's root storage named after it, run-length coded or raw as the
// list says. The file is written whole and replaces any older one.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Com/Com.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Win32/Library/MibCodec.h"

namespace {

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

bool ReadArtBlock(const std::string& path, mib::Image& image)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    return !bytes.empty() && mib::ReadBlock(&file, image);
}

bool WriteStream(IStorage* store, const std::string& name, const mib::Image& image, bool coded)
{
    CMemFile block;
    mib::WriteBlock(&block, image, coded);
    const ULONGLONG length = block.GetLength();
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    block.SeekToBegin();
    block.Read(bytes.data(), static_cast<UINT>(length));
    com::ComPtr<IStream> stream;
    ULONG written = 0;
    return SUCCEEDED(store->CreateStream(Wide(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                         0, stream.Receive())) &&
           SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) &&
           written == bytes.size();
}

} // namespace

KESTRELON_SANITIZER_DEFAULTS()

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <art folder> <output file>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::ifstream list(folder + "/libui.list");
    if (!list) {
        std::fprintf(stderr, "%s: error: no libui.list in %s\n", argv[0], folder.c_str());
        return 1;
    }
    com::ComPtr<IStorage> store;
    if (FAILED(StgCreateDocfile(Wide(argv[2]).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                store.Receive()))) {
        std::fprintf(stderr, "%s: error: cannot create %s\n", argv[0], argv[2]);
        return 1;
    }
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string form;
        if (!(fields >> name >> form))
            continue;
        mib::Image image;
        if (!ReadArtBlock(folder + "/" + name, image) || !WriteStream(store.Get(), name, image, form == "coded")) {
            std::fprintf(stderr, "%s: error: cannot pack %s\n", argv[0], name.c_str());
            return 1;
        }
    }
    // The file is written when the last reference to the tree goes.
    store = nullptr;
    return 0;
}
