#!/usr/bin/env python3
"""Loading and saving subtitle files, side by side with other readers.

Generates a SubRip file (CR LF, some Japanese) and a MicroDVD file of the same
entries, then runs in interleaved rounds, on the same files:
  ours:   load into the entry table, the readers alone, save (headless)
  floor:  fgets with a 4096-byte buffer; write(2) of the saved bytes with fsync
  others: ffmpeg reading and splitting the SubRip file; Python's srt module
and prints medians, MB/s, entries/s, peak memory and the ratios.

Our figures and the floors are timed inside the program (no start-up); ffmpeg
and Python are timed as whole processes (their start-up is included, which is
small beside their run). Peak memory is the process's maximum resident size.

  bench/subfiles/compare.py [--entries N] [--rounds R] [--work DIR] [--bench PATH]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def build_bench():
    build = os.path.join(ROOT, "build-bench-subfiles")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKIRVO_BENCH=ON", "-DKIRVO_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "bench_subfiles"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "bench", "subfiles", "bench_subfiles")


def run_measured(argv):
    """Runs argv with wait4 for its own peak memory; returns (wall s, peak KB, status, stdout)."""
    t0 = time.perf_counter()
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        os.dup2(w, 1)
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 2)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(w)
    chunks = []
    while True:
        data = os.read(r, 65536)
        if not data:
            break
        chunks.append(data)
    os.close(r)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - t0
    return wall, usage.ru_maxrss, os.waitstatus_to_exitcode(status), b"".join(chunks).decode()


def ours(bench, *args):
    wall, peak, status, out = run_measured([bench, *args])
    if status != 0:
        sys.exit(f"{' '.join(args)}: exit status {status}")
    fields = dict(kv.split("=", 1) for kv in out.split())
    return float(fields["seconds"]), int(fields["peak_kb"]), int(fields["entries"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--work", default="/tmp/kirvo-bench-subfiles")
    ap.add_argument("--bench", help="a built bench_subfiles (default: build it in build-bench-subfiles)")
    opts = ap.parse_args()

    bench = opts.bench or build_bench()
    os.makedirs(opts.work, exist_ok=True)
    srt = os.path.join(opts.work, "bench.srt")
    sub = os.path.join(opts.work, "bench.sub")
    subprocess.run([bench, "generate", "srt", str(opts.entries), srt], check=True)
    subprocess.run([bench, "generate", "sub", str(opts.entries), sub], check=True)
    sizes = {srt: os.path.getsize(srt), sub: os.path.getsize(sub)}
    for path in (srt, sub):  # into the page cache
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass

    py_srt = ("import srt, sys\n"
              "n = sum(1 for _ in srt.parse(open(sys.argv[1], encoding='utf-8').read()))\n"
              "print(n)\n")
    ffmpeg = ["ffmpeg", "-nostdin", "-v", "error", "-i", srt, "-map", "0", "-c:s", "copy", "-f", "null", "-"]

    results = {}  # name -> list of (seconds, peak KB)
    entries = {}

    def add(name, seconds, peak, count, size):
        results.setdefault(name, []).append((seconds, peak))
        entries[name] = (count, size)

    saved_srt = os.path.join(opts.work, "saved.srt")
    saved_sub = os.path.join(opts.work, "saved.sub")
    plain = os.path.join(opts.work, "plain.out")
    for rnd in range(opts.rounds):
        print(f"round {rnd + 1}/{opts.rounds}", file=sys.stderr)
        for kind, path in (("srt", srt), ("sub", sub)):
            s, p, n = ours(bench, "fgets", path)
            add(f"fgets 4096 ({kind})", s, p, n, sizes[path])
            s, p, n = ours(bench, "load", path)
            add(f"load into table ({kind})", s, p, n, sizes[path])
            s, p, n = ours(bench, "read", path)
            add(f"readers alone ({kind})", s, p, n, sizes[path])
        wall, peak, status, _ = run_measured(ffmpeg)
        if status != 0:
            sys.exit(f"ffmpeg: exit status {status}")
        add("ffmpeg demux (srt)", wall, peak, opts.entries, sizes[srt])
        wall, peak, status, out = run_measured(["/usr/bin/python3", "-c", py_srt, srt])
        if status != 0:
            sys.exit(f"python srt: exit status {status}")
        add("python3 srt (srt)", wall, peak, int(out.strip()), sizes[srt])
        for kind, path, saved in (("srt", srt, saved_srt), ("sub", sub, saved_sub)):
            s, p, n = ours(bench, "save", path, saved, kind)
            add(f"save ({kind})", s, p, n, os.path.getsize(saved))
            s, p, _ = ours(bench, "write", saved, plain)
            add(f"plain write+fsync ({kind})", s, p, 0, os.path.getsize(saved))

    def med(name):
        return statistics.median(s for s, _ in results[name])

    print(f"\n{opts.entries} entries; SubRip {sizes[srt] / 1e6:.1f} MB, MicroDVD {sizes[sub] / 1e6:.1f} MB; "
          f"median of {opts.rounds} rounds\n")
    print(f"{'operation':28} {'seconds':>8} {'MB/s':>8} {'entries/s':>11} {'peak MB':>8} {'peak/size':>9}")
    for name in results:
        s = med(name)
        count, size = entries[name]
        peak = max(p for _, p in results[name]) / 1024
        eps = f"{count / s:11.3g}" if count else f"{'':11}"
        print(f"{name:28} {s:8.3f} {size / 1e6 / s:8.1f} {eps} {peak:8.1f} {peak * 1024 * 1024 / size:9.2f}")

    print("\nratios (time / time)")
    for kind in ("srt", "sub"):
        print(f"  load into table / fgets ({kind}):   {med(f'load into table ({kind})') / med(f'fgets 4096 ({kind})'):6.2f}"
              "   (goal: under 3)")
        print(f"  readers alone / fgets ({kind}):     {med(f'readers alone ({kind})') / med(f'fgets 4096 ({kind})'):6.2f}")
    print(f"  ffmpeg / load into table (srt):     {med('ffmpeg demux (srt)') / med('load into table (srt)'):6.2f}")
    print(f"  python srt / load into table (srt): {med('python3 srt (srt)') / med('load into table (srt)'):6.2f}")
    for kind in ("srt", "sub"):
        print(f"  save / plain write ({kind}):        {med(f'save ({kind})') / med(f'plain write+fsync ({kind})'):6.2f}"
              "   (goal: under 3)")


if __name__ == "__main__":
    main()
