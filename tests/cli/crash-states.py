#!/usr/bin/env python3
"""Power cuts at every moment of the CA's operations, in the manner of ALICE (OSDI 2014).

Each operation runs once under strace, which records every call that changes a file below the working
folder (tessaro-cli's and OpenSSL's). A model of the file system replays the calls and builds each
state a power cut could leave after each prefix of them:
  all      everything done so far reached the disk;
  synced   only what was flushed: file data up to the last fsync of the file (a new file never
           flushed is empty), names (creations, renames, removals) up to the last fsync of any file
           or folder, as the file system's journal (ext4's) commits them in order;
  names    names as done, data as flushed (a rename that reached the disk before the data: the
           empty index.txt of delayed allocation);
  data     data as written, names as flushed (renames and removals not yet flushed undone);
  torn     everything, but the last write cut in half.
Each state goes into a folder of its own, the start-up repair runs on it (tessaro-cli log --verify,
which repairs first), and the folder must then hold: a journal that verifies; index.txt whole, every
certificate it lists on disk, serial.txt past every serial; no backup left; and the operation either
done or not done at all, done without fail once its success was reported (once tessaro-cli wrote its
message). Prints the number of crash states tried.

To add an operation: an entry in operations(), its name and tessaro-cli's arguments (files it needs are
made in prepared_ca, outside the working folder).

Usage: crash-states.py TESSARO_CLI DATA_FOLDER   (TESSARO_FAULT_STEP=N tries every Nth prefix; 1: all)
"""
import copy
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

CLI = sys.argv[1]
DATA = sys.argv[2]
STEP = int(os.environ.get("TESSARO_FAULT_STEP", "25"))
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", LC_ALL="C.UTF-8")
TRACED = ("openat,creat,write,pwrite64,rename,renameat,renameat2,unlink,unlinkat,link,linkat,mkdir,mkdirat,"
          "rmdir,fsync,fdatasync,ftruncate,copy_file_range")


def cli(folder, *arguments, check=True):
    run = subprocess.run([CLI, "--workdir", folder, "--password-file", PASSWORD, *arguments], env=ENV,
                         capture_output=True)
    if check and run.returncode != 0:
        raise SystemExit("tessaro-cli %s failed (%d): %s" % (" ".join(arguments), run.returncode,
                                                               run.stderr.decode(errors="replace")))
    return run


def hexstring(text):
    return bytes.fromhex(text.replace("\\x", ""))


STRING = r'"((?:\\x[0-9a-f]{2})*)"'
PATH_FD = r'(-?\d+|AT_FDCWD)<((?:\\x[0-9a-f]{2})*)>'


class Model:
    """Files as inodes, names as two maps: as done (volatile) and as flushed (durable)."""

    def __init__(self, root):
        self.root = root
        self.data = {}  # inode -> bytes as written
        self.synced = {}  # inode -> bytes as flushed
        self.names = {}  # path -> inode
        self.durable_names = {}
        self.folders = set()
        self.next = 0
        for folder, subfolders, files in os.walk(root):
            self.folders.add(folder)
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    content = f.read()
                inode = self.new(content)
                self.synced[inode] = content
                self.names[path] = inode
        self.durable_names = dict(self.names)

    def new(self, content=b""):
        self.next += 1
        self.data[self.next] = content
        return self.next

    def inside(self, path):
        return path == self.root or path.startswith(self.root + "/")

    def write(self, path, content, offset=None, cut=None):
        inode = self.names.get(path)
        if inode is None:
            return
        old = self.data[inode]
        if cut is not None:
            content = content[:cut]
        if offset is None:
            offset = len(old)
        self.data[inode] = old[:offset].ljust(offset, b"\0") + content + old[offset + len(content):]

    def flush(self, path):
        # The journal of the file system (ext4's) commits names in the order they were made, and a flush
        # commits every name made before it; a file's data reach the disk at its own flush.
        self.durable_names = dict(self.names)
        if path in self.names:
            inode = self.names[path]
            self.synced[inode] = self.data[inode]

    def state(self, kind):
        names = self.durable_names if kind in ("synced", "data") else self.names
        data = self.synced if kind in ("synced", "names") else self.data
        return {path: data.get(inode, b"") for path, inode in names.items()}


