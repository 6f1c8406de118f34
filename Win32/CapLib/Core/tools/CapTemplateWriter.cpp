// Writes the program's default capture template file: the factory
// templates, made through the capture template store. Usage:
// kestrelon_captemplate_writer <folder>/ (the folder gets
// "CapTemplate.tpl"; an old file there is replaced).

#include <cstdio>
#include <string>

#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/FactoryCapTemplates.h"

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
    std::remove((folder + "CapTemplate.tpl").c_str());
    int stored = 0;
    {
        CCapTemplate store(folder.c_str());
        stored = WriteFactoryCapTemplates(store);
    }
    if (stored != FactoryCapTemplateCount()) {
        std::fprintf(stderr, "only %d of %d factory capture templates were stored\n", stored, FactoryCapTemplateCount());
        return 1;
    }
    return 0;
}
