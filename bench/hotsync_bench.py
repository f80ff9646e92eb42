#!/usr/bin/env python3
"""Times whole HotSyncs through the `hotsync` program over generated data.

    hotsync_bench.py BIN_DIR [--sizes 6000,60000] [--runs 5] [--only SCENARIO]

BIN_DIR holds hotsync, setupkit and Zozeziv.so (a Release build: see
run_bench.sh). For every scenario and size a fresh HotSync home, handheld
and desktop are made (not timed), then one `hotsync sync` runs and is timed:
wall time (median of the runs), CPU time of the process (user + system) and
its peak resident size. Beside it a floor reads every input file and
writes every file the HotSync changed, with the bytes it wrote and as many
fsync calls on files and on folders as it made (counted once with strace
when that is installed), each after the write or the rename that gives it
work, as a HotSync's own are;
a file written as a byte copy (the desktop file's backup, the previous
.pdb kept) has its source read again, as the copy does. The floor runs
three times after each HotSync; its median over all of them counts.

It prints figures and asserts nothing.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

PALM_EPOCH_OFFSET = 2082844800
USER = "Bench User"
DB_NAME = "Bench"
CARD_NAME = "Cards"
BASE_TIME = 1764000000  # a fixed moment of late 2025, seconds since 1970

FLOOR_REPEATS = 3  # floors timed per HotSync run; the median counts

SCENARIOS = [
    ("slow", "slow sync of a .dat pairing"),
    ("slow-bak", "slow sync, handheld last synced elsewhere (.BAK)"),
    ("fast", "fast sync"),
    ("hh-to-card", "handheld overwrites card file (previous version)"),
    ("card-to-hh", "card file overwrites handheld"),
]


# ---- file formats -----------------------------------------------------------

def category_area():
    area = bytearray(276)
    for index, name in enumerate(["Unfiled", "One", "Two", "Three"]):
        raw = name.encode("ascii")
        area[2 + 16 * index:2 + 16 * index + len(raw)] = raw
        area[258 + index] = index
    area[274] = 3
    return bytes(area)


def card_record(front, back, value, when):
    return (struct.pack(">IBBB", when, value, len(front) + 1, len(back) + 1)
            + front + b"\0" + back + b"\0" + b"\0")


def pdb_bytes(name, records, modified):
    """A Palm record database. records: (id, attributes, category, data),
    the attributes as a file keeps them; modified: seconds since 1970."""
    count = len(records)
    app_info = category_area() + bytes(16)
    app_offset = 78 + 8 * count + 2  # the customary gap after the list
    offset = app_offset + len(app_info)
    entries = bytearray()
    body = bytearray()
    for unique_id, attributes, category, data in records:
        entries += struct.pack(">IB", offset + len(body),
                               attributes | category)
        entries += unique_id.to_bytes(3, "big")
        body += data
    head = bytearray(78)
    raw_name = name.encode("ascii")
    head[0:len(raw_name)] = raw_name
    seed = max([r[0] for r in records] + [0]) + 1
    struct.pack_into(">HHIIIIII4s4sIIH", head, 32, 0x0008, 0,
                     modified - 86400 * 30 + PALM_EPOCH_OFFSET,
                     modified + PALM_EPOCH_OFFSET, 0, count, app_offset, 0,
                     b"DATA", b"MInd", seed, 0, count)
    return bytes(head) + bytes(entries) + b"\0\0" + app_info + bytes(body)


def product_file(records):
    """records: (id, attribute byte, category, front, back, value)."""
    data = bytearray(struct.pack(">I", len(records)))
    for rid, attributes, category, _, _, _ in records:
        data += struct.pack(">I", ((attributes | category) << 24) | rid)
    data += category_area()
    data += struct.pack(">IIII", 0, 0, 0, 0)
    for _, _, _, front, back, value in records:
        data += struct.pack(">IB", BASE_TIME, value)
        data += struct.pack(">H", len(front)) + front
        data += struct.pack(">H", len(back)) + back
    return bytes(data)


def text_field(raw, size):
    raw = raw[:size]
    return bytes([len(raw)]) + raw + bytes(size - len(raw))


def card_file(cards):
    notice = b"\xff Diesen Eintrag NICHT loeschen! www.dudozod.de/dl"
    fonts = b"Times New Roman\xffTimes New Roman"
    data = bytearray(text_field(notice, 255) + text_field(fonts, 255)
                     + bytes(838 - 512))
    for number, (front, back, value) in enumerate(cards):
        data += (text_field(front, 255) + text_field(back, 255)
                 + text_field(b"Note %d" % number, 255)
                 + struct.pack("<I", value) + text_field(b"Nomen", 32)
                 + text_field(b"A1", 32))
    return bytes(data)


def texts(i, changed=False):
    mark = b" (changed)" if changed else b""
    return (b"front text of card %d%s" % (i, mark),
            b"the back of card number %d, a longer answer%s" % (i, mark))


# ---- scenarios ----------------------------------------------------------------

def pick(n, every, offset):
    return set(range(offset, n, every))


def make_dat_pairing(n, user_dir, handheld, with_backup):
    """A handheld database and its .dat file, about 1% changed on each side:
    modified, added and deleted records on both."""
    hh_changed, hh_deleted = pick(n, 200, 3), pick(n, 400, 7)
    dt_changed, dt_deleted = pick(n, 200, 101), pick(n, 400, 207)
    base = []
    for i in range(n):
        front, back = texts(i)
        base.append((0x100000 + i, 0, i % 4, front, back, i % 6))
    desktop = []
    for rid, _, cat, front, back, value in base:
        i = rid - 0x100000
        if i in dt_changed:
            f, b = texts(i, True)
            desktop.append((rid, 0x40, cat, f, b, value))
        elif i in dt_deleted:
            desktop.append((rid, 0x80, cat, front, back, value))
        else:
            desktop.append((rid, 0, cat, front, back, value))
    for k in range(n // 400):
        f, b = texts(n + k)
        desktop.append((0, 0x40, k % 4, f, b, 0))
    records = []
    for rid, _, cat, front, back, value in base:
        i = rid - 0x100000
        if i in hh_changed:
            f, b = texts(i, True)
            records.append((rid, 0x40, cat, card_record(f, b, value, BASE_TIME)))
        elif i in hh_deleted:
            records.append((rid, 0xC0, cat, card_record(front, back, value,
                                                         BASE_TIME)))
        else:
            records.append((rid, 0, cat, card_record(front, back, value,
                                                     BASE_TIME)))
    for k in range(n // 400):
        f, b = texts(2 * n + k)
        records.append((0x200000 + k, 0x40, k % 4,
                        card_record(f, b, 0, BASE_TIME)))
    with open(os.path.join(user_dir, DB_NAME + ".dat"), "wb") as f:
        f.write(product_file(desktop))
    if with_backup:
        with open(os.path.join(user_dir, DB_NAME + ".BAK"), "wb") as f:
            f.write(product_file(base))
    with open(os.path.join(handheld, DB_NAME + ".pdb"), "wb") as f:
        f.write(pdb_bytes(DB_NAME, records, BASE_TIME))


def make_card_pairing(n, card_dir, handheld, handheld_newer):
    cards = []
    records = []
    for i in range(n):
        front, back = texts(i)
        cards.append((front, back, i % 6))
        f, b = texts(i, i % 100 == 5)
        records.append((0x100000 + i, 0x40 if i % 100 == 5 else 0, 0,
                        card_record(f, b, i % 6, BASE_TIME)))
    card_path = os.path.join(card_dir, CARD_NAME + ".kkt")
    with open(card_path, "wb") as f:
        f.write(card_file(cards))
    # The newer side wins: the card file's time is shifted by an hour when
    # compared, so a day apart decides it either way.
    hh_time = BASE_TIME + (86400 if handheld_newer else -86400)
    with open(os.path.join(handheld, CARD_NAME + ".pdb"), "wb") as f:
        f.write(pdb_bytes(CARD_NAME, records, hh_time))
    os.utime(card_path, (BASE_TIME, BASE_TIME))
    return card_path


def run(cmd, env, cwd=None):
    r = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stdout.decode(
            "utf-8", "replace")))
    return r.stdout.decode("utf-8", "replace")


def set_up(bin_dir, root, scenario, n):
    """A HotSync home with the conduit installed, a user, a handheld and the
    desktop files. Returns the environment, the hotsync arguments and the
    folders whose files count."""
    home = os.path.join(root, "home")
    env = dict(os.environ, HOTSYNC_HOME=home, HOTSYNC_ACP="1252",
               LANG="C.UTF-8", TZ="UTC")
    env.pop("LC_ALL", None)
    hotsync = os.path.join(bin_dir, "hotsync")
    run([hotsync, "users", "add", USER], env)
    download = os.path.join(root, "download")
    os.makedirs(download)
    shutil.copy(os.path.join(bin_dir, "Zozeziv.so"), download)
    cfg = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                       "installer", "conduit-linux.cfg")
    shutil.copy(cfg, download)
    run([os.path.join(bin_dir, "setupkit"), "install", "conduit-linux.cfg"],
        env, cwd=download)
    handheld = os.path.join(root, "handheld")
    run([hotsync, "handheld", "init", handheld, "--user", USER], env)
    user_dir = None
    for line in run([hotsync, "users", "list"], env).splitlines():
        parts = line.split("\t")
        if parts[0] == USER and len(parts) > 1:
            user_dir = parts[1]
    folders = [handheld, user_dir]
    args = [hotsync, "sync", "--handheld", handheld, "--no-progress"]
    if scenario in ("slow", "slow-bak", "fast"):
        make_dat_pairing(n, user_dir, handheld, scenario != "slow")
        args += ["--mode", "fast" if scenario == "fast" else "slow"]
    else:
        card_dir = os.path.join(root, "Dudozod")
        os.makedirs(card_dir)
        folders.append(card_dir)
        card = make_card_pairing(n, card_dir, handheld,
                                 scenario == "hh-to-card")
        run([hotsync, "registry", "--card-file", card], env)
        if scenario == "hh-to-card":
            # A previous version to replace.
            shutil.copy(card, card + ".bak")
    return env, args, folders


def snapshot(folders):
    files = {}
    for folder in folders:
        for dirpath, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(dirpath, name)
                st = os.stat(path)
                files[path] = (st.st_size, st.st_mtime_ns, st.st_ino)
    return files


def database_bytes(folders):
    """The bytes of the database's files: desktop file, backup (or previous
    version), .pdb."""
    total = 0
    for path, (size, _, _) in snapshot(folders).items():
        if path.endswith((".pdb", ".dat", ".BAK", ".kkt", ".kkt.bak")):
            total += size
    return total


def timed(args, env):
    """Wall time, CPU time and peak resident size of one run, and its exit
    status. The peak comes from /usr/bin/time when there is one: a child
    forked straight from this (large) process would count its size."""
    report = None
    command = list(args)
    if os.access("/usr/bin/time", os.X_OK):
        report = tempfile.NamedTemporaryFile(mode="r", suffix=".rss")
        command = ["/usr/bin/time", "-q", "-f", "%M %x", "-o", report.name] + command
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss * 1024
    if report is not None:
        fields = report.read().split()
        report.close()
        peak = int(fields[0]) * 1024
        code = int(fields[1]) if len(fields) > 1 else code
    return wall, usage.ru_utime + usage.ru_stime, peak, code


def count_fsyncs(args, env):
    """The fsync and fdatasync calls of one run: (on files, on folders), or
    None without strace. A folder is synced after a file was renamed into
    it, which makes it write; a file after it was written."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as out:
        subprocess.run(["strace", "-f", "-y", "-qq", "-o", out.name, "-e",
                        "trace=fsync,fdatasync"] + args, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        files = folders = 0
        for line in out.read().splitlines():
            start = line.find("sync(")
            if start < 0:
                continue
            opened = line.find("<", start)
            closed = line.find(">)", opened)
            path = line[opened + 1:closed] if 0 <= opened < closed else ""
            if os.path.isdir(path):
                folders += 1
            else:
                files += 1
        return files, folders


def floor(before, after, fsyncs, scratch, copies):
    """Reads what was there and writes what changed, as fast as it goes,
    with as many fsync calls on files and on folders as the HotSync made,
    each with the same work to do: a file is synced once written, a folder
    once a file was renamed into it. A file written as a byte copy of
    another (the backup of the desktop file, the kept previous .pdb) has
    its source read once more, as a copy reads it."""
    written = [p for p, st in after.items() if before.get(p) != st]
    contents = {}
    for p in written:
        with open(p, "rb") as f:
            contents[p] = f.read()
    file_syncs, folder_syncs = fsyncs if fsyncs is not None else (len(written), 0)
    start = time.perf_counter()
    for p in before:
        if os.path.exists(p):
            with open(p, "rb") as f:
                f.read()
    # The written files first, then (when the HotSync synced more) small
    # files standing for the ones it wrote and removed again.
    pieces = [contents[p] for p in written]
    while len(pieces) < max(file_syncs, folder_syncs):
        pieces.append(b"\0")
    for k, data in enumerate(pieces):
        if k < len(written) and written[k] in copies:
            with open(copies[written[k]], "rb") as f:
                f.read()
        target = os.path.join(scratch, "out%d" % k)
        with open(target + ".tmp", "wb") as f:
            f.write(data)
            f.flush()
            if k < file_syncs:
                os.fsync(f.fileno())
        os.rename(target + ".tmp", target)
        if k < folder_syncs:
            fd = os.open(scratch, os.O_RDONLY)
            os.fsync(fd)
            os.close(fd)
    return time.perf_counter() - start


def copied_from(before, after, originals):
    """Written files that are byte copies of another file (the backup of the
    saved desktop file; the previous .pdb the host keeps): written -> the
    file to read in its place (the copy itself when its source is gone)."""
    written = [p for p, st in after.items() if before.get(p) != st]
    contents = {}
    for p in written:
        with open(p, "rb") as f:
            contents[p] = f.read()
    copies = {}
    for p in written:
        data = contents[p]
        if len(data) < 4096:
            continue
        source = None
        for q in written:
            if q != p and q not in copies and contents[q] == data:
                source = q
                break
        if source is None:
            for q, old in originals.items():
                if q != p and old == data:
                    source = q if os.path.exists(q) and q not in contents else p
                    break
        if source is not None:
            copies[p] = source
    return copies


def measure(bin_dir, work, scenario, n, runs):
    walls, cpus, rss, floors = [], [], [], []
    db_bytes = 0
    fsyncs = None
    for r in range(runs):
        root = os.path.join(work, "%s-%d-%d" % (scenario, n, r))
        os.makedirs(root)
        env, args, folders = set_up(bin_dir, root, scenario, n)
        if r == 0:
            # Counted on a copy of the set-up, not timed.
            copy = root + "-strace"
            shutil.copytree(root, copy, symlinks=True)
            fsyncs = count_fsyncs(
                [a.replace(root, copy) for a in args],
                dict(env, HOTSYNC_HOME=env["HOTSYNC_HOME"].replace(root, copy)))
            shutil.rmtree(copy)
        before = snapshot(folders)
        originals = {}
        for p in before:
            with open(p, "rb") as f:
                originals[p] = f.read()
        wall, cpu, peak, code = timed(args, env)
        if code not in (0, 1):
            sys.exit("%s at %d: hotsync exited with %d" % (scenario, n, code))
        after = snapshot(folders)
        # As the HotSync leaves them: a first slow sync makes the backup.
        db_bytes = database_bytes(folders)
        copies = copied_from(before, after, originals)
        originals = None
        # The floor is short and the machine noisy: several of it per run.
        for k in range(FLOOR_REPEATS):
            scratch = os.path.join(root, "floor%d" % k)
            os.makedirs(scratch)
            floors.append(floor(before, after, fsyncs, scratch, copies))
        walls.append(wall)
        cpus.append(cpu)
        rss.append(peak)
        shutil.rmtree(root)
    return {
        "wall": statistics.median(walls),
        "cpu": statistics.median(cpus),
        "rss": max(rss),
        "floor": statistics.median(floors),
        "bytes": db_bytes,
        "fsyncs": fsyncs,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--sizes", default="6000,60000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    args.bin_dir = os.path.abspath(args.bin_dir)
    work = tempfile.mkdtemp(prefix="hotsync-bench-")
    results = {}
    try:
        for key, _ in SCENARIOS:
            if args.only and key not in args.only.split(","):
                continue
            for n in sizes:
                results[(key, n)] = measure(args.bin_dir, work, key, n,
                                            args.runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    small, large = sizes[0], sizes[-1]
    print("median of %d runs; time is wall time of the whole hotsync run"
          % args.runs)
    print("%-50s %6s %8s %8s %7s %9s %9s" % (
        "scenario", "cards", "time s", "floor s", "x floor", "CPU s",
        "peak MiB"))
    for key, title in SCENARIOS:
        for n in sizes:
            r = results.get((key, n))
            if r is None:
                continue
            print("%-50s %6d %8.3f %8.3f %7.1f %9.3f %9.1f" % (
                title, n, r["wall"], r["floor"],
                r["wall"] / r["floor"] if r["floor"] > 0 else 0, r["cpu"],
                r["rss"] / 1048576))
    if len(sizes) > 1:
        print()
        print("%-50s %12s %12s %14s" % ("scenario", "time %d/%d" % (large, small),
                                        "RSS growth", "x file growth"))
        for key, title in SCENARIOS:
            a, b = results.get((key, small)), results.get((key, large))
            if a is None or b is None:
                continue
            rss_growth = b["rss"] - a["rss"]
            byte_growth = b["bytes"] - a["bytes"]
            print("%-50s %12.1f %10.1f MiB %14.2f" % (
                title, b["wall"] / a["wall"], rss_growth / 1048576,
                rss_growth / byte_growth if byte_growth > 0 else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
