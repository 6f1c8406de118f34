"""The pointer moved and its buttons pressed through the XTEST extension,
as a real pointing device does: the X server reports the motion as device
motion (raw events included), which a program reading the pointer's global
state sees, where a warped pointer (XWarpPointer) would go unseen."""
import ctypes
import ctypes.util


class Pointer:
    def __init__(self, display_name):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._t = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                 ctypes.c_ulong]
        self._t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._dpy = self._x.XOpenDisplay(display_name.encode())
        if not self._dpy:
            raise OSError("cannot open display %s" % display_name)

    def move(self, x, y):
        self._t.XTestFakeMotionEvent(self._dpy, -1, int(x), int(y), 0)
        self._x.XSync(self._dpy, 0)

    def button(self, number, down):
        self._t.XTestFakeButtonEvent(self._dpy, number, 1 if down else 0, 0)
        self._x.XSync(self._dpy, 0)

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None
