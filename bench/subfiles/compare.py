#!/usr/bin/env python3
"""Loading and saving subtitle files, side by side with other readers.

For each size asked for, generates a SubRip file (CR LF, some Japanese) and a
MicroDVD file of the same entries, then runs in interleaved rounds, on the same
files:
  ours:   load into the entry table, the readers alone, save (headless)
  floor:  fgets with a 4096-byte buffer; write(2) of the saved bytes with fsync
  others: ffmpeg reading and splitting the SubRip file; Python's srt module
and prints medians, MB/s, µs and bytes per entry, peak memory and the ratios.

A ratio is taken within each round (our time and the floor's, measured one after
the other) and the median of those is printed with the lowest and highest, so that
a load on the machine that changes between rounds moves both sides of a ratio.

Our figures and the floors are timed inside the program (no start-up); ffmpeg
and Python are timed as whole processes (their start-up is included, which is
small beside their run). Peak memory is the process's own high-water mark; bytes
per entry are what the operation added to the resident size, over the entries.

  bench/subfiles/compare.py [--entries N[,N...]] [--rounds R] [--others-up-to N]
                            [--work DIR] [--bench PATH]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# (ours, floor, goal) of each ratio; the goals are the ones the code is held to.
RATIOS = [
    ("load into table (srt)", "fgets 4096 (srt)", 2.0),
    ("readers alone (srt)", "fgets 4096 (srt)", None),
    ("load into table (sub)", "fgets 4096 (sub)", 1.5),
    ("readers alone (sub)", "fgets 4096 (sub)", None),
    ("save (srt)", "plain write+fsync (srt)", 2.0),
    ("save (sub)", "plain write+fsync (sub)", 2.0),
    ("ffmpeg demux (srt)", "load into table (srt)", None),
    ("python3 srt (srt)", "load into table (srt)", None),
]
# Peak memory over the file's size, with its goal.
PEAK_GOALS = {"load into table (srt)": 1.3, "load into table (sub)": 1.8}


def build_bench():
    build = os.path.join(ROOT, "build-bench-subfiles")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKIRVO_BENCH=ON", "-DKIRVO_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "bench_subfiles"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "bench", "subfiles", "bench_subfiles")


def run_measured(argv):
    """Runs argv with wait4 for its peak memory; returns (wall s, peak KB, status, stdout)."""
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
    """(seconds, peak KB, base KB, entries) of one run of the bench program."""
    wall, peak, status, out = run_measured([bench, *args])
    if status != 0:
        sys.exit(f"{' '.join(args)}: exit status {status}")
    fields = dict(kv.split("=", 1) for kv in out.split())
    return (float(fields["seconds"]), int(fields["peak_kb"]), int(fields.get("base_kb", 0)),
            int(fields["entries"]))


def measure(bench, count, rounds, work, others):
    """Runs the rounds on files of count entries; returns the results of each operation."""
    os.makedirs(work, exist_ok=True)
    srt = os.path.join(work, "bench.srt")
    sub = os.path.join(work, "bench.sub")
    subprocess.run([bench, "generate", "srt", str(count), srt], check=True)
    subprocess.run([bench, "generate", "sub", str(count), sub], check=True)
    sizes = {srt: os.path.getsize(srt), sub: os.path.getsize(sub)}
    for path in (srt, sub):  # into the page cache
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass

    py_srt = ("import srt, sys\n"
              "n = sum(1 for _ in srt.parse(open(sys.argv[1], encoding='utf-8').read()))\n"
              "print(n)\n")
    ffmpeg = ["ffmpeg", "-nostdin", "-v", "error", "-i", srt, "-map", "0", "-c:s", "copy", "-f", "null", "-"]

    # name -> {"runs": [(seconds, peak KB, added KB)], "entries": n, "size": bytes}
    results = {}

    def add(name, seconds, peak, added, n, size):
        r = results.setdefault(name, {"runs": [], "entries": n, "size": size})
        r["runs"].append((seconds, peak, added))

    saved_srt = os.path.join(work, "saved.srt")
    saved_sub = os.path.join(work, "saved.sub")
    plain = os.path.join(work, "plain.out")
    for rnd in range(rounds):
        print(f"{count} entries: round {rnd + 1}/{rounds}  (load average {os.getloadavg()[0]:.1f})",
              file=sys.stderr)
        for kind, path in (("srt", srt), ("sub", sub)):
            s, p, b, n = ours(bench, "fgets", path)
            add(f"fgets 4096 ({kind})", s, p, p - b, n, sizes[path])
            s, p, b, n = ours(bench, "load", path)
            add(f"load into table ({kind})", s, p, p - b, n, sizes[path])
            s, p, b, n = ours(bench, "read", path)
            add(f"readers alone ({kind})", s, p, p - b, n, sizes[path])
        if others:
            wall, peak, status, _ = run_measured(ffmpeg)
            if status != 0:
                sys.exit(f"ffmpeg: exit status {status}")
            add("ffmpeg demux (srt)", wall, peak, peak, count, sizes[srt])
            wall, peak, status, out = run_measured(["/usr/bin/python3", "-c", py_srt, srt])
            if status != 0:
                sys.exit(f"python srt: exit status {status}")
            add("python3 srt (srt)", wall, peak, peak, int(out.strip()), sizes[srt])
        for kind, path, saved in (("srt", srt, saved_srt), ("sub", sub, saved_sub)):
            s, p, b, n = ours(bench, "save", path, saved, kind)
            add(f"save ({kind})", s, p, p - b, n, os.path.getsize(saved))
            s, p, b, _ = ours(bench, "write", saved, plain)
            add(f"plain write+fsync ({kind})", s, p, p - b, 0, os.path.getsize(saved))
    return results, sizes[srt], sizes[sub]


def median_seconds(r):
    return statistics.median(s for s, _, _ in r["runs"])


def report(count, rounds, results, srt_size, sub_size):
    print(f"\n{count} entries; SubRip {srt_size / 1e6:.1f} MB, MicroDVD {sub_size / 1e6:.1f} MB; "
          f"median of {rounds} rounds\n")
    print(f"{'operation':28} {'seconds':>8} {'MB/s':>8} {'µs/entry':>9} {'peak MB':>8} {'peak/size':>9} "
          f"{'B/entry':>8}")
    for name, r in results.items():
        s = median_seconds(r)
        n, size = r["entries"], r["size"]
        peak = max(p for _, p, _ in r["runs"]) / 1024
        added = statistics.median(a for _, _, a in r["runs"]) * 1024
        per = f"{s * 1e6 / n:9.3f}" if n else f"{'':9}"
        bpe = f"{added / n:8.1f}" if n else f"{'':8}"
        goal = PEAK_GOALS.get(name)
        mark = f"  (goal: at most {goal})" if goal else ""
        print(f"{name:28} {s:8.4f} {size / 1e6 / s:8.1f} {per} {peak:8.1f} {peak * 1024 * 1024 / size:9.2f} "
              f"{bpe}{mark}")

    print("\nratios within each round (time / time): median [lowest, highest]")
    figures = {}
    for top, bottom, goal in RATIOS:
        if top not in results or bottom not in results:
            continue
        ratios = [a[0] / b[0] for a, b in zip(results[top]["runs"], results[bottom]["runs"])]
        m = statistics.median(ratios)
        figures[top, bottom] = m
        mark = f"   (goal: at most {goal})" if goal else ""
        print(f"  {top} / {bottom}:".ljust(52) + f"{m:6.2f} [{min(ratios):.2f}, {max(ratios):.2f}]{mark}")
    return figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entries", default="1000000", help="entries of the files, a comma-separated list")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--others-up-to", type=int, default=1_000_000,
                    help="run ffmpeg and Python's srt only on files of at most this many entries")
    ap.add_argument("--work", default="/tmp/kirvo-bench-subfiles")
    ap.add_argument("--bench", help="a built bench_subfiles (default: build it in build-bench-subfiles)")
    opts = ap.parse_args()

    counts = [int(c) for c in opts.entries.split(",") if c]
    bench = opts.bench or build_bench()
    scaling = []
    for count in counts:
        results, srt_size, sub_size = measure(bench, count, opts.rounds, os.path.join(opts.work, str(count)),
                                              count <= opts.others_up_to)
        figures = report(count, opts.rounds, results, srt_size, sub_size)
        scaling.append((count, results, figures))

    if len(scaling) > 1:
        ops = ["load into table (srt)", "load into table (sub)", "save (srt)", "save (sub)"]
        print("\nscaling: µs per entry (bytes per entry added to the resident size)")
        print(f"{'entries':>9} " + " ".join(f"{op:>24}" for op in ops))
        for count, results, _ in scaling:
            cells = []
            for op in ops:
                r = results[op]
                added = statistics.median(a for _, _, a in r["runs"]) * 1024
                cells.append(f"{median_seconds(r) * 1e6 / r['entries']:12.3f} ({added / r['entries']:7.1f})")
            print(f"{count:9} " + " ".join(f"{c:>24}" for c in cells))
        print("\nscaling: ratios within each round (median)")
        print(f"{'entries':>9} {'srt/fgets':>10} {'sub/fgets':>10} {'save srt/write':>14} {'save sub/write':>14}")
        for count, _, f in scaling:
            print(f"{count:9} {f[RATIOS[0][:2]]:10.2f} {f[RATIOS[2][:2]]:10.2f} {f[RATIOS[4][:2]]:14.2f} "
                  f"{f[RATIOS[5][:2]]:14.2f}")


if __name__ == "__main__":
    main()
