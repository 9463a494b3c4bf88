#!/usr/bin/env python3
"""Hostile demo files through the programs, as a user would meet them.

From the golden demo files it makes damaged variants (mutants): cuts at every
chunk boundary and at random points, bit flips, counts and lengths set to 0,
-1, 2^31-1 and 2^32-1, NaN, infinities and huge values in float fields,
swapped chunk codes, duplicated records, pointer records turned back on
their own object (cycles), gzip-compressed variants and gzip bombs. Each
mutant goes through tyx-render (a few small frames), tyx-inspect --check and
the player (which runs until a time-out, then is asked to quit), under a time
and a memory limit, and each run is classified:

  ok     exit status 0 (the player: also a clean run until the time-out)
  clean  a non-zero exit status with exactly one line on standard error that
         starts with the program's name and names the file
  BAD    a signal, a hang, the memory limit, several or unclear lines, a
         line that does not name the file, or (the player) a log that grows
         past --log-limit in the run

The list of bad runs is printed at the end, with the mutant kept in the work
folder; the exit status is 1 when there was any. The same seed makes the same
mutants, so a finding can be replayed:

  hostile.py --bin build/release --golden tests/golden --seed 7 --count 400
  hostile.py --bin build/release --replay WORK/m0012/svg.Model_flip.tyx
  hostile.py --bin build/release --demos --pick endless_shader,crossings_10k

Needs an X display (scripts/with-display.sh gives one).
"""

import argparse
import gzip
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

CHUNK = re.compile(rb"[A-Z]{4}[\x01-\x04][\x01-\x04]")
INTERESTING_COUNTS = [0, 0xFFFFFFFFFFFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 1 << 40]
INTERESTING_INT32 = [0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000]
INTERESTING_FLOATS = [float("nan"), float("inf"), float("-inf"), 3.0e38, -3.0e38, 1.0e-45, 1.0e30, -1.0e30]


# --- the file's structure, as far as a black box can see it -----------------

def chunks(data):
    """Offsets of what looks like chunk headers (four capitals and a version)."""
    return [m.start() for m in CHUNK.finditer(data)]


def records(data):
    """Object and pointer records: (offset, kind, class name, id offset, id)."""
    found = []
    for m in re.finditer(rb"(FOBJ|FPTR)\x01\x01", data):
        at = m.end()
        if at + 8 > len(data):
            continue
        length = struct.unpack_from("<Q", data, at)[0]
        if length > 200 or at + 8 + length + 8 > len(data):
            continue
        name = data[at + 8:at + 8 + length]
        id_at = at + 8 + length
        found.append((m.start(), m.group(1).decode(), name, id_at, struct.unpack_from("<Q", data, id_at)[0]))
    return found


def count_fields(data):
    """Offsets of 8-byte values that look like counts or lengths (1 to 2^20)."""
    out = []
    for at in range(0, len(data) - 8):
        v = struct.unpack_from("<Q", data, at)[0]
        if 0 < v < (1 << 20) and data[at] != 0:
            out.append(at)
    return out


def int32_fields(data):
    out = []
    for at in range(0, len(data) - 4):
        v = struct.unpack_from("<I", data, at)[0]
        if 0 < v < 4096 and data[at] != 0 and data[at + 1] == 0:
            out.append(at)
    return out


def float_fields(data):
    """Offsets of 4-byte values that look like ordinary floats."""
    out = []
    for at in range(0, len(data) - 4):
        v = struct.unpack_from("<f", data, at)[0]
        if v == v and 1e-3 < abs(v) < 1e5 and data[at + 3] in range(0x38, 0x48) or data[at + 3] in range(0xb8, 0xc8):
            out.append(at)
    return out


# --- mutants -----------------------------------------------------------------

def put64(data, at, value):
    b = bytearray(data)
    struct.pack_into("<Q", b, at, value)
    return bytes(b)


