#!/usr/bin/env python3
"""Two Syncthing instances on the loopback address carry one shared folder between two devices.

Each instance has its own home, listens on a free 127.0.0.1 port and knows the other by that
address alone: discovery, relays, NAT traversal, usage and crash reports and upgrades are off.
The engine is checked first (a file each way, a conflict copy, an instance killed in the middle
of a transfer). Every wait is on state (the instances' REST API, the files), never on time.

Usage: two_devices.py [VORLIX_PROGRAM]. Exit 0 passed, 1 failed, 77 skipped (no Syncthing, or
it cannot start here; the reason is printed).
"""
import hashlib
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

SKIP = 77
FOLDER_ID = "vorlix-test"
# Generous: the suite runs many tests at once, some under AddressSanitizer.
WAIT_SECONDS = 90


class Skip(Exception):
    pass


class Failure(Exception):
    pass


STARTED = time.monotonic()


def log(text):
    print(f"[{time.monotonic() - STARTED:5.1f} s] {text}", flush=True)


def wait_for(what, predicate, timeout=WAIT_SECONDS, on_timeout=None):
    """Polls predicate until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            detail = on_timeout() if on_timeout else ""
            raise Failure(f"timed out waiting for {what}{detail}")
        time.sleep(0.1)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def clean_environment(home):
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
    env.update(HOME=str(home), STNOUPGRADE="1", STNORESTART="1", STNODEFAULTFOLDER="1")
    return env


def tree(folder):
    """Every file of the shared folder (path -> digest), the engine's own files left out."""
    files = {}
    for path in sorted(folder.rglob("*")):
        rel = path.relative_to(folder)
        if rel.parts[0] == ".stfolder" or not path.is_file():
            continue
        if path.name.startswith(".syncthing.") and path.name.endswith(".tmp"):
            continue
        files[str(rel)] = hashlib.sha256(path.read_bytes()).hexdigest()
    return files


def temporaries(folder):
    return [p for p in folder.rglob(".syncthing.*.tmp")]


