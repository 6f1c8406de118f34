#pragma once
// What the mode column reads of a scene to mark the modes whose effects it
// already carries. The scene belongs to the storyboard document, which lies
// above the toolkit, so the toolkit keeps `Scene` declared only and asks
// through this query; the preview area installs one over the document,
// which answers every question. Until then no scene carries an effect or an
// audio track.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Toolkit/ToolkitSeam.h"

class Scene;

class NoSceneEffects;

class CSceneEffectQuery : public ToolkitSeam<CSceneEffectQuery, NoSceneEffects> {
public:
    virtual ~CSceneEffectQuery() = default;

    // Whether the scene carries an effect of that kind; never called with
    // a null scene.
    virtual bool HasMotionEffect(Scene* scene) = 0;
    virtual bool HasSpectrumEffect(Scene* scene) = 0;
    virtual bool HasTextEffect(Scene* scene) = 0;
    virtual bool HasColorEffect(Scene* scene) = 0;
    // The number of audio tracks the scene has.
    virtual INT GetAudioTrackCount(Scene* scene) = 0;
};

// The answers before a preview area installs its query.
class NoSceneEffects final : public CSceneEffectQuery {
public:
    bool HasMotionEffect(Scene*) override { return false; }
    bool HasSpectrumEffect(Scene*) override { return false; }
    bool HasTextEffect(Scene*) override { return false; }
    bool HasColorEffect(Scene*) override { return false; }
    INT GetAudioTrackCount(Scene*) override { return 0; }
};
