#!/usr/bin/env python3
"""Presses and releases one key on the X display named by $DISPLAY, as a keyboard would (the XTEST
extension, reached through ctypes: no package beyond the X libraries).

    press_key.py [KEYSYM]   (default: Escape, 0xff1b)
Exit codes: 0 pressed, 2 no display or no XTEST.
"""
import ctypes
import ctypes.util
import sys


def main():
    keysym = int(sys.argv[1], 0) if len(sys.argv) > 1 else 0xFF1B
    x11_name, xtst_name = ctypes.util.find_library("X11"), ctypes.util.find_library("Xtst")
    if not x11_name or not xtst_name:
        return 2
    x11, xtst = ctypes.CDLL(x11_name), ctypes.CDLL(xtst_name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        return 2
    code = x11.XKeysymToKeycode(display, keysym)
    ok = xtst.XTestFakeKeyEvent(display, code, 1, 0) and xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return 0 if ok else 2


if __name__ == "__main__":
    sys.exit(main())