class Engine:
    """One Syncthing instance: its home, its copy of the shared folder, its REST API."""

    def __init__(self, root, name, binary):
        self.name = name
        self.binary = binary
        self.home = root / f"{name}-engine"
        self.folder = root / f"{name}-shared"
        self.folder.mkdir(parents=True)
        (self.folder / ".stfolder").mkdir()
        self.port = free_port()
        self.gui_port = free_port()
        self.api_key = secrets.token_hex(16)
        self.log_path = root / f"{name}-engine.log"
        self.process = None
        self.peer = None
        env = clean_environment(root)
        generated = subprocess.run(
            [binary, "generate", f"--home={self.home}", "--no-default-folder",
             "--skip-port-probing"], env=env, capture_output=True, text=True, timeout=60)
        if generated.returncode != 0:
            raise Skip(f"syncthing generate failed: {generated.stderr.strip()}")
        shown = subprocess.run([binary, "serve", f"--home={self.home}", "--device-id"], env=env,
                               capture_output=True, text=True, timeout=60)
        self.device_id = shown.stdout.strip()
        if shown.returncode != 0 or not self.device_id:
            raise Skip(f"syncthing --device-id failed: {shown.stderr.strip()}")
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def write_config(self, peer):
        self.peer = peer
        config = f"""<configuration version="36">
    <folder id="{FOLDER_ID}" label="{FOLDER_ID}" path="{self.folder}" type="sendreceive"
            rescanIntervalS="5" fsWatcherEnabled="true" fsWatcherDelayS="1" autoNormalize="true">
        <device id="{self.device_id}"></device>
        <device id="{peer.device_id}"></device>
        <maxConflicts>10</maxConflicts>
    </folder>
    <device id="{self.device_id}" name="{self.name}"><address>dynamic</address></device>
    <device id="{peer.device_id}" name="{peer.name}">
        <address>tcp://127.0.0.1:{peer.port}</address>
    </device>
    <gui enabled="true" tls="false">
        <address>127.0.0.1:{self.gui_port}</address>
        <apikey>{self.api_key}</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:{self.port}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <stunKeepaliveStartS>0</stunKeepaliveStartS>
        <urAccepted>-1</urAccepted>
        <crashReportingEnabled>false</crashReportingEnabled>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <startBrowser>false</startBrowser>
        <reconnectionIntervalS>5</reconnectionIntervalS>
        <limitBandwidthInLan>true</limitBandwidthInLan>
        <setLowPriority>false</setLowPriority>
    </options>
</configuration>
"""
        (self.home / "config.xml").write_text(config)

    def start(self):
        output = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [self.binary, "serve", f"--home={self.home}", "--no-browser", "--no-restart",
             "--no-upgrade"], env=clean_environment(self.home.parent), stdout=output,
            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        output.close()

        def up():
            if self.process.poll() is not None:
                raise Skip(f"syncthing {self.name} exited at start ({self.process.returncode}):"
                           f"\n{self.log_tail()}")
            try:
                return self.api("GET", "/rest/system/ping").get("ping") == "pong"
            except (OSError, urllib.error.URLError):
                return False

        wait_for(f"syncthing {self.name} to answer", up, on_timeout=self.log_tail)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
            self.wait_group_gone()
        self.process = None

    def kill(self):
        # The instance runs under a monitor process of its own: the whole group goes at once.
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        self.wait_group_gone()
        self.process = None

    def wait_group_gone(self):
        # The inner process holds the database lock until it is gone too.
        def gone():
            try:
                os.killpg(self.process.pid, 0)
                return False
            except ProcessLookupError:
                return True

        wait_for(f"syncthing {self.name}'s processes to end", gone)

    def log_tail(self):
        try:
            lines = self.log_path.read_text(errors="replace").splitlines()[-30:]
        except OSError:
            return ""
        return f"\n--- {self.name} engine log (end) ---\n" + "\n".join(lines)

    def api(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}", data=data,
                                         method=method, headers={"X-API-Key": self.api_key})
        with self.opener.open(request, timeout=30) as response:
            text = response.read().decode()
        return json.loads(text) if text.strip() else {}

    def connected(self):
        connections = self.api("GET", "/rest/system/connections")["connections"]
        return connections.get(self.peer.device_id, {}).get("connected", False)

    def set_folder_paused(self, paused):
        # Pausing the folder rather than the peer keeps the connection, so the instances meet
        # again at once instead of after a redial.
        self.api("PATCH", f"/rest/config/folders/{FOLDER_ID}", {"paused": paused})

    def folder_paused(self):
        return self.api("GET", f"/rest/db/status?folder={FOLDER_ID}").get("state") == ""

    def set_receive_limit(self, kib_per_second):
        self.api("PATCH", "/rest/config/options", {"maxRecvKbps": kib_per_second})

    def settled(self):
        """Idle, nothing left to pull, and the peer needs nothing of ours either."""
        status = self.api("GET", f"/rest/db/status?folder={FOLDER_ID}")
        if status.get("state") != "idle" or status.get("needTotalItems", 1) != 0:
            return False
        completion = self.api(
            "GET", f"/rest/db/completion?folder={FOLDER_ID}&device={self.peer.device_id}")
        return completion.get("completion") == 100 and completion.get("needItems", 1) == 0

    def describe(self):
        try:
            status = self.api("GET", f"/rest/db/status?folder={FOLDER_ID}")
            state = {k: status.get(k) for k in ("state", "needTotalItems", "errors",
                                                 "pullErrors", "globalFiles", "localFiles")}
        except (OSError, urllib.error.URLError) as e:
            state = str(e)
        return f"\n{self.name}: {state} files {sorted(tree(self.folder))}" + self.log_tail()


