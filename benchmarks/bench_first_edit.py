#!/usr/bin/env python3
"""The editor's first opening as a user meets it: the window (one account, under Xvfb, a fresh home)
is started, left alone for a moment, and Ctrl+N pressed with the pointer never near the add button;
we note when the window painted its next frame after the key (pressed right after a countdown
frame, so that the next one is the editor's), and the window's resident
memory a moment after the editor is shown. Each run is a start of its own.

    bench_first_edit.py [BUILD_DIR] [RUNS]   (defaults: build, 5)
Prints every run and the median, minimum and maximum.
"""
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_handover import print_medians, start_window, stop_window, window_home  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
FRAME = "Frame rendered with"
XK_CONTROL_L, XK_N = 0xFFE3, 0x006E


class Keyboard:
    """Key presses through XTEST on one display connection, opened before the timing starts."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("no display")

    def chord(self, modifier, key):
        """Presses modifier+key; returns the moment the events were flushed to the server."""
        mod = self.x11.XKeysymToKeycode(self.display, modifier)
        code = self.x11.XKeysymToKeycode(self.display, key)
        for keycode, down in ((mod, 1), (code, 1), (code, 0), (mod, 0)):
            self.xtst.XTestFakeKeyEvent(self.display, keycode, down, 0)
        self.x11.XFlush(self.display)
        return time.monotonic()

    def close(self):
        self.x11.XCloseDisplay(self.display)


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main():
    if not shutil.which("xvfb-run") or not shutil.which("xdotool"):
        sys.exit("bench_first_edit: xvfb-run and xdotool are needed")
    home, env = window_home("first-edit", accounts=1)
    painted, before, after = [], [], []
    try:
        for run in range(RUNS):
            frame, rss0, rss1 = open_once(env, os.path.join(home, f"x{run}.env"))
            painted.append(frame)
            before.append(rss0)
            after.append(rss1)
            print(f"editor painted after {frame:6.1f} ms; RSS {rss0:5.1f} MB before, "
                  f"{rss1:5.1f} MB with the editor shown", flush=True)
        print_medians((("editor painted", painted),))
        print(f"RSS: median {statistics.median(before):.1f} MB before, "
              f"{statistics.median(after):.1f} MB with the editor shown")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def open_once(env, info):
    window, log = start_window(env, info, frames=True)
    pid = None
    try:
        _, index = log.wait_for(FRAME, 0, 60)
        with open(info) as f:
            pid, display, xauthority = f.read().split("\n")[:3]
        os.environ["XAUTHORITY"] = xauthority
        x_env = dict(env, DISPLAY=display, XAUTHORITY=xauthority)
        # With no window manager the keys go to the window under the pointer: the pointer rests
        # on the window's left edge, far from the add and edit buttons.
        wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", pid],
                             env=x_env, check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "mousemove", "--window", wid, "4", "300"], env=x_env, check=True)
        subprocess.run(["xdotool", "windowfocus", wid], env=x_env, check=True)
        keyboard = Keyboard(display)
        time.sleep(3)  # past the start-up work that follows the first frame
        rss0 = rss_mb(pid)
        # Right after a countdown frame, so that the next frame is the one the key brings.
        _, index = log.wait_for(FRAME, len(log.lines), 5)
        start = keyboard.chord(XK_CONTROL_L, XK_N)
        frame, index = log.wait_for(FRAME, index, 30)
        if frame - start > 0.9:
            raise RuntimeError("the key brought no frame before the countdown's next one")
        keyboard.close()
        time.sleep(2)
        return (frame - start) * 1000, rss0, rss_mb(pid)
    finally:
        stop_window(pid, window)


if __name__ == "__main__":
    main()
