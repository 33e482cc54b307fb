#!/usr/bin/env python3
"""Two Syncthing instances on the loopback address carry one shared folder between two devices.

Each instance has its own home, listens on a free 127.0.0.1 port and knows the other by that
address alone: discovery, relays, NAT traversal, usage and crash reports and upgrades are off.
The engine is checked first (a file each way, a conflict copy, an instance killed in the middle
of a transfer); then two Vorlix data folders, one beside each instance, sync through it with the
`vorlix` command line: a join on each side, edits on both, a conflict copy of a device's own log,
an import killed during its pass, an instance killed while it receives a device's files, and two
headers made at once all end in one list on both. Every wait is on state (the instances' REST
API, the files, `vorlix list`), never on time.

Usage: two_devices.py VORLIX_PROGRAM. Exit 0 passed, 1 failed, 77 skipped (no Syncthing, or it
cannot start here; the reason is printed).
"""
import base64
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


PASSWORD = "a sync password for two devices\n"
# Enough accounts that one device's files take several seconds to cross a slow link.
BULK = 3000


def link(name, issuer, key):
    return f"otpauth://totp/{issuer}:{name}?secret={key}&issuer={issuer}\n"


def secret(seed):
    return base64.b32encode(hashlib.sha1(seed.encode()).digest()[:10]).decode()


class Device:
    """One Vorlix data folder (its own XDG folders), beside one engine."""

    def __init__(self, root, engine, program, name=None, chosen=None):
        self.engine = engine
        self.program = program
        self.name = name or engine.name
        # The folder chosen at join: the engine's folder, or one inside it.
        self.chosen = engine.folder / chosen if chosen else engine.folder
        self.base = root / f"{self.name}-vorlix"
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        for variable, folder in (("HOME", "home"), ("XDG_DATA_HOME", "data"),
                                 ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                                 ("XDG_RUNTIME_DIR", "runtime")):
            self.env[variable] = str(self.base / folder)
            (self.base / folder).mkdir(parents=True, exist_ok=True, mode=0o700)
        self.accounts = self.base / "data" / "vorlix" / "accounts.json"
        self.scratch = root / f"{self.name}-input"
        self.scratch.mkdir()

    def run(self, *arguments, expect=0):
        done = subprocess.run([self.program, *map(str, arguments)], env=self.env,
                              capture_output=True, text=True, timeout=WAIT_SECONDS,
                              stdin=subprocess.DEVNULL)
        if expect is not None and done.returncode != expect:
            raise Failure(f"{self.name}: vorlix {' '.join(map(str, arguments))} exited "
                          f"{done.returncode}, not {expect}\n{done.stdout}{done.stderr}")
        return done

    def import_links(self, *links):
        source = self.scratch / f"links-{secrets.token_hex(4)}.txt"
        source.write_text("".join(links))
        self.run("import", source)

    def join(self, password_file, expect=0):
        return self.run("sync", "join", self.chosen, "--sync-password-file", password_file,
                        expect=expect)

    def sync_now(self):
        self.run("sync", "now")

    def listing(self):
        return self.run("list").stdout

    def names(self):
        return sorted(tuple(line.split("\t")) for line in self.listing().splitlines())

    def edit(self, change):
        """Changes the accounts file as the window saves it (whole, by rename), for the next
        pass to find."""
        document = json.loads(self.accounts.read_text())
        change(document["accounts"]["list"])
        temporary = self.accounts.with_suffix(".edit")
        temporary.write_text(json.dumps(document, indent=2))
        temporary.chmod(0o600)
        os.replace(temporary, self.accounts)

    def shared(self):
        # The subfolder vorlix keeps in the folder the engine carries.
        return self.chosen / "vorlix-sync"


def record(accounts, name):
    found = [a for a in accounts if a["name"] == name]
    if len(found) != 1:
        raise Failure(f"{len(found)} accounts named {name}")
    return found[0]


