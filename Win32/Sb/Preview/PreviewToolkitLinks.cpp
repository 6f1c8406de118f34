// The preview area's answers to what the toolkit's panels ask of it: which
// effects and audio tracks a scene carries (the mode column marks those
// modes), and the progress display redrawn after a transport panel painted.
// Installed once, when the first preview area is made.

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/PreviewAreaLink.h"
#include "Win32/Toolkit/SceneEffectQuery.h"

namespace {

class SceneEffects final : public CSceneEffectQuery {
public:
    bool HasMotionEffect(Scene* scene) override { return scene->GetMotionEffect() != nullptr; }
    bool HasSpectrumEffect(Scene* scene) override { return scene->GetSpectrumEffect() != nullptr; }
    bool HasTextEffect(Scene* scene) override { return scene->GetTextEffect() != nullptr; }
    bool HasColorEffect(Scene* scene) override { return scene->GetColorEffect() != nullptr; }
    INT GetAudioTrackCount(Scene* scene) override { return scene->GetAudio()->GetTrackCount(); }
};

class PreviewAreas final : public CPreviewAreaLink {
public:
    bool IsPreviewArea(CWnd* window) override { return dynamic_cast<CPreviewArea*>(window) != nullptr; }
    void Refresh(CWnd* window, INT what) override
    {
        if (auto* preview = dynamic_cast<CPreviewArea*>(window))
            preview->Refresh(what);
    }
};

} // namespace

void InstallPreviewToolkitLinks()
{
    static SceneEffects effects;
    static PreviewAreas areas;
    CSceneEffectQuery::Install(&effects);
    CPreviewAreaLink::Set(&areas);
}
