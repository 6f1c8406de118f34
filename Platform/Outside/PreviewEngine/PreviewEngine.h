#pragma once
// The preview engine: drawing surfaces with objects stacked on them,
// bitmaps and the backgrounds that show them, and clip players that play a
// filter graph into an object. The storyboard preview composes its layers
// with it.
//
// Every call returns 0 on success and a nonzero code otherwise; every call
// checks its handle (0 and stale handles are refused, never followed) and
// its arguments. Handles are 32-bit values of one kind, since surfaces,
// backgrounds and players are all objects the obj* calls take; a handle is
// never reused after its object is deleted. Calls come from the UI thread
// only; a player's graph decodes on its own streaming threads, and the
// newest frame passes to the drawing thread under a lock.
//
// Pixels: kind 1 is 16-bit 5-5-5 (red in bits 10-14), kind 2 is 16-bit
// 5-6-5 (red in bits 11-15); rows are DWORD-aligned, so a pitch equals the
// stride of a DIB of the same size and kind. Every buffer of the engine
// (surface destinations in memory, locked bitmaps) holds its top row first.
//
// Composition: srfDraw fills the surface with its colour, then draws its
// visible objects in ascending draw order (a higher order lands on top),
// clipped to the surface. A background draws its bitmap at (0, 0); a player
// draws its newest frame 1:1 at its destination rectangle, or resampled by
// the line table of FX_SMORPH.

#include "Platform/DShow/Api/DShowApi.h"
#include "Platform/Win/Base/WinTypes.h"

// Nonzero results.
enum PreviewEngineError : INT {
    PE_OK = 0,
    PE_BAD_HANDLE = 1,
    PE_BAD_ARGUMENT = 2,
    PE_NO_MEMORY = 3,
    PE_WRONG_OBJECT = 4,
    PE_FAILED = 5,
};

enum PreviewPixelKind : INT { PE_KIND_555 = 1, PE_KIND_565 = 2 };

// Player states, as fgGetState reports them.
enum PreviewPlayerState : INT { PE_STOPPED = 1, PE_PAUSED = 2, PE_RUNNING = 3 };

// fgGetVidInfo codes.
enum PreviewVideoInfo : INT { PE_VIDINFO_WIDTH = 2, PE_VIDINFO_HEIGHT = 3, PE_VIDINFO_BITS = 4 };

// The effects objApplyEffect knows. FX_MAP_RGB16BIT takes no parameters
// and changes nothing: every surface already maps its own pixel kind.
extern const GUID FX_MAP_RGB16BIT;
extern const GUID FX_SMORPH;

// One entry per destination line of the player's destination rectangle:
// destination row i samples source row srcLine >> 16, and destination
// column j samples source column (j * hStep) >> 16. Rows and columns that
// fall outside the source are clamped to its edge.
struct SMORPH_ENTRY {
    INT reserved0;
    INT srcLine;
    INT hStep;
    INT reserved1;
};
static_assert(sizeof(SMORPH_ENTRY) == 16, "a line table entry is 16 bytes");

// FX_SMORPH's parameters. The table stays the caller's, and must live until
// objRemoveEffect; its length is the height of the next objSetDestRect.
struct SMORPH_PARAMS {
    INT reserved;
    SMORPH_ENTRY* table;
};

// Surfaces.
INT srfCreate(INT width, INT height, INT kind, DWORD* surface);
// Binds the surface to a window: srfDraw then composes and draws at once
// into the window at the surface's destination rectangle.
INT srfSetDestWindow(DWORD surface, HWND window);
// srfDraw writes every pixel of `bits` (the surface's size and kind, rows of
// `stride` bytes, top row first).
INT srfSetDestMemory(DWORD surface, void* bits, INT stride);
INT srfDraw(DWORD surface);
// The colour of what no object covers, in the surface's pixel kind.
INT srfSetColor(DWORD surface, DWORD color);
INT srfDelete(DWORD surface);

// Objects: surfaces, backgrounds and players.
INT objSetDestination(DWORD object, DWORD surface);
INT objGetDestination(DWORD object, DWORD* surface);
INT objSetDrawOrder(DWORD object, INT order);
INT objSetDestRect(DWORD object, INT x, INT y, INT width, INT height);
// A surface in memory answers {0, 0, width, height}.
INT objGetDestRect(DWORD object, INT* x, INT* y, INT* width, INT* height);
INT objSetVisibility(DWORD object, INT visible);
INT objPrepare(DWORD object);
INT objApplyEffect(DWORD object, REFGUID effect, const void* parameters, DWORD* handle);
INT objRemoveEffect(DWORD object, DWORD handle);

// Bitmaps and backgrounds. A locked buffer's pitch is the DIB stride of the
// bitmap's size and kind; a background shows what its bitmap holds at the
// next draw.
INT hbmpCreate(INT width, INT height, INT kind, DWORD* bitmap);
INT hbmpGetLockedBuffer(DWORD bitmap, void** pixels, INT* pitch);
INT hbmpReleaseBuffer(DWORD bitmap);
INT hbmpDelete(DWORD bitmap);
INT bkgCreate(DWORD* background);
INT bkgSetData(DWORD background, DWORD bitmap);
INT bkgDelete(DWORD background);

// Clip players.
INT fgCreateEx(INT kind, DWORD* player);
// Plays no sound: the graph gets no audio renderer.
INT fgDisableAudio(DWORD player);
// Completes `graph` from `filter` on: its video goes to the player's video
// sink, its sound (unless disabled) to the default audio renderer. The
// player keeps a reference to both.
INT fgAssociateFilterGraph(DWORD player, IGraphBuilder* graph, IBaseFilter* filter);
// Builds the whole graph for the file; fails for a file without video.
INT fgAssociateFile(DWORD player, LPCSTR path);
// A counted reference to the player's graph.
INT fgGetFiltergraphManager(DWORD player, IGraphBuilder** graph);
INT fgGetVideoObject(DWORD player, INT index, DWORD* video);
INT fgGetVidInfo(DWORD player, DWORD video, INT code, INT* value);
// Runs the media range [startMs, stopMs]; a running player that reaches
// its stop stops by itself.
INT fgPlay(DWORD player, INT flags, INT startMs, INT stopMs);
INT fgPause(DWORD player);
INT fgResume(DWORD player);
INT fgStop(DWORD player);
// While paused, returns once the player holds the frame of that time, so
// the next srfDraw shows it.
INT fgSeek(DWORD player, INT ms);
INT fgGetState(DWORD player, INT* state);
// At the player's last draw: the media time (ms) of the frame drawn and of
// the sound its device was playing then (-1 while no sound plays).
// PE_FAILED before a timed frame has been drawn.
INT fgGetSyncTimes(DWORD player, INT* frameMs, INT* soundMs);
INT fgDelete(DWORD player);
