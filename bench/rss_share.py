#!/usr/bin/env python3
"""Splits a process's resident memory by what it is, from /proc/PID/smaps.

  bench/rss_share.py PID PREFIX

Prints PREFIX-anon-mb (anonymous memory and the heap), PREFIX-shm-mb (shared
memory such as the X server's window buffers), PREFIX-libs-mb (all mapped
files), and PREFIX-ffmpeg-libs-mb with PREFIX-ffmpeg-libs: the mapped shared
libraries that only FFmpeg's libraries pull in (their dependencies less those
of everything else mapped), i.e. what loading FFmpeg on first use would save
at start.
"""
import os
import re
import subprocess
import sys

FFMPEG = re.compile(r"/lib(avcodec|avformat|avutil|avfilter|avdevice|swscale|swresample|postproc)\.so")


def mappings(pid):
    """(path, rss_kb) for every mapping."""
    out, path = [], None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
            if head:
                path = head.group(1)
            elif line.startswith("Rss:"):
                out.append((path, int(line.split()[1])))
    return out


def needed(lib):
    """The shared libraries lib loads, resolved, as ldd lists them."""
    try:
        text = subprocess.run(["ldd", lib], capture_output=True, text=True, check=False).stdout
    except OSError:
        return set()
    return {os.path.realpath(m.group(1)) for m in re.finditer(r"=> (/\S+)", text)}


def main():
    pid, prefix = sys.argv[1], sys.argv[2]
    maps = mappings(pid)
    libs = {os.path.realpath(p) for p, _ in maps if p and ".so" in p and p.startswith("/")}
    ffmpeg_direct = {lib for lib in libs if FFMPEG.search(lib)}
    ffmpeg_closure = set(ffmpeg_direct)
    for lib in ffmpeg_direct:
        ffmpeg_closure |= needed(lib)
    # Everything mapped that FFmpeg does not pull in is there for its own sake,
    # and so is all that it needs in turn.
    others = libs - ffmpeg_closure
    exe = os.path.realpath(f"/proc/{pid}/exe")
    kept = set(others)
    for lib in others:
        kept |= needed(lib)
    text = subprocess.run(["readelf", "-d", exe], capture_output=True, text=True, check=False).stdout
    direct = set(re.findall(r"Shared library: \[([^\]]+)\]", text))
    for lib in libs:
        if os.path.basename(lib) in direct and not FFMPEG.search(lib):
            kept.add(lib)
            kept |= needed(lib)
    only_ffmpeg = ffmpeg_closure - kept

    anon = shm = files = ff = 0
    for path, kb in maps:
        real = os.path.realpath(path) if path and path.startswith("/") else path
        if not path or path in ("[heap]", "[stack]") or path.startswith("[anon"):
            anon += kb
        elif path.startswith("/memfd:") or path.startswith("/SYSV") or path.startswith("/dev/shm"):
            shm += kb
        elif path.startswith("/"):
            files += kb
            if real in only_ffmpeg:
                ff += kb
    print(f"{prefix}-anon-mb {anon / 1024:.1f}")
    print(f"{prefix}-shm-mb {shm / 1024:.1f}")
    print(f"{prefix}-libs-mb {files / 1024:.1f}")
    print(f"{prefix}-ffmpeg-libs {len(only_ffmpeg & libs)}")
    print(f"{prefix}-ffmpeg-libs-mb {ff / 1024:.1f}")


if __name__ == "__main__":
    main()
