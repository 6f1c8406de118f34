/*
 * Walks a compound file depth first from its root and lists each element under its full path,
 * which HasElement then looks up by exact match. A file that cannot be opened gives an empty list,
 * just as a file without elements does.
 */
#pragma once
// The template stores' tests look into their compound files through this:
// every storage ("name/") and stream of a file, sorted, read as an outside
// reader would, without the store.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"

namespace testing_support {

inline std::vector<std::string> CompoundFileElements(const std::string& file)
{
    // Narrows each UTF-16 unit to one char, which keeps ASCII names intact but not others.
    auto narrow = [](const OLECHAR* text) {
        std::u16string wide(text);
        return std::string(wide.begin(), wide.end());
    };
    std::vector<std::string> names;
    // A std::function, because the lambda has to call itself by name. A storage "A" holding a
    // stream "B" yields "A/" and "A/B".
    std::function<void(IStorage*, const std::string&)> walk = [&](IStorage* storage, const std::string& prefix) {
        com::ComPtr<IEnumSTATSTG> elements;
        storage->EnumElements(0, nullptr, 0, elements.Receive());
        STATSTG stat{};
        ULONG fetched = 0;
        while (elements->Next(1, &stat, &fetched) == S_OK) {
            const std::string name = prefix + narrow(stat.pwcsName);
            if (stat.type == STGTY_STORAGE) {
                names.push_back(name + "/");
                com::ComPtr<IStorage> child;
                storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                     child.Receive());
                walk(child.Get(), name + "/");
            } else {
                names.push_back(name);
            }
            // The enumerator allocates each name and the caller frees it, here after OpenStorage
            // has used it for the last time.
            CoTaskMemFree(stat.pwcsName);
        }
    };
    const std::u16string path(file.begin(), file.end());
    com::ComPtr<IStorage> root;
    // Denying writers makes this fail while a store still has the file open for writing.
    if (SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Receive())))
        walk(root.Get(), "");
    std::sort(names.begin(), names.end());
    return names;
}

inline bool HasElement(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace testing_support