def converge(pair, a, b, expected):
    """Passes on both devices until both list `expected` (sorted (name, issuer) pairs) in the
    same order, the engines carrying each pass's files across."""
    def in_step():
        pair.settle("the engines to carry the devices' files")
        a.sync_now()
        b.sync_now()
        return a.names() == expected and a.listing() == b.listing()

    def mismatch():
        return (f"\nexpected {expected}\na lists {a.listing()!r}\nb lists {b.listing()!r}"
                + pair.describe())

    wait_for("one list on both devices", in_step, on_timeout=mismatch)
    # Once in step, a further pass changes nothing on either side.
    pair.settle("the last pass's files")
    a.sync_now()
    b.sync_now()
    if a.names() != expected or a.listing() != b.listing():
        raise Failure("a pass after the devices were in step changed a list" + mismatch())


def check_vorlix(pair, program, root):
    a = Device(root, pair.a, program)
    b = Device(root, pair.b, program)
    password = root / "sync-password"
    password.write_text(PASSWORD)
    wrong = root / "wrong-password"
    wrong.write_text("not the sync password\n")
    password.chmod(0o600)
    wrong.chmod(0o600)

    # a joins first with the accounts it has and creates the folder's header; b, where vorlix
    # never ran, joins once the header arrived, after a wrong password was refused and changed
    # nothing, and adds an account.
    a.import_links(link("alice", "ACME", "JBSWY3DPEHPK3PXP"), link("bob", "Initech", "KRSXG5CT"),
                   link("carol", "Globex", "GEZDGNBVGY3TQOJQ"))
    a.join(password)
    pair.settle("a's files on b", lambda: (b.shared() / "header.json").exists())
    if b.join(wrong, expect=None).returncode == 0:
        raise Failure("b joined with a wrong sync password")
    if list(b.base.rglob("accounts.json*")) or "Umbrella" in b.listing():
        raise Failure(f"a refused join left files: {list(b.base.rglob('accounts.json*'))}")
    b.join(password)
    b.import_links(link("dave", "Umbrella", "MFRGGZDFMZTWQ2LK"))
    converge(pair, a, b, [("alice", "ACME"), ("bob", "Initech"), ("carol", "Globex"),
                          ("dave", "Umbrella")])
    for path in a.shared().iterdir():
        text = path.read_bytes()
        for clear in (b"alice", b"Initech", b"JBSWY3DPEHPK3PXP", b"GEZDGNBVGY3TQOJQ"):
            if clear in text:
                raise Failure(f"{path.name} holds {clear.decode()} in the clear")
    log("vorlix: b joined a's folder; both list every account of both")

    # An add on a, an edit on b, a delete on a, and both editing one account's issuer while
    # the engines are apart: the later edit wins on both.
    a.import_links(link("erin", "Hooli", "MZXW6YTBOI======"))
    b.edit(lambda accounts: record(accounts, "alice").update(issuer="ACME Corp"))
    b.sync_now()
    a.edit(lambda accounts: accounts.remove(record(accounts, "bob")))
    a.sync_now()
    pair.part()
    a.edit(lambda accounts: record(accounts, "carol").update(issuer="Globex (a)"))
    a.sync_now()
    b.edit(lambda accounts: record(accounts, "carol").update(issuer="Globex (b, later)"))
    b.sync_now()
    pair.meet()
    converge(pair, a, b, [("alice", "ACME Corp"), ("carol", "Globex (b, later)"),
                          ("dave", "Umbrella"), ("erin", "Hooli")])
    log("vorlix: an add, an edit, a delete and concurrent edits end in one list")

    # b's data folder becomes a copy of a's (a home folder restored on another machine): both
    # now write the same device's log, and edits made on both while the engines are apart
    # leave the engine's conflict copy of it. Both devices read it, merge it and remove it.
    pair.part()
    shutil.rmtree(b.base)
    shutil.copytree(a.base, b.base, symlinks=True)
    for settings in (b.base / "config").rglob("*.conf"):
        settings.write_text(settings.read_text().replace(str(pair.a.folder), str(pair.b.folder)))
    a.import_links(link("frank", "Vandelay", "ONSWG4TFOQ======"))
    a.sync_now()
    b.import_links(link("grace", "Pendant", "NBSWY3DPO5XXE3DE"))
    b.sync_now()
    pair.meet()

    def conflict_copies():
        return [p for p in (a.shared(), b.shared())
                for p in p.iterdir() if ".sync-conflict-" in p.name]

    pair.settle("the engine's conflict copy of the shared log", conflict_copies)
    converge(pair, a, b, [("alice", "ACME Corp"), ("carol", "Globex (b, later)"),
                          ("dave", "Umbrella"), ("erin", "Hooli"), ("frank", "Vandelay"),
                          ("grace", "Pendant")])
    pair.settle("the conflict copies removed", lambda: not conflict_copies())
    log("vorlix: a conflict copy of a device's log is merged and removed on both")

    # b's import is killed while its pass holds the log's lock (writing the log): the lock is
    # left behind, the accounts file may hold accounts the log does not; the next pass logs
    # them.
    late = [link(f"late{i:04}", "Late", secret(f"late{i}")) for i in range(BULK // 4)]
    source = b.scratch / "late.txt"
    source.write_text("".join(late))
    lock = b.accounts.with_name("accounts.json.sync.lock")
    importing = subprocess.Popen([program, "import", str(source)], env=b.env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    def held():
        # Once it names its holder: a lock killed before that is only taken for stale after
        # a while (that is the lock's own rule).
        try:
            return lock.stat().st_size > 0
        except FileNotFoundError:
            return False

    # The lock lives for milliseconds: look for it as fast as the machine allows.
    while not held() and importing.poll() is None:
        pass
    importing.kill()
    importing.wait()
    log("vorlix: b's import killed " + ("while it held the log's lock" if lock.exists()
                                        else "after it ended (missed the lock)"))

    # Many accounts on a make a large file; b receives it slowly and its engine is killed in
    # the middle. A pass on b meanwhile sees only the engine's temporary file beside the
    # others, and once the engine is back both list everything.
    many = [link(f"bulk{i:04}", "Bulk", secret(f"bulk{i}")) for i in range(BULK)]
    pair.b.set_receive_limit(50)
    a.import_links(*many)
    a.sync_now()
    wait_for("b to start receiving a's files", lambda: temporaries(b.shared()),
             on_timeout=pair.describe)
    pair.b.kill()
    b.sync_now()
    status = b.run("sync", "status").stdout
    if ".syncthing." in status:
        raise Failure(f"b took the engine's temporary file for a device's file: {status!r}")
    pair.b.start()
    pair.b.set_receive_limit(0)
    converge(pair, a, b, sorted([("alice", "ACME Corp"), ("carol", "Globex (b, later)"),
                                 ("dave", "Umbrella"), ("erin", "Hooli"),
                                 ("frank", "Vandelay"), ("grace", "Pendant")]
                                + [(f"bulk{i:04}", "Bulk") for i in range(BULK)]
                                + [(f"late{i:04}", "Late") for i in range(BULK // 4)]))
    # Three device ids have written to the folder: a's, b's first one, and the one b took
    # when it found its id in use by a.
    for device in (a, b):
        status = device.run("sync", "status").stdout
        if "In step with 2 other devices" not in status:
            raise Failure(f"{device.name}'s status after the merge: {status!r}")
    log("vorlix: a killed import and an engine killed while receiving a large file end with "
        "both in step")

    # Two devices turn sync on for a new folder while the engines are apart: each makes a
    # header of its own, and the engine keeps one and leaves a conflict copy of the other. The
    # device whose key lost is asked for the password again and then both are in step.
    c = Device(root, pair.a, program, name="c", chosen="second")
    d = Device(root, pair.b, program, name="d", chosen="second")
    pair.part()
    c.chosen.mkdir()
    d.chosen.mkdir()
    c.import_links(link("heidi", "Soylent", secret("heidi")))
    c.join(password)
    d.import_links(link("ivan", "Tyrell", secret("ivan")))
    d.join(password)
    pair.meet()
    pair.settle("the engine's conflict copy of the header", lambda: [
        p for p in c.shared().iterdir() if p.name.startswith("header") and "conflict" in p.name])
    refused = [device for device in (c, d) if device.run("sync", "now", expect=None).returncode]
    if len(refused) != 1:
        raise Failure(f"{len(refused)} of two devices refused a pass after two headers met")
    refused[0].join(password)
    converge(pair, c, d, [("heidi", "Soylent"), ("ivan", "Tyrell")])
    log("vorlix: two headers made at once end with one key and one list")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 1
    program = sys.argv[1]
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
        check_vorlix(pair, program, root)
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
