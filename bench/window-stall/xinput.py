"""The X server, straight through Xlib (ctypes): clicks and key presses as a user makes them
(XTest), sent at a known moment, and the titles of the windows the window manager shows."""
import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# A window that goes away between the list and the reading of its title is no error here.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda display, event: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)


class Display:
    def __init__(self):
        self.display = _x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("não consegui abrir o display X (DISPLAY)")
        self.root = _x11.XDefaultRootWindow(self.display)
        self.client_list = self._atom(b"_NET_CLIENT_LIST")
        self.wm_name = self._atom(b"_NET_WM_NAME")
        self.utf8 = self._atom(b"UTF8_STRING")
        self.window_type = 33  # XA_WINDOW

    def _atom(self, name):
        return _x11.XInternAtom(self.display, name, 0)

    def _property(self, window, name, kind):
        actual = ctypes.c_ulong()
        fmt = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if _x11.XGetWindowProperty(self.display, window, name, 0, 1 << 16, 0, kind,
                                   ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(count),
                                   ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
            return fmt.value, 0, None
        return fmt.value, count.value, data

    def titles(self):
        """The titles of the windows the window manager shows."""
        fmt, count, data = self._property(self.root, self.client_list, self.window_type)
        if data is None:
            return []
        windows = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count])
        _x11.XFree(data)
        found = []
        for window in windows:
            _, length, name = self._property(window, self.wm_name, self.utf8)
            if name is not None:
                found.append(bytes(name[:length]).decode("utf-8", "replace"))
                _x11.XFree(name)
        return found

    def click(self, x, y, button=1):
        """A press and release at screen place (x, y), in the X server when this returns."""
        _xtst.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        _xtst.XTestFakeButtonEvent(self.display, button, 1, 0)
        _xtst.XTestFakeButtonEvent(self.display, button, 0, 0)
        _x11.XSync(self.display, 0)

    def key(self, name):
        """A press and release of the key named `name` (an X keysym name: Return, Tab, a)."""
        code = _x11.XKeysymToKeycode(self.display, _x11.XStringToKeysym(name.encode()))
        _xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        _xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        _x11.XSync(self.display, 0)
