// The clip players' calls: each finds its player and hands the call to it.

#include "Platform/Outside/PreviewEngine/Engine.h"
#include "Platform/Outside/PreviewEngine/Pixels.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"

using namespace preview_engine;

namespace {

// The one video object a player has.
constexpr DWORD kVideoObject = 1;

// Any success code, S_FALSE included, becomes PE_OK; the particular failure is not passed on.
INT Result(HRESULT hr) { return SUCCEEDED(hr) ? PE_OK : PE_FAILED; }

// The associated player of `handle`, or null.
ClipPlayer* Associated(DWORD handle)
{
    // Find also checks the object's type, so the handle of a surface or bitmap gives null just as
    // a stale one does.
    auto* player = Find<Player>(handle);
    return player != nullptr && player->clip.IsAssociated() ? &player->clip : nullptr;
}

} // namespace

INT fgCreateEx(INT kind, DWORD* player)
{
    if (player == nullptr || !IsPixelKind(kind))
        return PE_BAD_ARGUMENT;
    // Ownership of the new player moves to the object table, and the caller holds only the handle.
    return AddObject(std::make_unique<Player>(kind), player);
}

INT fgDisableAudio(DWORD player)
{
    auto* found = Find<Player>(player);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // The choice has to come before the graph is built, because association decides whether an
    // audio renderer goes in.
    if (found->clip.IsAssociated())
        return PE_FAILED;
    found->clip.DisableAudio();
    return PE_OK;
}

INT fgAssociateFilterGraph(DWORD player, IGraphBuilder* graph, IBaseFilter* filter)
{
    auto* found = Find<Player>(player);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // The handle is tested first, so a call with both a bad handle and a null graph reports
    // PE_BAD_HANDLE.
    if (graph == nullptr || filter == nullptr)
        return PE_BAD_ARGUMENT;
    return Result(found->clip.Associate(graph, filter));
}

INT fgAssociateFile(DWORD player, LPCSTR path)
{
    auto* found = Find<Player>(player);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    if (path == nullptr || *path == '\0')
        return PE_BAD_ARGUMENT;
    return Result(found->clip.AssociateFile(path));
}

INT fgGetFiltergraphManager(DWORD player, IGraphBuilder** graph)
{
    ClipPlayer* clip = Associated(player);
    if (clip == nullptr)
        return PE_BAD_HANDLE;
    // The reference added below belongs to the caller, who must release it.
    if (graph == nullptr)
        return PE_BAD_ARGUMENT;
    *graph = clip->Graph();
    (*graph)->AddRef();
    return PE_OK;
}

INT fgGetVideoObject(DWORD player, INT index, DWORD* video)
{
    if (Associated(player) == nullptr)
        return PE_BAD_HANDLE;
    // Index 0 is the only one, and its answer is the same constant for each player; fgGetVidInfo
    // accepts no other.
    if (index != 0 || video == nullptr)
        return PE_BAD_ARGUMENT;
    *video = kVideoObject;
    return PE_OK;
}

INT fgGetVidInfo(DWORD player, DWORD video, INT code, INT* value)
{
    ClipPlayer* clip = Associated(player);
    if (clip == nullptr)
        return PE_BAD_HANDLE;
    if (video != kVideoObject || value == nullptr)
        return PE_BAD_ARGUMENT;
    switch (code) {
    case PE_VIDINFO_WIDTH:
        *value = clip->VideoWidth();
        return PE_OK;
    case PE_VIDINFO_HEIGHT:
        *value = clip->VideoHeight();
        return PE_OK;
    // Both pixel kinds take 16 bits, 5-5-5 as well, so the clip is not asked.
    case PE_VIDINFO_BITS:
        *value = 16;
        return PE_OK;
    default:
        return PE_BAD_ARGUMENT;
    }
}

INT fgPlay(DWORD player, INT, INT startMs, INT stopMs)
{
    ClipPlayer* clip = Associated(player);
    if (clip == nullptr)
        return PE_BAD_HANDLE;
    // Only the signs are tested here, and the unnamed flags argument is ignored.
    if (startMs < 0 || stopMs < 0)
        return PE_BAD_ARGUMENT;
    return Result(clip->Play(startMs, stopMs));
}

INT fgPause(DWORD player)
{
    ClipPlayer* clip = Associated(player);
    return clip == nullptr ? PE_BAD_HANDLE : Result(clip->Pause());
}

INT fgResume(DWORD player)
{
    ClipPlayer* clip = Associated(player);
    return clip == nullptr ? PE_BAD_HANDLE : Result(clip->Resume());
}

INT fgStop(DWORD player)
{
    ClipPlayer* clip = Associated(player);
    return clip == nullptr ? PE_BAD_HANDLE : Result(clip->Stop());
}

INT fgSeek(DWORD player, INT ms)
{
    ClipPlayer* clip = Associated(player);
    if (clip == nullptr)
        return PE_BAD_HANDLE;
    if (ms < 0)
        return PE_BAD_ARGUMENT;
    return Result(clip->Seek(ms));
}

INT fgGetState(DWORD player, INT* state)
{
    ClipPlayer* clip = Associated(player);
    if (clip == nullptr)
        return PE_BAD_HANDLE;
    if (state == nullptr)
        return PE_BAD_ARGUMENT;
    *state = clip->State();
    return PE_OK;
}

INT fgGetSyncTimes(DWORD player, INT* frameMs, INT* soundMs)
{
    // Associated() would give only the clip, while the drawn times are kept in the Player around
    // it.
    auto* found = Find<Player>(player);
    if (found == nullptr || !found->clip.IsAssociated())
        return PE_BAD_HANDLE;
    if (frameMs == nullptr || soundMs == nullptr)
        return PE_BAD_ARGUMENT;
    // The starting value -1 means no timed frame has been drawn yet. The sound time gets no such
    // test: -1 there is a valid answer meaning that no sound was playing.
    if (found->drawnFrameMs < 0)
        return PE_FAILED;
    *frameMs = static_cast<INT>(found->drawnFrameMs);
    *soundMs = static_cast<INT>(found->drawnSoundMs);
    return PE_OK;
}

// Needs no associated graph, unlike most calls above, so a player whose association failed can
// still be deleted.
INT fgDelete(DWORD player) { return DeletePlayer(player); }
