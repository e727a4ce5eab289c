#!/usr/bin/env python3
"""What Pelmiro costs while it sits idle and how fast its window comes up, beside a floor.

The floor is bench/floor (target pelmiro_floor): a bare Qt Widgets window with a tray icon, the
least any such program costs here. Both run on the same private display (Xvfb, a session bus of
their own, icewm for the tray), one after the other in one run, so that a busy machine weighs on
both alike: compare the ratios, not the absolute figures.

  idle     each program runs --duration seconds after --warmup; from /proc/PID/task/*:
           CPU share of one core (schedstat run time), wake-ups per second (voluntary context
           switches of all threads), resident memory at the end (VmRSS). A third run of the
           floor with a thread that wakes once a second (pelmiro_floor --tick) shows what the
           monitor's wake-up costs by itself on this machine, whatever the cycle does.
  start-up time from exec until a window with the program's title is viewable, median of
           --runs runs after one warm-up run each; the two programs take turns; beside it the
           CPU time the process had used by then (steadier on a busy machine)

Pelmiro runs from a copy in a scratch folder (its settings live beside the executable) with a
pelmi.patterns that matches this machine's first non-loopback IPv4 address, so that it sits
watching a local address; without such an address it sits in the unavailable state (said in
the output). Each program gets its own XDG_CONFIG_HOME and XDG_RUNTIME_DIR.

Usage (from the repository):
  python3 bench/idle.py                  # configures and builds pelmiro and pelmiro_floor in
                                         # build (with the benchmarks on), then measures
  python3 bench/idle.py --duration 20 --runs 5 --json
Needs Xvfb, icewm, libX11 and, if present, dbus-daemon (Debian: xvfb icewm libx11-6 dbus-daemon).
"""
import argparse
import ctypes
import ctypes.util
import fcntl
import json
import os
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

PELMIRO_TITLE = "Qinsor Pelmiro"
FLOOR_TITLE = "Pelmiro floor"


# --- A private desktop ------------------------------------------------------------------------

def _start_reporting(argv_with_fd, what):
    """Starts a server that writes its address as one line to a descriptor; returns (proc, line)."""
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen(argv_with_fd(write_end), pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        write_end = -1
        line = b""
        deadline = time.monotonic() + 15
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                proc.kill()
                raise RuntimeError(f"{what} did not start")
            chunk = os.read(read_end, 256)
            if not chunk:
                raise RuntimeError(f"{what} ended at start")
            line += chunk
        return proc, line.decode().strip()
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)


class Desktop:
    """Xvfb on a display number of its choosing, a private session bus, icewm with its tray."""

    def __init__(self):
        self.procs = []
        self.folder = tempfile.mkdtemp(prefix="pelmiro-bench-x-")
        try:
            xvfb, number = _start_reporting(
                lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", "1280x800x24",
                            "-nolisten", "tcp"], "Xvfb")
            self.procs.append(xvfb)
            self.display = ":" + number
            self.env = dict(os.environ, DISPLAY=self.display)
            for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"):
                self.env.pop(name, None)
            if shutil.which("dbus-daemon"):
                bus, address = _start_reporting(
                    lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--address=unix:dir=" + self.folder, f"--print-address={fd}"],
                    "dbus-daemon")
                self.procs.append(bus)
                self.env["DBUS_SESSION_BUS_ADDRESS"] = address
            self.procs.append(subprocess.Popen(["icewm"], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
            with X(self.display) as x:
                deadline = time.monotonic() + 20
                while not (x.owner("WM_S0") and x.owner("_NET_SYSTEM_TRAY_S0")):
                    if time.monotonic() > deadline or self.procs[-1].poll() is not None:
                        raise RuntimeError("icewm did not take the screen and the tray")
                    time.sleep(0.05)
            time.sleep(1.0)  # its panel settles before anything is measured
        except BaseException:
            self.close()
            raise

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)
        self.procs = []
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# --- Xlib, through ctypes ----------------------------------------------------------------------

_xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
_P, _W = ctypes.c_void_p, ctypes.c_ulong
for _name, _res, _args in [
    ("XOpenDisplay", _P, [ctypes.c_char_p]),
    ("XCloseDisplay", ctypes.c_int, [_P]),
    ("XDefaultRootWindow", _W, [_P]),
    ("XInternAtom", _W, [_P, ctypes.c_char_p, ctypes.c_int]),
    ("XGetSelectionOwner", _W, [_P, _W]),
    ("XSelectInput", ctypes.c_int, [_P, _W, ctypes.c_long]),
    ("XSync", ctypes.c_int, [_P, ctypes.c_int]),
    ("XPending", ctypes.c_int, [_P]),
    ("XNextEvent", ctypes.c_int, [_P, _P]),
    ("XConnectionNumber", ctypes.c_int, [_P]),
    ("XFree", ctypes.c_int, [_P]),
    ("XGetWindowProperty", ctypes.c_int,
     [_P, _W, _W, ctypes.c_long, ctypes.c_long, ctypes.c_int, _W, ctypes.POINTER(_W),
      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
      ctypes.POINTER(_P)]),
    ("XGetWindowAttributes", ctypes.c_int, [_P, _W, _P]),
]:
    getattr(_xlib, _name).restype = _res
    getattr(_xlib, _name).argtypes = _args

# Windows come and go while we look at them: their errors are expected and ignored (the default
# handler would end this process).
_IGNORE_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, _P, _P)(lambda display, error: 0)
_xlib.XSetErrorHandler(_IGNORE_ERRORS)

