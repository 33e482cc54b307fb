#!/usr/bin/env python3
"""Hand-over time as a user meets it: with a Vorlix window running (under Xvfb, its own temporary
home), `vorlix LINK` is started again and again; each time we note when the second process ended
and when the running window logged the filled editor, then press Escape to free the editor.

    bench_handover.py [BUILD_DIR] [RUNS]   (defaults: build, 20)
Prints every run and the median, minimum and maximum in milliseconds.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
VORLIX = os.path.join(BUILD, "bin", "vorlix")
PRESS_KEY = os.path.join(ROOT, "tests", "support", "press_key.py")
LINK = "otpauth://totp/Bench:carol@example.com?secret=MFRGGZDFMZTWQ2LK&issuer=Bench"
FILLED = "ADDSCREEN: populate_from_intent called with: "
CLEARED = "ADDSCREEN: clear_fields"


class Log:
    """The running window's log lines, each with the moment it arrived."""

    def __init__(self, stream):
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            now = time.monotonic()
            with self.cond:
                self.lines.append((now, raw.decode("utf-8", "replace").rstrip("\n")))
                self.cond.notify_all()

    def wait_for(self, text, after_index, timeout=15.0):
        """The time and index of the first line holding `text` from `after_index` on."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(after_index, len(self.lines)):
                    if text in self.lines[i][1]:
                        return self.lines[i][0], i + 1
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no line with {text!r}")
                self.cond.wait(left)


def main():
    if not shutil.which("xvfb-run"):
        sys.exit("bench_handover: xvfb-run is needed")
    home, env = window_home("handover")
    info = os.path.join(home, "x.env")
    first, log = start_window(env, info)
    pid = None
    try:
        _, ready = log.wait_for("INTENTS: App marked as ready for intents", 0, 60)
        _, listening = log.wait_for("DESKTOP: Listening for hand-over at ", 0, 60)
        index = max(ready, listening)
        with open(info) as f:
            pid, display, xauthority = f.read().split("\n")[:3]
        env.update(DISPLAY=display, XAUTHORITY=xauthority)
        filled, exited = [], []
        for _ in range(RUNS):
            start = time.monotonic()
            second = subprocess.run([VORLIX, LINK], env=env, capture_output=True)
            end = time.monotonic()
            if second.returncode != 0:
                sys.exit(f"bench_handover: the second start ended with {second.returncode}")
            at, index = log.wait_for(FILLED, index)
            exited.append((end - start) * 1000)
            filled.append((at - start) * 1000)
            print(f"second start ended after {exited[-1]:7.1f} ms; editor filled after "
                  f"{filled[-1]:7.1f} ms", flush=True)
            subprocess.run([sys.executable, PRESS_KEY], env=env, check=True)
            _, index = log.wait_for(CLEARED, index)
        print_medians((("second start ended", exited), ("editor filled", filled)))
    finally:
        stop_window(pid, first)
        shutil.rmtree(home, ignore_errors=True)



def window_home(name, accounts=0):
    """A temporary home for one benchmark's windows (data, settings and runtime folders of its own,
    the software scene graph), with an accounts file of ACCOUNTS accounts when asked for."""
    home = tempfile.mkdtemp(prefix=f"vorlix-{name}-")
    run_dir = os.path.join(home, "run")
    os.mkdir(run_dir, 0o700)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=run_dir,
               QT_QUICK_BACKEND="software", LANG="C.UTF-8")
    if accounts:
        data = os.path.join(home, "data", "vorlix")
        os.makedirs(data)
        subprocess.run([sys.executable, os.path.join(ROOT, "benchmarks", "make_accounts.py"),
                        str(accounts), os.path.join(data, "accounts.json")], check=True)
    return home, env


def start_window(env, info, frames=False):
    """Starts the window under Xvfb with its log on (and each frame it renders logged, with
    FRAMES); INFO receives its pid, display and X authority. Returns the process and its log."""
    logging = {"VORLIX_LOG": "1"}
    if frames:
        logging["QT_LOGGING_RULES"] = "qt.scenegraph.time.renderloop=true"
    window = subprocess.Popen(
        ["xvfb-run", "-a", "-s", "-screen 0 640x800x24", "sh", "-c",
         f"printf '%s\\n%s\\n%s\\n' \"$$\" \"$DISPLAY\" \"$XAUTHORITY\" > '{info}'; "
         f"exec '{VORLIX}'"],
        env=dict(env, **logging), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return window, Log(window.stdout)


def print_medians(series):
    """One line per (label, values in ms): median, minimum and maximum."""
    for label, values in series:
        print(f"{label}: median {statistics.median(values):.1f} ms, min {min(values):.1f} ms, "
              f"max {max(values):.1f} ms ({len(values)} runs)")


def stop_window(pid, proc):
    """Ends the window (pid, when known; xvfb-run ends with it), else its xvfb-run process."""
    try:
        os.kill(int(pid), signal.SIGTERM)
    except (TypeError, ValueError, ProcessLookupError):
        proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()


if __name__ == "__main__":
    main()
