#!/usr/bin/env python3
"""Seconds from the start of a command to the first audio byte it writes.

  first_byte.py pipe HEADER_BYTES -- COMMAND...   (audio on standard output)
  first_byte.py file HEADER_BYTES PATH -- COMMAND...

The first audio byte is byte HEADER_BYTES + 1 of the output (44 for a WAV
file). For a file, its size is polled every 0.2 ms.
"""
import os
import subprocess
import sys
import time


def main():
    mode, header = sys.argv[1], int(sys.argv[2])
    rest = sys.argv[3:]
    path = None
    if mode == "file":
        path, rest = rest[0], rest[1:]
        if os.path.exists(path):
            os.remove(path)
    assert rest[0] == "--"
    cmd = rest[1:]
    t0 = time.perf_counter()
    if mode == "pipe":
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        got = 0
        first = None
        while True:
            chunk = os.read(p.stdout.fileno(), 65536)
            if not chunk:
                break
            got += len(chunk)
            if first is None and got > header:
                first = time.perf_counter() - t0
        p.wait()
    else:
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first = None
        while first is None:
            try:
                if os.path.getsize(path) > header:
                    first = time.perf_counter() - t0
                    break
            except OSError:
                pass
            if p.poll() is not None:
                if os.path.exists(path) and os.path.getsize(path) > header:
                    first = time.perf_counter() - t0
                break
            time.sleep(0.0002)
        p.wait()
    total = time.perf_counter() - t0
    print("%.4f %.4f" % (first if first is not None else float("nan"), total))


main()
