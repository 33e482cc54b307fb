#!/usr/bin/env python3
"""Unlock time as a user meets it: a protected accounts file (one account, the default key
derivation limits) is opened by the window under Xvfb; the password is typed into the lock screen
and Return pressed, and we note when the window logged the unlock and when it painted the next frame
(the list). Each run is a start of its own.

    bench_unlock.py [BUILD_DIR] [RUNS]   (defaults: build, 5)
Prints every run and the median, minimum and maximum in milliseconds.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_handover import print_medians, start_window, stop_window, window_home  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
VORLIX = os.path.join(BUILD, "bin", "vorlix")
PRESS_KEY = os.path.join(ROOT, "tests", "support", "press_key.py")
PASSWORD = "bench unlock password"
FRAME = "Frame rendered with"
UNLOCKED = "OTPApp: accounts unlocked"


def main():
    if not shutil.which("xvfb-run") or not shutil.which("xdotool"):
        sys.exit("bench_unlock: xvfb-run and xdotool are needed")
    home, env = window_home("unlock", accounts=1)
    password_file = os.path.join(home, "password")
    with open(password_file, "w") as f:
        f.write(PASSWORD + "\n")
    os.chmod(password_file, 0o600)
    subprocess.run([VORLIX, "password", "set", "--password-file", password_file], env=env,
                   check=True, capture_output=True)

    unlocked, painted = [], []
    try:
        for run in range(RUNS):
            at, frame = unlock_once(env, os.path.join(home, f"x{run}.env"))
            unlocked.append(at)
            painted.append(frame)
            print(f"unlocked after {at:7.1f} ms; list painted after {frame:7.1f} ms", flush=True)
        print_medians((("unlocked", unlocked), ("list painted", painted)))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def unlock_once(env, info):
    """One start of the window on the protected file: the times from Return to the unlock and to
    the frame after it."""
    window, log = start_window(env, info, frames=True)
    pid = None
    try:
        _, index = log.wait_for(FRAME, 0, 60)  # the lock screen is up
        with open(info) as f:
            pid, display, xauthority = f.read().split("\n")[:3]
        x_env = dict(env, DISPLAY=display, XAUTHORITY=xauthority)
        time.sleep(1.5)  # past the start-up work that follows the first frame
        subprocess.run(["xdotool", "type", "--delay", "0", PASSWORD], env=x_env, check=True)
        start = time.monotonic()
        subprocess.run([sys.executable, PRESS_KEY, "0xff0d"], env=x_env, check=True)
        at, index = log.wait_for(UNLOCKED, index, 30)
        frame, index = log.wait_for(FRAME, index, 30)
        return (at - start) * 1000, (frame - start) * 1000
    finally:
        stop_window(pid, window)


if __name__ == "__main__":
    main()