def mutants_of(name, data, rng, cached):
    """(label, bytes, gzip?) for one golden file: every chunk-boundary cut, then
    random mutants of every kind. `cached` holds the structure scans."""
    heads = cached.setdefault(("chunks", name), chunks(data))
    recs = cached.setdefault(("records", name), records(data))
    out = []
    for at in heads:
        out.append(("cut-at-chunk-%d" % at, data[:at], False))
        out.append(("cut-in-chunk-%d" % (at + 3), data[:at + 3], False))

    def random_mutant():
        kind = rng.choice(["cut", "flip", "count", "int32", "float", "swap", "dup", "repeat", "cycle",
                           "retarget", "gzip", "gzip-cut", "splice"])
        if kind == "cut":
            at = rng.randrange(1, len(data))
            return "cut-%d" % at, data[:at], False
        if kind == "flip":
            b = bytearray(data)
            for _ in range(rng.randint(1, 8)):
                at = rng.randrange(len(b))
                b[at] ^= 1 << rng.randrange(8)
            return "flip", bytes(b), False
        if kind == "count":
            fields = cached.setdefault(("counts", name), count_fields(data))
            at = rng.choice(fields)
            value = rng.choice(INTERESTING_COUNTS)
            return "count-%d=%x" % (at, value), put64(data, at, value), False
        if kind == "int32":
            fields = cached.setdefault(("int32", name), int32_fields(data))
            at = rng.choice(fields)
            value = rng.choice(INTERESTING_INT32)
            b = bytearray(data)
            struct.pack_into("<I", b, at, value)
            return "int32-%d=%x" % (at, value), bytes(b), False
        if kind == "float":
            fields = cached.setdefault(("floats", name), float_fields(data))
            b = bytearray(data)
            value = rng.choice(INTERESTING_FLOATS)
            spots = [rng.choice(fields) for _ in range(rng.choice([1, 1, 4, 32]))]
            for at in spots:
                struct.pack_into("<f", b, at, value)
            return "float-%d=%s" % (spots[0], value), bytes(b), False
        if kind == "swap" and len(heads) > 1:
            a, c = rng.sample(heads, 2)
            b = bytearray(data)
            b[a:a + 6], b[c:c + 6] = data[c:c + 6], data[a:a + 6]
            return "swap-%d-%d" % (a, c), bytes(b), False
        if kind == "dup" and len(heads) > 1:
            i = rng.randrange(len(heads) - 1)
            a, c = heads[i], heads[i + 1]
            return "dup-%d" % a, data[:c] + data[a:c] + data[c:], False
        if kind == "repeat" and len(heads) > 1:
            i = rng.randrange(len(heads) - 1)
            a, c = heads[i], heads[i + 1]
            times = rng.choice([100, 5000])
            return "repeat-%d-x%d" % (a, times), data[:c] + data[a:c] * times + data[c:], False
        if kind == "cycle":
            # A pointer record given the identifier of an object of the same
            # class that holds it (or any other object of that class).
            ptrs = [r for r in recs if r[1] == "FPTR"]
            if ptrs:
                p = rng.choice(ptrs)
                owners = [r for r in recs if r[1] == "FOBJ" and r[2] == p[2]]
                holders = [r for r in owners if r[0] < p[0]] or owners
                if holders:
                    target = holders[-1] if rng.random() < 0.5 else rng.choice(holders)
                    return "cycle-%d->%d" % (p[0], target[4]), put64(data, p[3], target[4]), False
        if kind == "retarget":
            # An object record's identifier shared with another object (a
            # pointer then finds the first), or a pointer to a missing one.
            objs = [r for r in recs if r[1] == "FOBJ"]
            if len(objs) > 1:
                a, c = rng.sample(objs, 2)
                return "retarget-%d" % a[0], put64(data, a[3], c[4]), False
        if kind == "gzip":
            return "gzip", gzip.compress(data, 6), True
        if kind == "gzip-cut":
            packed = gzip.compress(data, 6)
            at = rng.randrange(10, len(packed))
            return "gzip-cut-%d" % at, packed[:at], True
        if kind == "splice" and len(heads) > 2:
            # A block of one place put in another.
            i, j = sorted(rng.sample(range(len(heads) - 1), 2))
            a, c = heads[i], heads[i + 1]
            at = heads[j]
            return "splice-%d-%d" % (a, at), data[:at] + data[a:c] + data[at:], False
        at = rng.randrange(1, len(data))
        return "cut-%d" % at, data[:at], False

    return out, random_mutant


def gzip_bombs(data):
    """Small gzip files that inflate far past what a demo may hold."""
    zeros = zlib.compressobj(9, zlib.DEFLATED, 31)
    bomb = zeros.compress(data)
    chunk = bytes(1 << 20)
    for _ in range(300):
        bomb += zeros.compress(chunk)
    bomb += zeros.flush()
    yield "gzip-bomb-zeros", bomb
    # A record whose class name claims 2^28 bytes that are really there.
    recs = records(data)
    if recs:
        at = recs[0][0] + 6
        z = zlib.compressobj(9, zlib.DEFLATED, 31)
        body = z.compress(data[:at]) + z.compress(struct.pack("<Q", 1 << 28))
        block = b"A" * (1 << 20)
        for _ in range(256):
            body += z.compress(block)
        body += z.compress(data[at + 8:]) + z.flush()
        yield "gzip-bomb-name", body


# --- running the programs ----------------------------------------------------

