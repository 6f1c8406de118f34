#pragma once
// The clipboard's picture offered to the other programs of an X desktop:
// SDL shares only text, so the sdl back end serves the CLIPBOARD selection
// itself while the clipboard holds a CF_DIB. A thread of its own, on an X
// connection and an unmapped window of its own (SDL's event loop never sees
// these requests), owns the selection and answers "TARGETS", "image/bmp"
// (the DIB behind a 14-byte file header) and "image/png" (24- and 32-bit
// pictures), sending a picture larger than the server takes in one request
// in INCR steps. The thread ends when another client takes the selection
// or the picture is withdrawn; errors of its connection (a requestor's
// window that went) are dropped. Pictures of other programs are not read.
//
// Offer and Withdraw may be called from any thread; they never wait for
// the X server.

#include <memory>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

namespace display::detail {

class XPictureClipboard {
public:
    XPictureClipboard();
    ~XPictureClipboard();
    XPictureClipboard(const XPictureClipboard&) = delete;
    XPictureClipboard& operator=(const XPictureClipboard&) = delete;

    // Takes the selection for `dib` (a packed DIB: header, colours, bits);
    // false when no X connection can be opened.
    bool Offer(std::vector<BYTE> dib);
    // Gives the selection up, when it is still ours.
    void Withdraw();
    // Withdraws and waits for the thread to end (before the display goes).
    void Stop();
    // Whether the thread holds the selection now.
    bool Owning() const;

    // The picture's forms, as the requests get them: the BMP file bytes,
    // and the PNG (false for a DIB of another depth or a broken one).
    static bool BmpOfDib(const std::vector<BYTE>& dib, std::vector<BYTE>* bmp);
    static bool PngOfDib(const std::vector<BYTE>& dib, std::vector<BYTE>* png);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    // Its thread was left running (Stop gave up on it): its state is never
    // freed.
    bool m_left = false;
};

} // namespace display::detail
