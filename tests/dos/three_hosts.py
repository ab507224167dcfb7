#!/usr/bin/env python3
"""The examples listed with /C on every host that has a build in this source
tree: TOMESCAN.COM in DOSBox, build/tomescan on Linux and, under Wine,
build-windows/tomescan.exe. Every listing must have the same lines as the
one kept beside the examples; the hosts' line ends are their own (CR LF on
DOS and Windows). A host without a build is left out and says why; with no
host beside DOS, the test is skipped."""

import argparse
import os
import shutil
import subprocess
import sys

import dosbox


def lines_of(text):
    return text.replace("\r\n", "\n").split("\n")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--dosbox", "--program", "--source", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if not args.dosbox or not os.path.exists(args.dosbox):
        print("skipped: dosbox is not installed (Debian: dosbox)")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    c = os.path.join(args.work, "c")
    examples = os.path.join(args.work, "examples")
    os.makedirs(c)
    expected = dosbox.copy_examples(args.source, examples)
    shutil.copyfile(args.program, os.path.join(c, "TOMESCAN.COM"))

    listings = {}
    dosbox.run_dosbox(args.dosbox, {"C": c, "E": examples},
                      ["E:", "C:\\TOMESCAN.COM /C > C:\\DOS.TXT", "C:"], args.work)
    listings["DOSBox"] = dosbox.read_output(os.path.join(c, "DOS.TXT")) or ""
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    linux = os.path.join(args.source, "build", "tomescan")
    if os.access(linux, os.X_OK):
        listings["Linux"] = subprocess.run([linux, "/C"], cwd=examples, env=env, check=False,
                                           capture_output=True).stdout.decode("latin-1")
    else:
        print(f"left out: Linux, no {linux} (cmake --workflow --preset default)")
    windows = os.path.join(args.source, "build-windows", "tomescan.exe")
    wine_run = os.path.join(args.source, "tools", "wine_run.sh")
    if not os.path.exists(windows):
        print(f"left out: Windows, no {windows} (cmake --workflow --preset windows)")
    elif shutil.which("wine") is None:
        print("left out: Windows, wine is not installed")
    else:
        prefix = os.path.join(args.source, "build-windows", "wine-prefix")
        listings["Windows"] = subprocess.run(["bash", wine_run, prefix, windows, "/C"],
                                             cwd=examples, env=env, check=False,
                                             capture_output=True).stdout.decode("latin-1")
    if len(listings) == 1:
        print("skipped: no Linux or Windows build to compare with")
        return 77
    failed = 0
    for host, listing in listings.items():
        if lines_of(listing) == lines_of(expected):
            print(f"same lines: {host}")
        else:
            failed += 1
            print(f"FAILED: {host} lists the examples otherwise:\n{listing}")
    print(f"{len(listings) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