def resolve(directory, path):
    path = path.decode(errors="surrogateescape")
    return os.path.normpath(path if path.startswith("/") else os.path.join(directory, path))


def replay(trace, root, model):
    """The calls of the trace as (description, function applying it to a model); marks the report."""
    calls = []
    reported = None
    main_pid = None
    for line in trace.splitlines():
        match = re.match(r"(\d+)\s+(\w+)\((.*)\) = (-?\d+)", line)
        if not match:
            continue
        pid, name, arguments, result = match.group(1), match.group(2), match.group(3), int(match.group(4))
        main_pid = main_pid or pid
        if result < 0:
            continue
        fds = re.findall(PATH_FD, arguments)
        fd_paths = [hexstring(p).decode(errors="surrogateescape") for _, p in fds]
        strings = [hexstring(s) for s in re.findall(STRING, arguments)]
        if name in ("write", "pwrite64") and fds:
            if fds[0][0] in ("1", "2") and pid == main_pid and reported is None and b"\n" in strings[0]:
                reported = len(calls)
            path = fd_paths[0]
            if not path.startswith(root):
                continue
            offset = None
            if name == "pwrite64":
                offset = int(arguments.rsplit(",", 1)[1])
            content = strings[0][:result]
            calls.append(("write " + path, lambda m, p=path, c=content, o=offset, cut=None: m.write(p, c, o, cut),
                          (path, content, offset)))
        elif name == "openat" and "O_CREAT" in arguments or name == "creat":
            opened = re.search(r"= \d+<((?:\\x[0-9a-f]{2})*)>", line)
            if not opened:
                continue
            path = hexstring(opened.group(1)).decode(errors="surrogateescape")
            if not path.startswith(root):
                continue
            truncate = "O_TRUNC" in arguments

            def create(m, p=path, t=truncate):
                if p not in m.names:
                    m.names[p] = m.new()
                elif t:
                    m.data[m.names[p]] = b""
            calls.append(("create " + path, create, None))
        elif name == "openat" and "O_TRUNC" in arguments:
            opened = re.search(r"= \d+<((?:\\x[0-9a-f]{2})*)>", line)
            if opened:
                path = hexstring(opened.group(1)).decode(errors="surrogateescape")
                if path.startswith(root):
                    calls.append(("truncate " + path,
                                  lambda m, p=path: m.data.__setitem__(m.names[p], b"") if p in m.names else None,
                                  None))
        elif name == "ftruncate" and fds:
            path = fd_paths[0]
            length = int(arguments.rsplit(",", 1)[1])
            if path.startswith(root):
                calls.append(("truncate " + path, lambda m, p=path, n=length:
                              m.data.__setitem__(m.names[p], m.data[m.names[p]][:n]) if p in m.names else None, None))
        elif name in ("rename", "renameat", "renameat2", "link", "linkat"):
            base = [resolve(fd_paths[i] if i < len(fd_paths) else root, s)
                    for i, s in enumerate(strings[:2])] if name.endswith("at") or name.endswith("at2") else \
                [resolve(root, s) for s in strings[:2]]
            source, target = base
            if not (source.startswith(root) and target.startswith(root)):
                continue
            move = name.startswith("rename")

            def relink(m, s=source, t=target, mv=move):
                if s in m.names:
                    m.names[t] = m.names[s]
                    if mv:
                        del m.names[s]
            calls.append((name + " " + source + " -> " + target, relink, None))
        elif name in ("unlink", "unlinkat", "rmdir"):
            path = resolve(fd_paths[0] if name == "unlinkat" and fd_paths else root, strings[0])
            if not path.startswith(root):
                continue
            if name == "rmdir" or "AT_REMOVEDIR" in arguments:
                calls.append(("rmdir " + path, lambda m, p=path: m.folders.discard(p), None))
            else:
                calls.append(("unlink " + path, lambda m, p=path: m.names.pop(p, None), None))
        elif name in ("mkdir", "mkdirat"):
            path = resolve(fd_paths[0] if name == "mkdirat" and fd_paths else root, strings[0])
            if path.startswith(root):
                calls.append(("mkdir " + path, lambda m, p=path: m.folders.add(p), None))
        elif name in ("fsync", "fdatasync") and fds:
            path = fd_paths[0]
            if path.startswith(root):
                calls.append(("flush " + path, lambda m, p=path: m.flush(p), None))
        elif name == "copy_file_range" and len(fds) >= 2:
            source, target = fd_paths[0], fd_paths[1]
            if target.startswith(root):
                calls.append(("copy " + source + " -> " + target, lambda m, s=source, t=target:
                              m.write(t, m.data.get(m.names.get(s), b"")), None))
    return calls, reported