_CREATE_NOTIFY, _REPARENT_NOTIFY, _MAP_NOTIFY, _PROPERTY_NOTIFY = 16, 21, 19, 28
_STRUCTURE_NOTIFY_MASK, _SUBSTRUCTURE_NOTIFY_MASK, _PROPERTY_CHANGE_MASK = 1 << 17, 1 << 19, 1 << 22
_IS_VIEWABLE = 2
# XWindowAttributes on LP64: 136 bytes, map_state at byte 92.
_ATTRIBUTES_SIZE, _MAP_STATE_OFFSET = 136, 92


class X:
    def __init__(self, display):
        self.dpy = _xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = _xlib.XDefaultRootWindow(self.dpy)
        self.atoms = {}

    def close(self):
        if self.dpy:
            _xlib.XCloseDisplay(self.dpy)
            self.dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def atom(self, name):
        if name not in self.atoms:
            self.atoms[name] = _xlib.XInternAtom(self.dpy, name.encode(), 0)
        return self.atoms[name]

    def owner(self, selection):
        return _xlib.XGetSelectionOwner(self.dpy, self.atom(selection))

    def title(self, window):
        for prop in ("_NET_WM_NAME", "WM_NAME"):
            kind, fmt, count, after = _W(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
            data = _P()
            if _xlib.XGetWindowProperty(self.dpy, window, self.atom(prop), 0, 256, 0, 0,
                                        ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                        ctypes.byref(after), ctypes.byref(data)) != 0:
                return None
            if data.value:
                try:
                    if fmt.value == 8:
                        return ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
                finally:
                    _xlib.XFree(data)
        return None

    def viewable(self, window):
        attributes = ctypes.create_string_buffer(_ATTRIBUTES_SIZE)
        if not _xlib.XGetWindowAttributes(self.dpy, window, attributes):
            return False
        return struct.unpack_from("i", attributes, _MAP_STATE_OFFSET)[0] == _IS_VIEWABLE

    def watch_new_windows(self):
        """From now on every window created on the root is reported."""
        _xlib.XSelectInput(self.dpy, self.root, _SUBSTRUCTURE_NOTIFY_MASK)
        _xlib.XSync(self.dpy, 0)

    def wait_viewable(self, title, timeout, alive):
        """Returns time.monotonic() of the event after which a window titled `title` is viewable.

        Each top-level window is watched from its creation for its own map and title changes;
        the window manager's frames, mapped on the root, are heard through the root. After any
        of these events the watched windows are looked at again."""
        event = ctypes.create_string_buffer(192)
        watched = []
        fd = _xlib.XConnectionNumber(self.dpy)
        deadline = time.monotonic() + timeout
        while True:
            while _xlib.XPending(self.dpy):
                _xlib.XNextEvent(self.dpy, event)
                now = time.monotonic()
                kind = struct.unpack_from("i", event, 0)[0]
                if kind == _CREATE_NOTIFY:
                    parent, window = struct.unpack_from("LL", event, 32)
                    if parent == self.root:
                        _xlib.XSelectInput(self.dpy, window,
                                           _STRUCTURE_NOTIFY_MASK | _PROPERTY_CHANGE_MASK)
                        _xlib.XSync(self.dpy, 0)
                        watched.append(window)
                elif kind not in (_MAP_NOTIFY, _REPARENT_NOTIFY, _PROPERTY_NOTIFY):
                    continue
                if any(self.title(w) == title and self.viewable(w) for w in watched):
                    return now
            if not alive():
                raise RuntimeError(f"the program ended before {title!r} was shown")
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"no window {title!r} within {timeout} s")
            select.select([fd], [], [], min(left, 0.5))


# --- The programs ---------------------------------------------------------------------------