class Runner:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.data = os.path.join(work, "data")
        self.render = os.path.join(args.bin, "tools/render/tyx-render")
        self.inspect = os.path.join(args.bin, "tools/inspect/tyx-inspect")
        self.player = os.path.join(args.bin, "src/app/tyxplay")

    def limit(self):
        os.setsid()
        mem = self.args.memory << 20
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (mem, mem))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    def run(self, command, cwd, seconds, quit_at_timeout=False):
        """(status or -signal, stderr, seconds, max RSS in MiB, timed out)."""
        start = time.monotonic()
        err_path = os.path.join(cwd, "stderr.txt")
        with open(err_path, "wb") as err, open(os.devnull, "wb") as out:
            proc = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=err, preexec_fn=self.limit)
        timed_out = False
        status, usage = None, None
        while status is None:
            pid, st, ru = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                status, usage = st, ru
                break
            elapsed = time.monotonic() - start
            if elapsed > seconds and not timed_out:
                timed_out = True
                os.killpg(proc.pid, signal.SIGTERM if quit_at_timeout else signal.SIGKILL)
                # Asked to quit, the player ends after the frame it draws,
                # which its frame limit bounds.
                grace = time.monotonic() + 5 + (self.args.frame_limit if quit_at_timeout else 0)
            if timed_out and time.monotonic() > grace:
                os.killpg(proc.pid, signal.SIGKILL)
                grace = time.monotonic() + 1000
            time.sleep(0.02)
        proc.returncode = 0
        try:
            os.killpg(proc.pid, signal.SIGKILL)  # anything it left behind
        except ProcessLookupError:
            pass
        code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
        with open(err_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        return code, text, time.monotonic() - start, usage.ru_maxrss // 1024, timed_out

    def programs(self, path):
        """(name, command, seconds, runs until the time-out)."""
        a = self.args
        out = os.path.join(os.path.dirname(path), "f_%05d.png")
        yield ("tyx-render", [self.render, path, "--size", "160x90", "--fps", "10", "--start", "0", "--end", "0.3",
                              "--data", self.work, "--frame-limit", str(a.frame_limit), "-o", out], a.timeout, False)
        yield ("tyx-inspect", [self.inspect, "--check", path], a.timeout, False)
        if not a.no_player:
            yield ("tyxplay", [self.player, "--no-launcher", "--window", "320x180", "--msaa", "1", "--vsync", "off",
                               "--frame-limit", str(a.frame_limit), path], a.player_seconds, True)

    def classify(self, name, path, result):
        code, text, seconds, rss, timed_out = result
        lines = [l for l in text.splitlines() if l.strip() and not l.startswith("[") and not l.startswith("\r[")
                 and not re.match(r"^\s*\[?#*\.*\]?\s*\d+%", l)]
        if timed_out and name != "tyxplay":
            return "BAD", "hang (killed after %.0f s)" % seconds
        if code < 0:
            return "BAD", "killed by signal %d" % -code + (" (memory limit?)" if code == -6 else "")
        log = os.path.join(os.path.dirname(path), "demo.log")
        if name == "tyxplay" and os.path.exists(log) and os.path.getsize(log) > self.args.log_limit << 10:
            return "BAD", "demo.log grew to %d KiB in %.0f s (a line every frame?)" % (os.path.getsize(log) >> 10,
                                                                                        seconds)
        if code == 0:
            if timed_out and lines:
                return "BAD", "ran to the time-out with output: " + " | ".join(lines[:3])
            return "ok", ""
        if "bad_alloc" in text or "std::length_error" in text:
            return "BAD", "memory: " + " | ".join(lines[:2])
        if len(lines) != 1:
            return "BAD", "%d lines: %s" % (len(lines), " | ".join(lines[:4])[:300])
        line = lines[0]
        if not line.startswith(name + ": "):
            return "BAD", "unclear line: " + line[:200]
        if os.path.basename(path) not in line:
            return "BAD", "line does not name the file: " + line[:200]
        if re.search(r": (SVG registered |DEMO: Loaded demo)", line):
            return "BAD", "the reason is a line a good load writes too: " + line[:200]
        return "clean", line


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bin", required=True, help="the build folder (build/release)")
    p.add_argument("--golden", help="folder of golden .tyx files")
    p.add_argument("--files", nargs="*", default=[], help="golden files to use (default: all in --golden)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--count", type=int, default=20, help="random mutants")
    p.add_argument("--cuts", type=int, default=4, help="chunk-boundary cuts taken (all: -1)")
    p.add_argument("--bombs", action="store_true", help="add the gzip bombs")
    p.add_argument("--timeout", type=float, default=60, help="seconds a tool may take")
    p.add_argument("--player-seconds", type=float, default=4, help="seconds the player plays")
    p.add_argument("--frame-limit", type=float, default=10, help="--frame-limit of tyx-render and the player")
    p.add_argument("--memory", type=int, default=4096, help="address space limit, MiB")
    p.add_argument("--no-player", action="store_true")
    p.add_argument("--log-limit", type=int, default=8,
                   help="KiB the player's demo.log may reach in a run (a good run writes about 1)")
    p.add_argument("--work", help="work folder (kept); default a temporary one, removed when all is well")
    p.add_argument("--replay", nargs="*", default=[], help="run these files only")
    p.add_argument("--gen", help="tyx-gen, to make the data textures (default: BIN/tools/gen/tyx-gen)")
    p.add_argument("--demos", action="store_true",
                   help="add the demos of tyx-hostile-demos (BIN/tests/hostile/tyx-hostile-demos)")
    p.add_argument("--pick", help="only these of them, by name, comma-separated")
    args = p.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="tyx-hostile-")
    os.makedirs(work, exist_ok=True)
    gen = args.gen or os.path.join(args.bin, "tools/gen/tyx-gen")
    if not os.path.isdir(os.path.join(work, "data")):
        # The build's own data textures when it has them (target tyx_data).
        if os.path.isfile(os.path.join(args.bin, "data", "bluenoise256.png")):
            os.symlink(os.path.abspath(os.path.join(args.bin, "data")), os.path.join(work, "data"))
        else:
            subprocess.run([gen, "data", work], check=True, stdout=subprocess.DEVNULL)
    runner = Runner(args, work)
    rng = random.Random(args.seed)

    cases = []  # (label, bytes, gzip)
    if args.demos:
        folder = os.path.join(work, "demos")
        os.makedirs(folder, exist_ok=True)
        subprocess.run([os.path.join(args.bin, "tests/hostile/tyx-hostile-demos"), folder], check=True)
        picked = args.pick.split(",") if args.pick else None
        for f in sorted(os.listdir(folder)):
            if picked is None or f[:-4] in picked:
                args.replay.append(os.path.join(folder, f))
    if args.replay:
        for f in args.replay:
            with open(f, "rb") as fh:
                cases.append((os.path.splitext(os.path.basename(f))[0], fh.read(), f.endswith(".tyz")))
    if args.golden or args.files:
        files = args.files or sorted(os.path.join(args.golden, f) for f in os.listdir(args.golden) if f.endswith(".tyx"))
        cached = {}
        generators = []
        for f in files:
            with open(f, "rb") as fh:
                data = fh.read()
            stem = os.path.basename(f)[:-4]
            cuts, random_mutant = mutants_of(stem, data, rng, cached)
            if args.cuts >= 0 and len(cuts) > args.cuts:
                cuts = rng.sample(cuts, args.cuts)
            cases += [(stem + "_" + label, d, z) for label, d, z in cuts]
            generators.append((stem, random_mutant))
            if args.bombs:
                cases += [(stem + "_" + label, d, True) for label, d in gzip_bombs(data)]
        for _ in range(args.count):
            stem, random_mutant = rng.choice(generators)
            label, d, z = random_mutant()
            cases.append((stem + "_" + label, d, z))

    bad = []
    tally = {}
    for i, (label, data, packed) in enumerate(cases):
        folder = os.path.join(work, "m%04d" % i)
        os.makedirs(folder, exist_ok=True)
        safe = re.sub(r"[^A-Za-z0-9_.=+-]", "_", label)[:80]
        path = os.path.join(folder, safe + (".tyz" if packed else ".tyx"))
        with open(path, "wb") as fh:
            fh.write(data)
        os.symlink(os.path.join(work, "data"), os.path.join(folder, "data"))
        verdicts = []
        for name, command, seconds, quits in runner.programs(path):
            result = runner.run(command, folder, seconds, quits)
            verdict, why = runner.classify(name, path, result)
            tally[(name, verdict)] = tally.get((name, verdict), 0) + 1
            verdicts.append("%s %s" % (name, verdict))
            if verdict == "BAD":
                bad.append((path, name, why))
            if args.work or verdict == "BAD":
                shutil.copy(os.path.join(folder, "stderr.txt"), os.path.join(folder, name + ".stderr.txt"))
        print("%4d %-60s %s" % (i, safe[:60], ", ".join(verdicts)), flush=True)
        if not any(b[0] == path for b in bad) and not args.work:
            shutil.rmtree(folder)

    print("\nruns:", ", ".join("%s %s %d" % (n, v, c) for (n, v), c in sorted(tally.items())))
    for path, name, why in bad:
        print("BAD %s on %s: %s" % (name, path, why))
    if not bad and not args.work:
        shutil.rmtree(work)
    elif bad:
        print("mutants kept in", work)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
