#pragma once
// LibraryDragData: what a library item gives up when it is dragged, typed
// by what its drag kind carries (DragKinds.h): a new storyboard scene (a
// clip, DragKind::kClip), a file's path (a media or audio file, a
// storyboard: the path kinds), or a number that nobody frees (an effect
// entry's number, a template's key). The holder owns a scene or a path
// until it is taken (TakeScene) or given to the drop (GiveToDrop, which the
// target takes with TakeDropped); what it still holds goes with it.
// UI thread only.

#include <memory>
#include <utility>
#include <variant>

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Sb/Document/Scene.h"

class LibraryDragData {
public:
    // Nothing to drag.
    LibraryDragData() = default;
    explicit LibraryDragData(std::unique_ptr<Scene> scene) : m_object(std::move(scene)) {}
    explicit LibraryDragData(const CString& path) : m_object(std::make_unique<CString>(path)) {}
    // An effect entry's number, or a template's key (the item keeps it).
    static LibraryDragData Number(LPARAM number)
    {
        LibraryDragData data;
        data.m_object = number;
        return data;
    }

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(m_object); }
    // The scene or the path, still the holder's; null when it holds none.
    Scene* GetScene() const
    {
        const auto* scene = std::get_if<std::unique_ptr<Scene>>(&m_object);
        return scene ? scene->get() : nullptr;
    }
    const CString* GetPath() const
    {
        const auto* path = std::get_if<std::unique_ptr<CString>>(&m_object);
        return path ? path->get() : nullptr;
    }
    // The number, 0 when the holder has another object or none.
    LPARAM GetNumber() const
    {
        const auto* number = std::get_if<LPARAM>(&m_object);
        return number ? *number : 0;
    }
    // The scene taken over (null when the holder has none).
    std::unique_ptr<Scene> TakeScene()
    {
        auto* scene = std::get_if<std::unique_ptr<Scene>>(&m_object);
        return scene ? std::move(*scene) : nullptr;
    }
    // The object given up to travel with a drop: the scene or the path for
    // the target to take, or the number; 0 for nothing.
    LPARAM GiveToDrop()
    {
        LPARAM given = 0;
        if (auto* scene = std::get_if<std::unique_ptr<Scene>>(&m_object))
            given = reinterpret_cast<LPARAM>(scene->release());
        else if (auto* path = std::get_if<std::unique_ptr<CString>>(&m_object))
            given = reinterpret_cast<LPARAM>(path->release());
        else if (const auto* number = std::get_if<LPARAM>(&m_object))
            given = *number;
        m_object = std::monostate{};
        return given;
    }

private:
    std::variant<std::monostate, std::unique_ptr<Scene>, std::unique_ptr<CString>, LPARAM> m_object;
};
