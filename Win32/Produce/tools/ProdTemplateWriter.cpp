// Writes the program's default production template file: the factory
// templates, made through the template store with the compressors of this
// build. Usage: kestrelon_prodtemplate_writer <folder>/ (the folder gets
// "ProdTemplate.tpl"; an old file there is replaced).

#include <cstdio>
#include <string>

#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Platform/Win/Win32.h"
#include "Win32/Produce/Templates/FactoryTemplates.h"
#include "Win32/Produce/Templates/ProdTemplate.h"

KESTRELON_SANITIZER_DEFAULTS()

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>/\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    std::remove((folder + "ProdTemplate.tpl").c_str());
    int stored = 0;
    {
        CProdTemplate store(folder.c_str());
        for (DWORD handler : {mmioFOURCC('M', 'J', 'P', 'G'), mmioFOURCC('c', 'v', 'i', 'd'),
                              mmioFOURCC('d', 'v', 's', 'd')}) {
            ICINFO info{};
            info.dwSize = sizeof info;
            info.fccType = ICTYPE_VIDEO;
            info.fccHandler = handler;
            store.AddCodec(info);
        }
        stored = WriteFactoryTemplates(store);
    }
    if (stored != FactoryTemplateCount()) {
        std::fprintf(stderr, "only %d of %d factory templates were stored\n", stored, FactoryTemplateCount());
        return 1;
    }
    return 0;
}
