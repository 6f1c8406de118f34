// A leak of an object our code got from a library, one library a run (the
// argument names it), after the library set up what it keeps for the run
// inside a LibraryStateScope. The leak checker must report the object; the
// test fails when the suppressions of Platform/Win/Base/SanitizerDefaults.h
// leave it out. Run with "none", nothing is leaked and nothing may be
// reported: what the libraries keep stays out of the report.
#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>
#include <X11/Xutil.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>

#include "Platform/Win/Base/SanitizerDefaults.h"

KESTRELON_SANITIZER_DEFAULTS()

int main(int argc, char** argv)
{
    const char* which = argc > 1 ? argv[1] : "";
    {
        win::LibraryStateScope libraryState;
        if (FcInit() != FcTrue || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "fontconfig or SDL did not start\n");
            return 2;
        }
    }
    // A font match, as the program makes, released as it should be.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result))
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);

    void* leaked = nullptr;
    if (std::strcmp(which, "glib") == 0)
        leaked = g_strdup("ours");
    else if (std::strcmp(which, "fontconfig") == 0)
        leaked = FcPatternCreate();
    else if (std::strcmp(which, "sdl") == 0)
        leaked = SDL_strdup("ours");
    else if (std::strcmp(which, "x11") == 0)
        leaked = XCreateRegion();
    else if (std::strcmp(which, "none") != 0) {
        std::fprintf(stderr, "usage: %s none|glib|fontconfig|sdl|x11\n", argv[0]);
        return 2;
    }
    std::printf("%s %s\n", which, leaked ? "leaked" : "kept nothing");
    leaked = nullptr;
    return 0;
}
