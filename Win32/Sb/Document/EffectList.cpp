/*
 * Keeps the effects of one scene and runs them in list order to draw a frame, each one receiving
 * the image the previous one left. Loading works out from counts and marker entries which effects
 * a section holds. Motion effects hold plain pointers to overlay scenes, while m_ownedOverlays
 * keeps alive the scenes that loading or copying created. For that reason, operations that remove,
 * replace or redirect a motion effect finish by dropping kept scenes no longer referred to.
 */
#include "Win32/Sb/Document/EffectList.h"

#include <algorithm>
#include <string>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/EffectNames.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Utils/Profile.h"

namespace {

// The positions the list loader looks for spectrum effects at.
constexpr int kSpectrumSearch = 99;

using namespace effect_names;

bool LoadListNames(EffectNames& names)
{
    return names.Load({kOlderTextSection, kSpectrumPresent, kTextPresent, kMotionPresent, kEffectCount,
                       kOverlayIsMotion, kOverlayPrefix, kOverlayCount, kOverlayEffectCount, kSpectrumStyle,
                       kMotionSection, kColorMarker, kTextSection, kSpectrumSection});
}

template <typename Kind>
Kind* AsKind(Effect* effect)
{
    return dynamic_cast<Kind*>(effect);
}

} // namespace

EffectList::EffectList() = default;

EffectList::~EffectList()
{
    RemoveAll();
}

// Ownership passes with the call, even when appending fails and the effect is deleted here, so a
// caller must not touch the pointer afterwards.
void EffectList::AddEffect(Effect* effect)
{
    if (effect != nullptr && m_entries.AddTail(new EffectEntry{effect}) == nullptr)
        delete effect;
}

Effect* EffectList::GetAt(INT position) const
{
    EffectEntry* const* entry = m_entries.PeekAt(position);
    return entry != nullptr ? (*entry)->m_pEffect : nullptr;
}

void EffectList::RemoveAll()
{
    while (!m_entries.IsEmpty()) {
        EffectEntry* entry = *m_entries.GetAt(0);
        m_entries.RemoveAt(0);
        delete entry->m_pEffect;
        delete entry;
    }
    // The effects go first, so none is left pointing at a deleted overlay scene.
    m_ownedOverlays.clear();
}

Effect* EffectList::FindEffect(INT kind) const
{
    for (INT i = 0; i < GetCount(); ++i) {
        Effect* effect = GetAt(i);
        if (effect->GetKind() == kind)
            return effect;
    }
    return nullptr;
}

INT EffectList::RemoveEffect(INT kind)
{
    for (INT i = 0; i < GetCount(); ++i) {
        EffectEntry* entry = *m_entries.GetAt(i);
        if (entry->m_pEffect->GetKind() != kind)
            continue;
        m_entries.RemoveAt(i);
        delete entry->m_pEffect;
        delete entry;
        // The removed effect may have been the last to refer to a kept scene. Its entry must be
        // off the list by now, since the scan looks at the remaining ones.
        DropUnreferencedOverlays();
        return 1;
    }
    return 0;
}

INT EffectList::GetEffectRange(INT kind, CMediaTime& start, CMediaTime& end) const
{
    const Effect* effect = FindEffect(kind);
    if (effect == nullptr)
        return 0;
    start = effect->GetKeyTime0();
    end = effect->GetKeyTime3();
    return 1;
}

TextEffect* EffectList::FindTextEffect() const
{
    return AsKind<TextEffect>(FindEffect(Effect::kText));
}

SpectrumEffect* EffectList::FindSpectrumEffect() const
{
    return AsKind<SpectrumEffect>(FindEffect(Effect::kSpectrum));
}

ColorEffect* EffectList::FindColorEffect() const
{
    return AsKind<ColorEffect>(FindEffect(Effect::kColor));
}

MotionEffect* EffectList::FindMotionEffect() const
{
    return AsKind<MotionEffect>(FindEffect(Effect::kMotion));
}

template <typename Kind>
void EffectList::SetEffect(const Kind& effect)
{
    if (Kind* own = AsKind<Kind>(FindEffect(effect.GetKind()))) {
        if (own == &effect)
            return;
        own->DetachRenderer();
        *own = effect;
        // The assigned value may refer to another overlay scene than before, which can leave the
        // earlier one without a user.
        DropUnreferencedOverlays();
        return;
    }
    AddEffect(new Kind(effect));
}

void EffectList::SetTextEffect(const TextEffect& effect)
{
    SetEffect(effect);
}

void EffectList::SetSpectrumEffect(const SpectrumEffect& effect)
{
    SetEffect(effect);
}

void EffectList::SetColorEffect(const ColorEffect& effect)
{
    SetEffect(effect);
}

