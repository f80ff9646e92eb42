#!/usr/bin/env python3
"""Times a slow HotSync over the network against the same over a folder.

    netsync_bench.py BIN_DIR [--sizes 6000,60000] [--runs 3]

BIN_DIR holds hotsync, setupkit and Zozeziv.so (best a Release build). For
each size a HotSync home with the conduit and a handheld holding that many
cards are made (not timed); then the same slow HotSync, which copies every
card to the desktop, runs over the folder (`hotsync sync --handheld`) and
over the network on the loopback address (`hotsync sync --listen` with
`hotsync handheld serve` connecting), each from the same starting files.
It prints the wall time (median of the runs), the cards per second and
the ratio of the two; it asserts nothing.
"""

import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

# The HotSync benchmark's layout of a category area, written once.
from hotsync_bench import category_area

PALM_EPOCH_OFFSET = 2082844800
USER = "Bench User"
BASE_TIME = 1764000000
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def card(i):
    front = b"front text of card %d" % i
    back = b"the back of card number %d, a longer answer" % i
    return (struct.pack(">IBBB", BASE_TIME, i % 6, len(front) + 1, len(back) + 1)
            + front + b"\0" + back + b"\0\0")


def vocab_pdb(n):
    """A card database of n cards, as the handheld application keeps it."""
    records = [(0x100000 + i, i % 4, card(i)) for i in range(n)]
    app_info = category_area() + bytes(16)
    app_offset = 78 + 8 * n + 2
    offset = app_offset + len(app_info)
    entries = bytearray()
    body = bytearray()
    for unique_id, category, data in records:
        entries += struct.pack(">IB", offset + len(body), category)
        entries += unique_id.to_bytes(3, "big")
        body += data
    head = bytearray(78)
    head[0:5] = b"Vocab"
    modified = BASE_TIME - 86400
    struct.pack_into(">HHIIIIII4s4sIIH", head, 32, 0x0008, 0,
                     modified - 86400 * 30 + PALM_EPOCH_OFFSET,
                     modified + PALM_EPOCH_OFFSET, 0, n, app_offset, 0,
                     b"DATA", b"MInd", 0x100000 + n, 0, n)
    return bytes(head) + bytes(entries) + b"\0\0" + app_info + bytes(body)


def run(cmd, env, cwd=None):
    r = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if r.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(cmd), r.stdout.decode("latin1")))
    return r.stdout.decode("latin1")


def config_file():
    for name in sorted(os.listdir(os.path.join(REPO, "installer"))):
        if not name.endswith(".cfg"):
            continue
        path = os.path.join(REPO, "installer", name)
        with open(path, encoding="latin1") as f:
            if re.search(r"^DLL_INSTALL\s*=\s*Zozeziv\.so\s*$", f.read(), re.M):
                return path
    sys.exit("no configuration file in installer/ names Zozeziv.so")


def set_up(bin_dir, root, n):
    """A home with the conduit and a handheld of n cards below root."""
    env = dict(os.environ, HOTSYNC_HOME=os.path.join(root, "home"),
               HOTSYNC_NOW=str(BASE_TIME), TZ="CET-1", HOTSYNC_ACP="1252")
    hotsync = os.path.join(bin_dir, "hotsync")
    download = os.path.join(root, "download")
    os.makedirs(download)
    shutil.copy(os.path.join(bin_dir, "Zozeziv.so"), download)
    config = config_file()
    shutil.copy(config, download)
    run([hotsync, "users", "add", USER], env)
    run([os.path.join(bin_dir, "setupkit"), "install", os.path.basename(config)],
        env, cwd=download)
    handheld = os.path.join(root, "handheld")
    run([hotsync, "handheld", "init", handheld, "--user", USER], env)
    with open(os.path.join(handheld, "Vocab.pdb"), "wb") as f:
        f.write(vocab_pdb(n))
    return env


def over_folder(bin_dir, root, env):
    start = time.perf_counter()
    run([os.path.join(bin_dir, "hotsync"), "sync", "--handheld",
         os.path.join(root, "handheld"), "--mode", "slow", "--no-progress"], env)
    return time.perf_counter() - start


def over_network(bin_dir, root, env):
    hotsync = os.path.join(bin_dir, "hotsync")
    host = subprocess.Popen([hotsync, "sync", "--listen", "127.0.0.1:0",
                             "--mode", "slow", "--no-progress"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    line = host.stdout.readline().decode("latin1")
    m = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not m:
        sys.exit("the host does not listen: " + line)
    start = time.perf_counter()
    run([hotsync, "handheld", "serve", os.path.join(root, "handheld"),
         "--connect", "127.0.0.1:" + m.group(1)], env)
    rest = host.stdout.read().decode("latin1")
    if host.wait() != 0:
        sys.exit("the host failed:\n" + line + rest)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--sizes", default="6000,60000")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    args.bin_dir = os.path.abspath(args.bin_dir)
    work = tempfile.mkdtemp(prefix="netsync-bench-")
    try:
        print("%8s  %12s  %12s  %12s  %12s  %6s" % (
            "cards", "folder s", "cards/s", "network s", "cards/s", "ratio"))
        for n in [int(s) for s in args.sizes.split(",")]:
            fresh = os.path.join(work, "fresh-%d" % n)
            env = set_up(args.bin_dir, fresh, n)
            times = {"folder": [], "network": []}
            for _ in range(args.runs):
                for way, fn in (("folder", over_folder), ("network", over_network)):
                    # Each run starts from the same files, where they were
                    # made: the home names its own folders.
                    pristine = os.path.join(work, "pristine")
                    shutil.copytree(fresh, pristine, symlinks=True)
                    times[way].append(fn(args.bin_dir, fresh, env))
                    shutil.rmtree(fresh)
                    os.rename(pristine, fresh)
            folder = statistics.median(times["folder"])
            network = statistics.median(times["network"])
            print("%8d  %12.3f  %12.0f  %12.3f  %12.0f  %6.2f" % (
                n, folder, n / folder, network, n / network, network / folder))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