def materialize(state, root, folder):
    os.makedirs(folder)
    for path, content in state.items():
        target = os.path.join(folder, os.path.relpath(path, root))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(content)
        os.chmod(target, 0o600)
    for name in ("private", "temporary", "certificates", "configurations", "revocations", "images"):
        os.makedirs(os.path.join(folder, name), exist_ok=True)


def read(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def database_problems(folder):
    problems = []
    index = read(folder, "index.txt") or b""
    if index and not index.endswith(b"\n"):
        problems.append("index.txt is cut short")
    serials = []
    for line in index.splitlines():
        fields = line.split(b"\t")
        if len(fields) != 6:
            problems.append("index.txt has a line of %d fields" % len(fields))
            continue
        serial = fields[3].decode()
        serials.append(int(serial, 16))
        certificate = read(folder, "certificates/%s.pem" % serial)
        if not certificate or b"-----END CERTIFICATE-----" not in certificate:
            problems.append("certificates/%s.pem is missing or cut short" % serial)
    serial_file = read(folder, "serial.txt")
    if serials:
        try:
            if int(serial_file.strip(), 16) <= max(serials):
                problems.append("serial.txt is not past every serial")
        except (ValueError, AttributeError):
            problems.append("serial.txt does not read")
    if os.path.exists(os.path.join(folder, ".tessaro-backup")):
        problems.append("a backup is left")
    return problems


def prepared_ca(base):
    folder = os.path.join(base, "ca")
    shutil.copytree(DATA, folder)
    # The CA's subject, saved as its CA data: "CA creation" below makes the CA of them again.
    cli(folder, "init", "--days", "3650", "--subject", "/C=GB/CN=Home Root CA")
    out = os.path.join(base, "out")
    os.makedirs(out)
    for name in ("one", "two"):
        cli(folder, "new", "--type", "server", "--cn", name + ".example.test", "--days", "90", "--out-dir", out)
    # A CA made elsewhere, for the import.
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-days", "3650", "-subj",
                    "/C=GB/O=Elsewhere/CN=Elsewhere CA", "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-passout", "file:" + PASSWORD,
                    "-keyout", os.path.join(base, "foreign.key"), "-out", os.path.join(base, "foreign.pem")],
                   check=True, capture_output=True)
    return folder


OUT = None


def operations(base):
    out = os.path.join(base, "out")
    return {
        "issue": ["new", "--type", "server", "--cn", "three.example.test", "--days", "90", "--out-dir", out],
        "revoke": ["revoke", "01", "--reason", "keyCompromise"],
        "crl": ["crl"],
        "renew": ["renew", "02", "--days", "60"],
        "CA creation": ["init", "--days", "3650", "--replace"],
        "import": ["import-ca", "--key", os.path.join(base, "foreign.key"), "--cert", os.path.join(base, "foreign.pem"),
                   "--key-password-file", PASSWORD, "--replace"],
    }