void EffectList::SetMotionEffect(const MotionEffect& effect)
{
    SetEffect(effect);
}

CIplImage* EffectList::RenderFrame(CIplImage* image, CWaveBuffer* audio, const CMediaTime& time,
                                   const CMediaTime& frameTime)
{
    const double units = frameTime.GetTotalMicroseconds();
    // A frame of 40000 microseconds gives 1000000 / 40000 = 25 frames per second.
    const double rate = units > 0.0 ? 1000000.0 / units : 1.0;
    CMediaTime at = time;
    CIplImage* const given = image;
    for (INT i = 0; i < GetCount(); ++i) {
        Effect* effect = (*m_entries.GetAt(i))->m_pEffect;
        // Both ends count: with key 0 at 2 s and key 3 at 5 s, frames at exactly 2 s and 5 s are
        // drawn. If key 0 lies after key 3, no time matches and the effect is never drawn.
        if (effect->GetKeyTime0() <= at && at <= effect->GetKeyTime3()) {
            if (!effect->HasRenderer())
                effect->AttachRenderer(image, rate, 1);
            CIplImage* rendered = effect->HasRenderer() ? effect->Render(image, audio, &at) : nullptr;
            // Null or the same pointer means there is no new image to take over. If the given
            // image is G and two effects return A and then B, A is deleted, G is left alone and B
            // is returned.
            if (rendered != nullptr && rendered != image) {
                // An image an earlier effect of this pass made is replaced:
                // the caller only ever sees the given image and the last.
                if (image != given)
                    delete image;
                image = rendered;
            }
        }
        // Detaching waits until the time is past key 3. A time before key 0 leaves an attached
        // renderer in place, as when playback jumps back.
        if (at > effect->GetKeyTime3())
            effect->DetachRenderer();
    }
    return image;
}

void EffectList::Save(LPCSTR documentPath, CProfile* profile, LPCSTR sceneSection, INT)
{
    EffectNames names;
    if (profile == nullptr || !names.Load({kEffectCount}))
        return;
    profile->SetString(sceneSection, kListComment, kListCommentValue);
    profile->SetInt(sceneSection, names[kEffectCount], GetCount());
    for (INT i = 0; i < GetCount(); ++i)
        GetAt(i)->Save(documentPath, profile, sceneSection, i);
}

void EffectList::LoadMotionSection(LPCSTR documentPath, CProfile* profile, LPCSTR section)
{
    auto motion = std::make_unique<MotionEffect>(profile, section);
    // The section gives the overlay its material.
    auto overlay = std::make_unique<Scene>(static_cast<Material*>(nullptr));
    if (!overlay->Load(documentPath, profile, section))
        return;
    motion->SetOverlayPath(overlay->GetMediaPath());
    motion->SetOverlayScene(overlay.get());
    // Moving the pointer into the vector does not move the scene, so the address given to the
    // motion effect stays valid.
    m_ownedOverlays.push_back(std::move(overlay));
    AddEffect(motion.release());
}