class Program:
    def __init__(self, name, argv, title, env):
        self.name, self.argv, self.title, self.env = name, argv, title, env

    def start(self, desktop):
        return subprocess.Popen(self.argv, env={**desktop.env, **self.env},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def first_local_address():
    """The first IPv4 address of an interface that is up and not the loopback, or None."""
    siocgifflags, siocgifaddr, iff_up, iff_loopback = 0x8913, 0x8915, 0x1, 0x8
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for _, name in socket.if_nameindex():
            request = struct.pack("16sH14s", name.encode()[:15], 0, b"")
            try:
                flags = struct.unpack_from("H", fcntl.ioctl(s, siocgifflags, request), 16)[0]
                if not flags & iff_up or flags & iff_loopback:
                    continue
                answer = fcntl.ioctl(s, siocgifaddr, request)
            except OSError:
                continue  # no IPv4 address on it
            return socket.inet_ntoa(answer[20:24])
    return None


def scratch_home(root, name):
    home = os.path.join(root, name)
    for sub in ("config", "runtime"):
        os.makedirs(os.path.join(home, sub), mode=0o700)
    return {"XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime")}


# --- Measurements ---------------------------------------------------------------------------

def thread_counters(pid):
    """{tid: (run time ns, voluntary switches, involuntary switches)} of the live threads."""
    counters = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                run_ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except (FileNotFoundError, ProcessLookupError):
            continue  # the thread has just ended
        counters[tid] = (run_ns, int(status["voluntary_ctxt_switches"]),
                         int(status["nonvoluntary_ctxt_switches"]))
    return counters


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def measure_idle(program, desktop, warmup, duration):
    proc = program.start(desktop)
    try:
        time.sleep(warmup)
        if proc.poll() is not None:
            raise RuntimeError(f"{program.name} ended during the warm-up ({proc.returncode})")
        start = thread_counters(proc.pid)
        latest = dict(start)
        began = time.monotonic()
        end = began + duration
        # Looked at now and then, so that a thread that ends keeps its last reading.
        while time.monotonic() < end:
            time.sleep(min(5.0, max(0.0, end - time.monotonic())))
            if proc.poll() is not None:
                raise RuntimeError(f"{program.name} ended during the measurement")
            latest.update(thread_counters(proc.pid))
        wall = time.monotonic() - began
        rss = resident_kb(proc.pid)
    finally:
        stop(proc)
    delta = [tuple(a - b for a, b in zip(now, start.get(tid, (0, 0, 0))))
             for tid, now in latest.items()]
    run_ns, voluntary, involuntary = (sum(d[i] for d in delta) for i in range(3))
    return {"cpu_pct": run_ns / 1e7 / wall, "wakeups_per_s": voluntary / wall,
            "involuntary_per_s": involuntary / wall, "rss_kb": rss, "threads": len(latest),
            "seconds": wall}


def startup_once(program, desktop, timeout=30):
    with X(desktop.display) as x:
        x.watch_new_windows()
        began = time.monotonic()
        proc = program.start(desktop)
        try:
            shown = x.wait_viewable(program.title, timeout, alive=lambda: proc.poll() is None)
            cpu_ns = sum(c[0] for c in thread_counters(proc.pid).values())
        finally:
            stop(proc)
    return (shown - began) * 1000, cpu_ns / 1e6


def measure_startup(programs, desktop, runs):
    """Wall time to the viewable window, and the CPU time the process had used by then (less
    sensitive to a busy machine; it includes the loading of the libraries)."""
    times = {p.name: [] for p in programs}
    for p in programs:
        startup_once(p, desktop)  # warm-up: the page cache, the fonts' caches
        time.sleep(0.3)
    for _ in range(runs):
        for p in programs:  # taking turns, so that a busy spell weighs on both
            times[p.name].append(startup_once(p, desktop))
            time.sleep(0.3)
    result = {}
    for name, pairs in times.items():
        wall = [w for w, _ in pairs]
        cpu = [c for _, c in pairs]
        result[name] = {"median_ms": statistics.median(wall), "min_ms": min(wall),
                        "max_ms": max(wall), "all_ms": [round(v, 1) for v in wall],
                        "cpu_median_ms": statistics.median(cpu)}
    return result


# --- The run ----------------------------------------------------------------------------------

def build(build_dir):
    """Configures build_dir with the benchmarks (a new folder as scripts/start.sh makes it; one
    configured already keeps its other settings), then builds the two programs."""
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    configure = ["cmake", "-S", source, "-B", build_dir, "-DPELMIRO_BUILD_BENCH=ON"]
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        configure += ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "pelmiro", "pelmiro_floor"],
                   check=True, stdout=subprocess.DEVNULL)


