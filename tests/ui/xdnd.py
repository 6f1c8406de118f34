"""Drops files on an X window as a file manager does: an XDND drag source
(protocol version 5) offering "text/uri-list", written on libX11 through
ctypes, so that the drive needs nothing beyond the standard library and the
X client library that xdotool already brings.

The drop goes to the top-level window given, at the pointer's place on
the screen, which the caller puts there first (xdotool mousemove): a target
that reads the drop's place from the pointer sees it where the user let go.
"""
import ctypes
import ctypes.util
import time
import urllib.parse

_ClientMessage = 33
_SelectionRequest = 30
_SelectionNotify = 31
_PropModeReplace = 0
_CurrentTime = 0
_NoEventMask = 0


class _ClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", _ClientMessageData)]


class _XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("xselectionrequest", _XSelectionRequestEvent), ("xselection", _XSelectionEvent),
                ("pad", ctypes.c_long * 24)]


def _library():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def drop_files(display_name, target, paths, timeout):
    """Drops `paths` on X window `target` at the pointer's place, waiting
    `timeout` seconds at most for each of the target's answers (the caller
    stretches it for a slow program). Returns (accepted, finished): whether
    the target took the offer and whether it reported the drop done, each
    True, False (it answered no) or None (no answer came in time; finished
    is None too when the offer was not taken). Raises OSError when the
    display cannot be opened."""
    x = _library()
    dpy = x.XOpenDisplay(display_name.encode())
    if not dpy:
        raise OSError("cannot open display %s" % display_name)
    try:
        atom = lambda name: x.XInternAtom(dpy, name.encode(), 0)
        aware, enter, position, status, drop, finished, selection, copy, uri_list = (
            atom(n) for n in ("XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
                              "XdndFinished", "XdndSelection", "XdndActionCopy", "text/uri-list"))
        root = x.XDefaultRootWindow(dpy)
        source = x.XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0)
        x.XSetSelectionOwner(dpy, selection, source, _CurrentTime)
        payload = "".join("file://%s\r\n" % urllib.parse.quote(p) for p in paths).encode()

        root_x, root_y = ctypes.c_int(), ctypes.c_int()
        scratch = [ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()]
        x.XQueryPointer(dpy, root, ctypes.byref(scratch[0]), ctypes.byref(scratch[1]), ctypes.byref(root_x),
                        ctypes.byref(root_y), ctypes.byref(scratch[2]), ctypes.byref(scratch[3]),
                        ctypes.byref(scratch[4]))

        def send(kind, *longs):
            event = _XEvent()
            event.xclient.type = _ClientMessage
            event.xclient.window = target
            event.xclient.message_type = kind
            event.xclient.format = 32
            for i, value in enumerate(longs):
                event.xclient.data.l[i] = value
            x.XSendEvent(dpy, target, 0, _NoEventMask, ctypes.byref(event))
            x.XFlush(dpy)

        def answer(request):
            # The target asks for the list of files: written to its property.
            reply = _XEvent()
            reply.xselection.type = _SelectionNotify
            reply.xselection.requestor = request.requestor
            reply.xselection.selection = request.selection
            reply.xselection.target = request.target
            reply.xselection.time = request.time
            reply.xselection.property = 0
            if request.target == uri_list and request.property:
                x.XChangeProperty(dpy, request.requestor, request.property, uri_list, 8, _PropModeReplace,
                                  payload, len(payload))
                reply.xselection.property = request.property
            x.XSendEvent(dpy, request.requestor, 0, _NoEventMask, ctypes.byref(reply))
            x.XFlush(dpy)

        def wait_for(kind, seconds):
            # Handles the target's requests until a client message `kind` comes.
            end = time.monotonic() + seconds
            event = _XEvent()
            while time.monotonic() < end:
                while x.XPending(dpy):
                    x.XNextEvent(dpy, ctypes.byref(event))
                    if event.type == _SelectionRequest:
                        answer(event.xselectionrequest)
                    elif event.type == _ClientMessage and event.xclient.message_type == kind:
                        return event.xclient
                time.sleep(0.02)
            return None

        send(enter, source, 5 << 24, uri_list, 0, 0)
        send(position, source, 0, (root_x.value << 16) | (root_y.value & 0xFFFF), _CurrentTime, copy)
        reply = wait_for(status, timeout)
        if reply is None or not reply.data.l[1] & 1:
            send(atom("XdndLeave"), source, 0, 0, 0, 0)
            return (None if reply is None else False), None
        send(drop, source, 0, _CurrentTime, 0, 0)
        done = wait_for(finished, timeout)
        x.XDestroyWindow(dpy, source)
        x.XSync(dpy, 0)
        # Version 5: the first bit of the second word says the drop was taken.
        return True, (None if done is None else bool(done.data.l[1] & 1))
    finally:
        x.XCloseDisplay(dpy)
