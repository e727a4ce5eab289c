#!/usr/bin/env python3
"""How Pelmiro's start and memory grow with the number of domains: 3 against 10,000.

Each count gets a copy of the program in a scratch folder of its own, with a pelmi.ini of that
many domains written by the program's own settings store (bench/ScaleSettings.cpp, target
pelmiro_scale_settings), a pelmi.patterns that matches this machine's first address and that
address stored as the one last confirmed, so that the program sits watching and starts no
update run; a private HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR. All run on one private display
(Xvfb, a session bus, icewm with its tray; see bench/idle.py).

  start-up  time from exec until the window is viewable, median of --runs runs after a warm-up
            run each, the counts taking turns; beside it the CPU time the process had used by then
  ready     the window is shown before it fills its lines: time from exec until the start's
            work is done (the first moment after which 250 ms pass with less than 5 ms of CPU),
            and the CPU time used by then; median of --memory-runs runs
  memory    resident memory (VmRSS) --settle seconds after the window showed, median of
            --memory-runs runs; and the peak (VmHWM)

Usage (from the repository):
  python3 bench/scale_start.py              # builds pelmiro and the settings writer in build
  python3 bench/scale_start.py --domains 3 1000 10000 --runs 5 --json
On a shared machine compare the ratios between the counts, not the absolute figures.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import idle  # noqa: E402  (the private desktop and the start-up measurement)


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def cpu_ms(pid):
    return sum(c[0] for c in idle.thread_counters(pid).values()) / 1e6


def settled_at(samples, quiet=0.25, budget_ms=5):
    """The first (time, CPU ms) sample after which `quiet` seconds pass with less than
    `budget_ms` of CPU used; None when there is none yet."""
    j = 0
    for at, used in samples:
        while j < len(samples) and samples[j][0] - at < quiet:
            j += 1
        if j == len(samples):
            return None
        if samples[j][1] - used < budget_ms:
            return at, used
    return None


def measure_memory(program, desktop, settle, timeout=60):
    """Resident memory and peak `settle` seconds after the window showed; the time from exec
    until the start's work was done (the window's first fill of the lines comes after it is
    shown): the first moment after which 250 ms pass with less than 5 ms of CPU used; and the
    CPU time used by then."""
    with idle.X(desktop.display) as x:
        x.watch_new_windows()
        began = time.monotonic()
        proc = program.start(desktop)
        try:
            x.wait_viewable(program.title, timeout, alive=lambda: proc.poll() is None)
            samples = [(time.monotonic(), cpu_ms(proc.pid))]
            ready = None
            end = time.monotonic() + settle
            while time.monotonic() < end or ready is None:
                time.sleep(0.01)
                if proc.poll() is not None:
                    raise RuntimeError(f"{program.name} ended ({proc.returncode})")
                samples.append((time.monotonic(), cpu_ms(proc.pid)))
                ready = ready or settled_at(samples)
                if time.monotonic() - began > timeout:
                    raise RuntimeError(f"{program.name} never settled")
            return (idle.resident_kb(proc.pid), peak_kb(proc.pid), (ready[0] - began) * 1000,
                    ready[1])
        finally:
            idle.stop(proc)


def prepare(scratch, exe, writer, count, address):
    folder = os.path.join(scratch, f"program-{count}")
    os.makedirs(folder)
    shutil.copy2(exe, os.path.join(folder, "pelmiro"))
    with open(os.path.join(folder, "pelmi.patterns"), "w") as f:
        f.write((address or "") + "\n")
    subprocess.run([writer, folder, str(count)] + ([address] if address else []), check=True)
    env = idle.scratch_home(scratch, f"home-{count}")
    env["HOME"] = os.path.dirname(env["XDG_CONFIG_HOME"])
    return idle.Program(f"{count}", [os.path.join(folder, "pelmiro")], idle.PELMIRO_TITLE, env)


def report(result, counts):
    base = result[str(counts[0])]
    header = ("domains", "start median, ms", "x", "start CPU, ms", "ready, ms", "x", "ready CPU, ms",
              "x", "resident MB", "+MB", "peak MB")
    rows = []
    for count in counts:
        r = result[str(count)]
        rows.append((str(count), f"{r['startup']['median_ms']:.1f}",
                     f"x{r['startup']['median_ms'] / base['startup']['median_ms']:.2f}",
                     f"{r['startup']['cpu_median_ms']:.1f}", f"{r['ready_ms']:.0f}",
                     f"x{r['ready_ms'] / base['ready_ms']:.2f}", f"{r['ready_cpu_ms']:.0f}",
                     f"x{r['ready_cpu_ms'] / base['ready_cpu_ms']:.2f}", f"{r['rss_kb'] / 1024:.1f}",
                     f"{(r['rss_kb'] - base['rss_kb']) / 1024:+.1f}", f"{r['peak_kb'] / 1024:.1f}"))
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(c.rjust(w) for c, w in zip(row, widths)))
    print(f"goal: start within x1.2 of {counts[0]} domains, no more than +10 MB; "
          f"all start runs {json.dumps({c: result[str(c)]['startup']['all_ms'] for c in counts})}")
    print(f"load average at the end {result['load']}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build-dir", default=os.path.join(os.path.dirname(here), "build"))
    ap.add_argument("--no-build", action="store_true", help="measure what is built as it is")
    ap.add_argument("--pelmiro", help="measure this executable instead of the built one")
    ap.add_argument("--domains", type=int, nargs="+", default=[3, 10000])
    ap.add_argument("--runs", type=int, default=10, help="start-up runs each (median)")
    ap.add_argument("--memory-runs", type=int, default=5)
    ap.add_argument("--settle", type=float, default=3, help="seconds after the window showed")
    ap.add_argument("--json", action="store_true", help="also print the figures as one JSON line")
    args = ap.parse_args()

    if not args.no_build:
        idle.build(args.build_dir, ("pelmiro", "pelmiro_scale_settings"))
    exe = args.pelmiro or os.path.join(args.build_dir, "src", "app", "pelmiro")
    writer = os.path.join(args.build_dir, "bench", "pelmiro_scale_settings")
    for path in (exe, writer):
        if not os.access(path, os.X_OK):
            sys.exit(f"scale_start.py: {path} is not built")

    address = idle.first_local_address()
    scratch = tempfile.mkdtemp(prefix="pelmiro-bench-scale-")
    try:
        programs = [prepare(scratch, exe, writer, count, address) for count in args.domains]
        result = {}
        with idle.Desktop() as desktop:
            for name, figures in idle.measure_startup(programs, desktop, args.runs).items():
                result[name] = {"startup": figures}
            for program in programs:
                taken = [measure_memory(program, desktop, args.settle)
                         for _ in range(args.memory_runs)]
                result[program.name]["rss_kb"] = statistics.median(t[0] for t in taken)
                result[program.name]["peak_kb"] = statistics.median(t[1] for t in taken)
                result[program.name]["ready_ms"] = statistics.median(t[2] for t in taken)
                result[program.name]["ready_cpu_ms"] = statistics.median(t[3] for t in taken)
        result["load"] = " ".join(f"{v:.2f}" for v in os.getloadavg())
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    report(result, args.domains)
    if args.json:
        print(json.dumps(result))


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, subprocess.CalledProcessError) as e:
        sys.exit(f"scale_start.py: {e}")