def main():
    global PASSWORD
    base = tempfile.mkdtemp(prefix="tessaro-crash-")
    PASSWORD = os.path.join(base, "password")
    with open(PASSWORD, "w") as f:
        f.write("crash states\n")
    tried = 0
    failures = []
    try:
        prepared = prepared_ca(base)
        for operation, arguments in operations(base).items():
            work = os.path.join(base, "work")  # one path for every run, so the trace's paths hold
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(prepared, work, symlinks=True)
            before = {name: read(work, name) for name in ("index.txt", "serial.txt", "cacert.pem")}
            model = Model(work)
            trace_file = os.path.join(base, "trace")
            run = subprocess.run(["strace", "-f", "-qq", "-xx", "-y", "-s", "1000000", "-e", "trace=" + TRACED,
                                  "-o", trace_file, CLI, "--workdir", work, "--password-file", PASSWORD,
                                  *arguments], env=ENV, capture_output=True)
            if run.returncode != 0:
                help_text = cli(work, arguments[0], "--help", check=False).stdout.decode()
                raise SystemExit("%s failed (%d): %s\n%s" % (operation, run.returncode,
                                                           run.stderr.decode(errors="replace"), help_text))
            after = {name: read(work, name) for name in ("index.txt", "serial.txt", "cacert.pem")}
            with open(trace_file, encoding="latin-1") as f:
                trace = f.read()
            calls, reported = replay(trace, work, model)
            if not calls:
                raise SystemExit("%s: no call recorded (%d lines of trace): %s" % (
                    operation, trace.count("\n"), run.stderr.decode(errors="replace")))
            if reported is None:
                reported = len(calls)
            if os.environ.get("CRASH_STATES_CALLS"):
                for number, call in enumerate(calls, 1):
                    print(operation, number, call[0].replace(work, "."))
            seen = set()
            states = []
            def keep(prefix, kind, state):
                key = hashlib.sha256(repr(sorted(state.items())).encode()).hexdigest()
                if key not in seen:
                    seen.add(key)
                    states.append((prefix, kind, state))

            for prefix in range(0, len(calls) + 1):
                sampled = prefix % STEP == 0 or prefix in (len(calls), reported)
                if sampled:
                    for kind in ("all", "synced", "names", "data"):
                        keep(prefix, kind, model.state(kind))
                if prefix == len(calls):
                    break
                description, apply, write = calls[prefix]
                # The next write cut in half by the power cut, everything before it on the disk.
                if (prefix + 1) % STEP == 0 and write:
                    torn = copy.deepcopy(model)
                    path, content, offset = write
                    torn.write(path, content, offset, len(content) // 2)
                    keep(prefix + 1, "torn", torn.state("all"))
                apply(model)
            for prefix, kind, state in states:
                folder = os.path.join(base, "state")
                shutil.rmtree(folder, ignore_errors=True)
                materialize(state, work, folder)
                tried += 1
                verify = cli(folder, "log", "--verify", check=False)
                problems = []
                if verify.returncode != 0:
                    problems.append("the journal does not verify: " + verify.stderr.decode(errors="replace"))
                problems += database_problems(folder)
                now = {name: read(folder, name) for name in ("index.txt", "serial.txt", "cacert.pem")}
                done = all(now[n] == after[n] for n in now)
                undone = all(now[n] == before[n] for n in now)
                if prefix >= reported and not done:
                    problems.append("reported done, but lost: " + ", ".join(n for n in now if now[n] != after[n]))
                elif not done and not undone:
                    problems.append("half done: done " + ", ".join(n for n in now if now[n] == after[n] != before[n])
                                    + "; not done " + ", ".join(n for n in now if now[n] == before[n] != after[n])
                                    + "; neither " + ", ".join(n for n in now if now[n] not in (before[n], after[n])))
                if problems:
                    failures.append("%s, after call %d of %d (%s), %s: %s" % (
                        operation, prefix, len(calls), calls[prefix - 1][0] if prefix else "none", kind,
                        "; ".join(problems)))
            print("%s: %d calls, success reported after call %d, %d crash states" % (
                operation, len(calls), reported, len(states)), flush=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("Crash states tried: %d (%s), failures: %d" % (
        tried, "every prefix" if STEP == 1 else "every %dth prefix" % STEP, len(failures)))
    for failure in failures[:40]:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
