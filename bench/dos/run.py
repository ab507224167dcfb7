#!/usr/bin/env python3
"""TOMESCAN.COM beside DOSFLOOR.COM, the least a listing asks of DOS, over
the same directory of guides: in DOSBox (a host directory as D:) and, when a
FreeDOS boot diskette is given, in qemu on FreeDOS (a FAT16 disk as D:).
Each round runs the floor and then TOMESCAN.COM (its output into NUL), timed
by the BIOS's tick count (55 ms) read between the runs; the median of the
rounds is printed for each, and the ratio. Prints figures, fails on none.

  bench/dos/run.py [--build build-dos] [--guides 400] [--rounds 5]
                   [--freedos IMAGE]  (default: $TOMESCAN_FREEDOS_IMAGE)
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "dos"))

import dosbox  # noqa: E402
import fat_image  # noqa: E402
import freedos  # noqa: E402

TICK_MS = 1000 / 18.2065


def make_guides(directory, count):
    os.makedirs(directory)
    for index in range(count):
        # A guide's header and some of its body, as a small real guide has.
        dosbox.put(os.path.join(directory, f"G{index:04d}.NG"),
                   dosbox.guide(f"Guide {index}", body=bytes(range(256)) * 8),
                   dosbox.utc(1994, 1, 1 + index % 28, 8, 0))


def batch(rounds):
    """Each round: ticks, the floor, ticks, TOMESCAN.COM, ticks, all into C:\\TICKS.TXT."""
    lines = []
    for _ in range(rounds):
        lines += [
            "C:\\DOSFLOOR.COM TICKS >> C:\\TICKS.TXT",
            "C:\\DOSFLOOR.COM D:\\G\\*.NG D:\\G\\*.EH > C:\\FLOOR.TXT",
            "C:\\DOSFLOOR.COM TICKS >> C:\\TICKS.TXT",
            "C:\\TOMESCAN.COM D:\\G > NUL",
            "C:\\DOSFLOOR.COM TICKS >> C:\\TICKS.TXT",
        ]
    return lines


def report(where, ticks_text, floor_text, guides):
    ticks = [int(t) for t in (ticks_text or "").split()]
    if len(ticks) % 3 != 0 or not ticks:
        print(f"{where}: no figures (the runs did not finish)")
        return
    floor = [ticks[i + 1] - ticks[i] for i in range(0, len(ticks), 3)]
    tomescan = [ticks[i + 2] - ticks[i + 1] for i in range(0, len(ticks), 3)]
    floor_ms = statistics.median(floor) * TICK_MS
    tomescan_ms = statistics.median(tomescan) * TICK_MS
    print(f"{where}: {guides} guides ({(floor_text or '').strip()} found by the floor), "
          f"median of {len(floor)} rounds")
    print(f"  floor     {floor_ms:8.0f} ms   {floor_ms / guides:6.2f} ms a guide   ticks {floor}")
    print(f"  TOMESCAN  {tomescan_ms:8.0f} ms   {tomescan_ms / guides:6.2f} ms a guide   "
          f"ticks {tomescan}")
    if floor_ms > 0:
        print(f"  ratio     {tomescan_ms / floor_ms:8.2f}x   (target 1.20x)")


def read(path):
    try:
        with open(path, encoding="latin-1") as f:
            return f.read()
    except FileNotFoundError:
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build-dos"))
    parser.add_argument("--guides", type=int, default=400)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--freedos", default=os.environ.get(freedos.SETTING, ""))
    args = parser.parse_args()
    programs = [os.path.join(args.build, name) for name in ("TOMESCAN.COM", "DOSFLOOR.COM")]
    for program in programs:
        if not os.path.isfile(program):
            print(f"{program} is not built: cmake --workflow --preset dos")
            return 1
    work = tempfile.mkdtemp(prefix="tsdosbench.")
    try:
        c, d = os.path.join(work, "c"), os.path.join(work, "d")
        os.makedirs(c)
        for program in programs:
            shutil.copy(program, c)
        make_guides(os.path.join(d, "G"), args.guides)
        dosbox_program = shutil.which("dosbox")
        if dosbox_program:
            dosbox.run_dosbox(dosbox_program, {"C": c, "D": d}, batch(args.rounds), work,
                              timeout=600)
            report("DOSBox", read(os.path.join(c, "TICKS.TXT")),
                   read(os.path.join(c, "FLOOR.TXT")), args.guides)
        else:
            print("DOSBox: not run, dosbox is not installed (Debian: dosbox)")
        reason = freedos.why_not(args.freedos)
        if reason:
            print(f"FreeDOS: not run, {reason}")
            return 0
        boot_c = fat_image.hard_disk(os.path.join(work, "c.img"), _empty(work))
        for program in programs:
            fat_image.put_file(boot_c, program, os.path.basename(program))
        boot_d = fat_image.hard_disk(os.path.join(work, "d.img"), d)
        finished = freedos.boot(args.freedos, [boot_c, boot_d], batch(args.rounds), work,
                                timeout=900)
        if not finished:
            print("FreeDOS: the runs did not finish")
        report("FreeDOS in qemu", (fat_image.read(boot_c, "TICKS.TXT") or b"").decode(),
               (fat_image.read(boot_c, "FLOOR.TXT") or b"").decode(), args.guides)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def _empty(work):
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    return empty


if __name__ == "__main__":
    sys.exit(main())
