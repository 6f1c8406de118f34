#pragma once
// What the storyboard fuzz targets set up once: the registry of the run's
// own, the section and entry names from the resource modules beside the
// program (kept, as the application keeps them, for the whole run), a shell
// that asks nobody (no media file is found, no setting is set, every
// message is answered at once) and no media readers, so that no input can
// open a media file.

#include <cstdlib>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Mfc/AfxResources.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "fuzz/FuzzSupport.h"

namespace fuzz {

class QuietShell : public CShellServices {
public:
    INT FindMissingMedia(CString*, INT, INT) override { return 0; }
    INT GetProfileInt(LPCSTR, LPCSTR, INT missing) override { return missing; }
    CString GetProfileString(LPCSTR, LPCSTR, LPCSTR missing) override { return missing; }
    int MessageBox(LPCSTR, LPCSTR, UINT) override { return IDOK; }
    void Beep(UINT) override {}
};

class NoReaders : public CMediaReaderFactory {
public:
    CMediaSource* CreateDShowReader(LPCSTR) override { return nullptr; }
    CMediaSource* CreateAviFileReader(LPCSTR) override { return nullptr; }
    CMediaSource* CreateStillImageReader(LPCSTR) override { return nullptr; }
    CMediaSource* CreateRealMediaReader(LPCSTR) override { return nullptr; }
};

// `messages` answers the framework's message boxes.
inline void InitialiseQuietDocument(AfxMessageBoxHandler messages)
{
    setenv("KESTRELON_REGISTRY_DIR", ScratchFolder().c_str(), 1);
    struct Resources {
        CResourceSwitch application;
        CResourceModules modules;
    };
    static Resources* resources = new Resources();
    FUZZ_CHECK(resources->modules.IsLoaded(), "the resource modules load from the program's folder");
    AfxSetResourceHandle(GetModuleHandleA(nullptr));
    static QuietShell shell;
    CShellServices::Set(&shell);
    static NoReaders readers;
    CMediaFile::SetReaderFactory(&readers);
    AfxSetMessageBoxHandler(messages);
}

} // namespace fuzz
