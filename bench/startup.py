#!/usr/bin/env python3
"""Start-up to a visible window under a private Xvfb, Ovisto against a bare Qt
Widgets window, as medians of RUNS alternating starts in the same run; then an
strace of one start, counting how often pref.ini is opened for reading before
the window shows.

    bench/startup.py OVISTO_BINARY MINIMAL_BINARY [RUNS]

MINIMAL_BINARY is build/bin/ovisto-minimal-window, which links Qt Widgets alone.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ovisto, minimal_binary = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5



def start_xvfb():
    """A private Xvfb and its display, once it answers. Xvfb servers started at the same
    moment by others can pick the same display number and one of them then exits: that
    one is started again."""
    for _ in range(10):
        read_fd, write_fd = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                   "1920x1080x24", "-nolisten", "tcp"],
                                  pass_fds=[write_fd], stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = os.read(read_fd, 32).decode().strip()
        os.close(read_fd)
        if number and subprocess.run(["xwininfo", "-display", ":" + number, "-root"],
                                     capture_output=True).returncode == 0 \
                and server.poll() is None:
            return server, ":" + number
        server.kill()
        server.wait()
    raise SystemExit("Xvfb did not start")


xvfb, display = start_xvfb()

home = tempfile.mkdtemp(prefix="ovisto-startup-")
env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", OVISTO_HOME=home,
           XDG_RUNTIME_DIR=home)
env.pop("WAYLAND_DISPLAY", None)
# A start with settings already there, as a user has them.
with open(os.path.join(home, "pref.ini"), "wb") as f:
    f.write(b"[VIEW]\r\nLIST=True\r\nTB=True\r\nGOTO=True\r\nNEW=True\r\nTRAY=False\r\n"
            b"OSIZE=False\r\nONTOP=False\r\n[FAVORITES]\r\nCOUNT=0\r\n")


def xwininfo(*args):
    return subprocess.run(["xwininfo", "-display", display] + list(args),
                          capture_output=True, text=True, env=env).stdout


def viewable(title):
    # Toolkits make more than one window of a name (a 1x1 leader among them):
    # any of them viewable counts.
    for line in xwininfo("-root", "-tree").splitlines():
        fields = line.split()
        if len(fields) > 1 and line.strip().startswith("0x") and ('"%s":' % title) in line:
            if "IsViewable" in xwininfo("-id", fields[0]):
                return True
    return False


def usage(pid):
    """CPU milliseconds (user + system, in clock ticks) and resident kB of pid so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return ticks * 1000 / os.sysconf("SC_CLK_TCK"), rss


def start(command, title, wrap=()):
    began = time.monotonic()
    proc = subprocess.Popen(list(wrap) + command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    while not viewable(title):
        if proc.poll() is not None or time.monotonic() - began > 60:
            raise SystemExit("%s did not show a window" % command[0])
        time.sleep(0.002)
    shown = time.monotonic() - began
    cpu, rss = usage(proc.pid)
    proc.kill()  # nothing of the shutdown belongs to the start
    proc.wait()
    return shown * 1000, cpu, rss


try:
    start([minimal_binary], "Minimal")  # warm the caches once each
    start([ovisto], "Ovisto")
    minimal, program = [], []
    for _ in range(runs):
        minimal.append(start([minimal_binary], "Minimal"))
        program.append(start([ovisto], "Ovisto"))
    m, o = (statistics.median(r[0] for r in minimal), statistics.median(r[0] for r in program))
    print("minimal-window-ms %.1f" % m)
    print("ovisto-window-ms %.1f" % o)
    print("ratio %.2f" % (o / m))
    # Less swayed by a loaded machine than the wall clock.
    print("minimal-cpu-ms %.0f" % statistics.median(r[1] for r in minimal))
    print("ovisto-cpu-ms %.0f" % statistics.median(r[1] for r in program))
    print("minimal-rss-kb %d" % statistics.median(r[2] for r in minimal))
    print("ovisto-rss-kb %d" % statistics.median(r[2] for r in program))

    trace = os.path.join(home, "strace.log")
    start([ovisto], "Ovisto", wrap=("strace", "-f", "-e", "trace=openat", "-o", trace))
    with open(trace) as f:
        reads = [l for l in f if "pref.ini" in l and "O_RDONLY" in l and "= -1" not in l]
    print("pref-ini-opened-for-reading %d" % len(reads))
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(home, ignore_errors=True)
