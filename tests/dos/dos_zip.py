#!/usr/bin/env python3
"""The DOS release zip, made by cpack: TOMESCAN.COM as built, README.TXT
and LICENSE.TXT as DOS text files, all at the top with 8.3 names."""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cpack", "--build", "--source", "--version", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    subprocess.run([args.cpack, "-G", "ZIP", "--config",
                    os.path.join(args.build, "CPackConfig.cmake"), "-B", args.work],
                   check=True, stdout=subprocess.DEVNULL)
    failures = []
    path = os.path.join(args.work, f"tomescan-{args.version}-dos.zip")
    with zipfile.ZipFile(path) as z:
        names = sorted(z.namelist())
        if names != ["LICENSE.TXT", "README.TXT", "TOMESCAN.COM"]:
            failures.append(f"the zip holds {names}")
        else:
            with open(os.path.join(args.build, "TOMESCAN.COM"), "rb") as f:
                if z.read("TOMESCAN.COM") != f.read():
                    failures.append("TOMESCAN.COM is not the one built")
            with open(os.path.join(args.source, "LICENSE"), "rb") as f:
                if z.read("LICENSE.TXT") != f.read().replace(b"\n", b"\r\n"):
                    failures.append("LICENSE.TXT is not the licence with CR LF")
            readme = z.read("README.TXT")
            if b"\r\n" not in readme or readme.replace(b"\r\n", b"").count(b"\n") != 0:
                failures.append("a line of README.TXT does not end with CR LF")
            if b"TOMESCAN [options] [directories]" not in readme:
                failures.append("README.TXT gives no usage")
    for failure in failures:
        print("FAILED", failure)
    print(f"{1 - bool(failures)} passed, {int(bool(failures))} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