void EffectList::Load(LPCSTR documentPath, CProfile* profile, LPCSTR sceneSection, INT olderText)
{
    EffectNames names;
    if (profile == nullptr || !LoadListNames(names))
        return;
    const std::string scene = sceneSection != nullptr ? sceneSection : "";
    INT further = profile->GetInt(sceneSection, names[kOverlayEffectCount]);
    // This is what remains to be found: with 3 stored and both a text and a motion entry present,
    // 1 is left for colour or spectrum. The other count is lowered only by the spectrum search.
    INT count = profile->GetInt(sceneSection, names[kEffectCount]);

    if (olderText) {
        auto text = std::make_unique<TextEffect>();
        text->Load(profile, sceneSection, 0);
        AddEffect(text.release());
    }

    const std::string overlayPrefix = scene + names[kOverlayPrefix];
    const INT overlays = profile->GetInt(sceneSection, names[kOverlayCount]);
    // An overlay count of 3 tries the endings _0, _1 and _2; a missing section is skipped without
    // ending the loop. One section can yield a motion effect, a text effect or both.
    for (INT i = 0; i < overlays; ++i) {
        const std::string section = overlayPrefix + "_" + std::to_string(i);
        if (!profile->HasSection(section.c_str()))
            continue;
        if (profile->GetBool(section.c_str(), names[kOverlayIsMotion]))
            LoadMotionSection(documentPath, profile, section.c_str());
        if (profile->HasEntry(section.c_str(), names[kOlderTextSection])) {
            auto text = std::make_unique<TextEffect>();
            text->Load(profile, section.c_str(), 8);
            AddEffect(text.release());
        }
    }

    if (count > 0) {
        if (profile->HasEntry(sceneSection, names[kTextPresent])) {
            --count;
            auto text = std::make_unique<TextEffect>();
            text->Load(profile, (scene + names[kTextSection] + "0").c_str(), 0);
            AddEffect(text.release());
        }
        if (profile->HasEntry(sceneSection, names[kMotionPresent])) {
            --count;
            LoadMotionSection(documentPath, profile, (scene + names[kMotionSection] + "0").c_str());
        }
    }

    // The colour effect is read from the scene section itself. Its decrement runs even at count 0,
    // giving -1, and the search below then depends on the other count alone.
    if (profile->GetInt(sceneSection, names[kColorMarker]) == 2) {
        auto color = std::make_unique<ColorEffect>();
        color->Load(profile, sceneSection, 0);
        AddEffect(color.release());
        --count;
    }

    if (count > 0 || further > 0) {
        const std::string spectrumSection = profile->HasEntry(sceneSection, names[kSpectrumPresent])
            ? scene + names[kSpectrumSection] + "0"
            : scene;
        // Positions may have gaps, so the search can run up to 98. Both counts fall with each
        // find, so the larger one decides: count 1 and further 2 ask for two spectrum effects.
        for (int i = 0; i < kSpectrumSearch && (count > 0 || further > 0); ++i) {
            if (!profile->HasEntry(spectrumSection.c_str(), names.With(kSpectrumStyle, "_" + std::to_string(i)).c_str()))
                continue;
            auto spectrum = std::make_unique<SpectrumEffect>();
            spectrum->Load(profile, spectrumSection.c_str(), 0);
            AddEffect(spectrum.release());
            --count;
            --further;
        }
    }
}

INT EffectList::CopyFrom(const EffectList& other)
{
    // Later effects overwrite earlier ones of their kind, whereas FindEffect returns the first.
    // From text A, text B and colour C, an empty list gets copies of C and B and returns 2.
    const Effect* last[Effect::kKindCount] = {};
    for (INT i = 0; i < other.GetCount(); ++i) {
        const Effect* effect = other.GetAt(i);
        if (effect->GetKind() >= 0 && effect->GetKind() < Effect::kKindCount)
            last[effect->GetKind()] = effect;
    }
    for (INT kind : {Effect::kColor, Effect::kSpectrum, Effect::kMotion, Effect::kText}) {
        if (last[kind] == nullptr)
            continue;
        Effect* copy = last[kind]->Clone();
        if (auto* motion = AsKind<MotionEffect>(copy)) {
            const Scene* overlay = motion->GetOverlayScene();
            const bool keptByOther = std::any_of(other.m_ownedOverlays.begin(), other.m_ownedOverlays.end(),
                                                 [overlay](const auto& owned) { return owned.get() == overlay; });
            // A scene the other list keeps can be deleted by that list, so the clone gets its own
            // copy of it. With a scene owned elsewhere the clone's pointer is left as it is.
            if (keptByOther && overlay != nullptr) {
                m_ownedOverlays.push_back(std::make_unique<Scene>(*overlay));
                motion->SetOverlayScene(m_ownedOverlays.back().get());
            }
        }
        AddEffect(copy);
    }
    return GetCount();
}

void EffectList::SetOverlayScene(Scene* overlay)
{
    for (INT i = 0; i < GetCount(); ++i) {
        if (auto* motion = AsKind<MotionEffect>(GetAt(i)))
            motion->SetOverlayScene(overlay);
    }
    DropUnreferencedOverlays();
}

std::unique_ptr<Scene> EffectList::TakeOverlayScene()
{
    const MotionEffect* motion = FindMotionEffect();
    if (motion == nullptr)
        return nullptr;
    for (auto it = m_ownedOverlays.begin(); it != m_ownedOverlays.end(); ++it) {
        if (it->get() == motion->GetOverlayScene()) {
            // Moving the pointer out first means that erasing the slot does not delete the scene.
            // It is then no longer among the kept scenes, so later drops cannot delete it either.
            std::unique_ptr<Scene> taken = std::move(*it);
            m_ownedOverlays.erase(it);
            return taken;
        }
    }
    return nullptr;
}

void EffectList::DropUnreferencedOverlays()
{
    // Returning true deletes the scene, so this must run after the entries and their overlay
    // pointers have changed, not before.
    std::erase_if(m_ownedOverlays, [this](const std::unique_ptr<Scene>& owned) {
        for (INT i = 0; i < GetCount(); ++i) {
            const auto* motion = AsKind<MotionEffect>(GetAt(i));
            if (motion != nullptr && motion->GetOverlayScene() == owned.get())
                return false;
        }
        return true;
    });
}