def report(result):
    """One row a figure: Pelmiro, the floor and Pelmiro's distance from it; for the idle
    figures also the floor that wakes once a second and the distance from that."""
    p, f, t = result["pelmiro"], result["floor"], result.get("floor-1hz", {})
    header = ("", "pelmiro", "floor", "vs floor", "floor 1 Hz", "vs 1 Hz", "")
    rows = []

    def idle_row(label, key, fmt, goal, scale=1.0):
        a, b = p["idle"][key] * scale, f["idle"][key] * scale
        c = t["idle"][key] * scale if "idle" in t else None
        rows.append((label, fmt.format(a), fmt.format(b), ("{:+" + fmt[2:]).format(a - b),
                     fmt.format(c) if c is not None else "-",
                     ("{:+" + fmt[2:]).format(a - c) if c is not None else "-", goal))

    if "idle" in p:
        idle_row("idle CPU, % of a core", "cpu_pct", "{:.4f}", "goal: floor + 0.005")
        idle_row("wake-ups per second", "wakeups_per_s", "{:.2f}", "goal: 1 (the monitor)")
        pr, fr = p["idle"]["rss_kb"] / 1024, f["idle"]["rss_kb"] / 1024
        rows.append(("resident memory, MB", f"{pr:.1f}", f"{fr:.1f}", f"x{pr / fr:.2f}", "", "",
                     "goal: x1.2"))
    if "startup" in p:
        ps, fs = p["startup"], f["startup"]
        rows.append(("start-up median, ms", f"{ps['median_ms']:.1f}", f"{fs['median_ms']:.1f}",
                     f"x{ps['median_ms'] / fs['median_ms']:.2f}", "", "", "goal: x1.2"))
        rows.append(("  its CPU time, ms", f"{ps['cpu_median_ms']:.1f}",
                     f"{fs['cpu_median_ms']:.1f}",
                     f"x{ps['cpu_median_ms'] / fs['cpu_median_ms']:.2f}", "", "", ""))
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(c.ljust(w) if i in (0, len(header) - 1) else c.rjust(w)
                        for i, (c, w) in enumerate(zip(row, widths))).rstrip())
    print(f"pelmiro {result['state']}; load average at the end {result['load']}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build-dir", default=os.path.join(os.path.dirname(here), "build"))
    ap.add_argument("--no-build", action="store_true", help="measure what is built as it is")
    ap.add_argument("--pelmiro", help="measure this executable instead of the built one")
    ap.add_argument("--warmup", type=float, default=5, help="seconds after the start, not counted")
    ap.add_argument("--duration", type=float, default=60, help="seconds of idle sampling each")
    ap.add_argument("--runs", type=int, default=10, help="start-up runs each (median)")
    ap.add_argument("--pattern", help="pelmi.patterns line (default: this machine's address)")
    ap.add_argument("--skip-idle", action="store_true")
    ap.add_argument("--skip-startup", action="store_true")
    ap.add_argument("--json", action="store_true", help="also print the figures as one JSON line")
    args = ap.parse_args()

    if not args.no_build:
        build(args.build_dir)
    exe = args.pelmiro or os.path.join(args.build_dir, "src", "app", "pelmiro")
    floor_exe = os.path.join(args.build_dir, "bench", "pelmiro_floor")
    for path in (exe, floor_exe):
        if not os.access(path, os.X_OK):
            sys.exit(f"idle.py: {path} is not built")

    scratch = tempfile.mkdtemp(prefix="pelmiro-bench-")
    try:
        folder = os.path.join(scratch, "program")
        os.makedirs(folder)
        shutil.copy2(exe, os.path.join(folder, "pelmiro"))
        pattern = args.pattern or first_local_address()
        with open(os.path.join(folder, "pelmi.patterns"), "w") as f:
            f.write((pattern or "") + "\n")
        programs = [
            Program("pelmiro", [os.path.join(folder, "pelmiro")], PELMIRO_TITLE,
                    scratch_home(scratch, "pelmiro-home")),
            Program("floor", [floor_exe], FLOOR_TITLE, scratch_home(scratch, "floor-home")),
        ]
        ticking = Program("floor-1hz", [floor_exe, "--tick"], FLOOR_TITLE,
                          scratch_home(scratch, "floor-1hz-home"))
        result = {p.name: {} for p in programs + [ticking]}
        result["state"] = (f"watching {pattern}" if pattern
                           else "in the unavailable state (no local address to watch)")
        with Desktop() as desktop:
            if not args.skip_idle:
                for p in programs + [ticking]:
                    result[p.name]["idle"] = measure_idle(p, desktop, args.warmup, args.duration)
            if not args.skip_startup:
                for name, figures in measure_startup(programs, desktop, args.runs).items():
                    result[name]["startup"] = figures
        result["load"] = " ".join(f"{v:.2f}" for v in os.getloadavg())
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    report(result)
    if args.json:
        print(json.dumps(result))


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, subprocess.CalledProcessError) as e:
        sys.exit(f"idle.py: {e}")
