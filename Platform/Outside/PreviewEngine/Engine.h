#pragma once
// The engine's objects, in one table of handles. UI thread only: nothing
// here is locked; a player's newest frame has a lock of its own.

#include <memory>
#include <unordered_map>
#include <vector>

#include "Platform/Outside/PreviewEngine/ClipPlayer.h"
#include "Platform/Win/Base/WinTypes.h"

struct SMORPH_ENTRY;

namespace preview_engine {

enum class ObjectType { Surface, Bitmap, Background, Player };

struct DestRect {
    INT x = 0;
    INT y = 0;
    INT width = 0;
    INT height = 0;
};

struct Object {
    explicit Object(ObjectType kind) : type(kind) {}
    virtual ~Object() = default;
    ObjectType type;
    DWORD handle = 0;
    DWORD destination = 0;
    INT order = 0;
    DestRect rect;
    // A player is drawn at (0, 0) at its frame's size until it is placed.
    bool placed = false;
    bool visible = true;
};

// An object with pixels of its own: rows of `stride` bytes, top row first;
// black, or (without `allocate`) none until the owner makes them.
struct PictureObject : Object {
    PictureObject(ObjectType type, INT w, INT h, INT pixelKind, bool allocate = true);
    INT width;
    INT height;
    INT kind;
    INT stride;
    std::vector<BYTE> pixels;
};

struct Surface : PictureObject {
    static constexpr ObjectType kType = ObjectType::Surface;
    // A window surface composes in its pixels before it draws into the
    // window; a surface in memory composes in the caller's bits, so its own
    // pixels are made only when it first composes in them (a render
    // layer's surface never does).
    Surface(INT w, INT h, INT pixelKind) : PictureObject(kType, w, h, pixelKind, false) { rect = {0, 0, w, h}; }
    WORD color = 0;
    BYTE* memory = nullptr;
    INT memoryStride = 0;
    HWND window = nullptr;
};

struct Bitmap : PictureObject {
    static constexpr ObjectType kType = ObjectType::Bitmap;
    Bitmap(INT w, INT h, INT pixelKind) : PictureObject(kType, w, h, pixelKind) {}
    bool locked = false;
};

struct Background : Object {
    static constexpr ObjectType kType = ObjectType::Background;
    Background() : Object(kType) {}
    DWORD bitmap = 0;
};

struct Player : Object {
    static constexpr ObjectType kType = ObjectType::Player;
    explicit Player(INT kind) : Object(kType), clip(kind) {}
    ClipPlayer clip;
    // The caller's line table while FX_SMORPH is applied.
    const SMORPH_ENTRY* morph = nullptr;
    // At the last draw of the player: the media time (ms) of the frame it
    // drew and of the sound its device was playing; -1 when unknown.
    LONGLONG drawnFrameMs = -1;
    LONGLONG drawnSoundMs = -1;
};

// The object of `handle`, or null for 0 and stale handles.
Object* FindObject(DWORD handle);
template <typename T> T* Find(DWORD handle)
{
    Object* object = FindObject(handle);
    return object != nullptr && object->type == T::kType ? static_cast<T*>(object) : nullptr;
}
INT AddObject(std::unique_ptr<Object> object, DWORD* handle);
INT DeletePlayer(DWORD handle);

} // namespace preview_engine