class Pair:
    def __init__(self, root, binary):
        self.a = Engine(root, "a", binary)
        self.b = Engine(root, "b", binary)
        self.a.write_config(self.b)
        self.b.write_config(self.a)

    def start(self):
        self.a.start()
        self.b.start()
        wait_for("the instances to connect", lambda: self.a.connected() and self.b.connected(),
                 on_timeout=self.describe)

    def describe(self):
        return self.a.describe() + self.b.describe()

    def part(self):
        """Neither instance carries anything until meet(); changes made meanwhile on both
        sides are concurrent."""
        self.a.set_folder_paused(True)
        self.b.set_folder_paused(True)
        wait_for("the folder paused on both", lambda: self.a.folder_paused()
                 and self.b.folder_paused(), on_timeout=self.describe)

    def meet(self):
        self.a.set_folder_paused(False)
        self.b.set_folder_paused(False)

    def settle(self, what, predicate=lambda: True):
        """Waits until both copies of the folder are equal, both instances are done and
        predicate holds."""
        wait_for(what, lambda: tree(self.a.folder) == tree(self.b.folder) and predicate()
                 and self.a.settled() and self.b.settled(), on_timeout=self.describe)

    def stop(self):
        self.a.stop()
        self.b.stop()


def check_engine(pair):
    """The engine itself: files go both ways, concurrent edits leave a conflict copy, and an
    instance killed while it receives a file still ends with the whole file."""
    a, b = pair.a, pair.b
    (a.folder / "from-a.txt").write_text("written on a\n")
    pair.settle("a file from a to b", lambda: (b.folder / "from-a.txt").exists())
    (b.folder / "from-a.txt").write_text("edited on b\n")
    (b.folder / "from-b.txt").write_text("written on b\n")
    pair.settle("b's edit and new file on a",
                lambda: (a.folder / "from-a.txt").read_text() == "edited on b\n"
                and (a.folder / "from-b.txt").exists())
    (a.folder / "from-b.txt").unlink()
    pair.settle("a delete on b", lambda: not (b.folder / "from-b.txt").exists())
    log("engine: files go both ways")

    # Both sides change one file while they cannot reach each other: one version keeps the
    # name, the other becomes a conflict copy, on both sides.
    pair.part()
    (a.folder / "from-a.txt").write_text("a's side of the conflict\n")
    (b.folder / "from-a.txt").write_text("b's side of the conflict, longer\n")
    pair.meet()

    def conflict_copies(folder):
        return [p for p in folder.iterdir() if ".sync-conflict-" in p.name]

    pair.settle("a conflict copy on both sides",
                lambda: conflict_copies(a.folder) and conflict_copies(b.folder))
    versions = {(a.folder / "from-a.txt").read_text(), conflict_copies(a.folder)[0].read_text()}
    if versions != {"a's side of the conflict\n", "b's side of the conflict, longer\n"}:
        raise Failure(f"the conflict lost a version: {versions}")
    for copy in conflict_copies(a.folder):
        copy.unlink()
    pair.settle("the conflict copy removed", lambda: not conflict_copies(b.folder))
    log("engine: a conflict leaves a .sync-conflict- copy")

    # b receives slowly, so it is still writing its temporary file when it is killed.
    b.set_receive_limit(200)
    big = secrets.token_bytes(3 << 20)
    (a.folder / "big.bin").write_bytes(big)
    wait_for("b to start receiving", lambda: temporaries(b.folder), on_timeout=pair.describe)
    b.kill()
    if (b.folder / "big.bin").exists():
        raise Failure("a half-received file took its name")
    b.start()
    b.set_receive_limit(0)
    pair.settle("the big file after b was killed",
                lambda: (b.folder / "big.bin").exists()
                and (b.folder / "big.bin").read_bytes() == big)
    (a.folder / "big.bin").unlink()
    pair.settle("the big file removed", lambda: not (b.folder / "big.bin").exists())
    log("engine: an instance killed while receiving ends with the whole file")


def main():
    binary = shutil.which("syncthing")
    if not binary:
        print("SKIP: syncthing is not installed (scripts/setup.sh installs it)")
        return SKIP
    root = Path(tempfile.mkdtemp(prefix="vorlix-syncthing-"))
    pair = None
    started = time.monotonic()
    try:
        try:
            pair = Pair(root, binary)
            pair.start()
        except (Skip, Failure, OSError) as e:
            # No loopback address, no free port, an instance that does not come up or two that
            # cannot reach each other: nothing here can be tested.
            print(f"SKIP: Syncthing cannot start here: {e}")
            return SKIP
        check_engine(pair)
        log(f"passed in {time.monotonic() - started:.1f} s")
        return 0
    except (Failure, Skip) as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        if pair:
            pair.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
