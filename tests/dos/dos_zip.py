#!/usr/bin/env python3
"""The DOS release zips, made by cpack: the plain one, TOMESCAN.COM as built,
README.TXT and LICENSE.TXT as DOS text files, all at the top with 8.3
names; and TOMESCAN.ZIP, the same in FreeDOS's package layout with the
package's record, APPINFO\TOMESCAN.LSM, deflated, 8.3 names throughout."""

import argparse
import os
import re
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
    path = os.path.join(args.work, f"tomescan-{args.version}-dos.ZIP")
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
    with zipfile.ZipFile(os.path.join(args.work, "TOMESCAN.ZIP")) as z:
        check_freedos_package(z, args, failures)
    for failure in failures:
        print("FAILED", failure)
    print(f"{2 - min(2, len(failures))} passed, {len(failures)} failed")
    return 1 if failures else 0


FREEDOS_FILES = ["APPINFO/TOMESCAN.LSM", "BIN/TOMESCAN.COM", "DOC/TOMESCAN/LICENSE.TXT",
                 "DOC/TOMESCAN/README.TXT"]
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Primary-site", "Platforms", "Copying-policy"]
DOS_NAME = re.compile(r"^[A-Z0-9_~!#$%&'()@^{}-]{1,8}(\.[A-Z0-9_~!#$%&'()@^{}-]{1,3})?$")


def check_freedos_package(z, args, failures):
    files = sorted(info.filename for info in z.infolist() if not info.is_dir())
    if files != FREEDOS_FILES:
        failures.append(f"TOMESCAN.ZIP holds {files}")
        return
    for info in z.infolist():
        if not all(DOS_NAME.match(part) for part in info.filename.rstrip("/").split("/")):
            failures.append(f"TOMESCAN.ZIP: {info.filename} is no 8.3 path")
        if not info.is_dir() and info.compress_type != zipfile.ZIP_DEFLATED:
            failures.append(f"TOMESCAN.ZIP: {info.filename} is not deflated")
    with open(os.path.join(args.build, "TOMESCAN.COM"), "rb") as f:
        if z.read("BIN/TOMESCAN.COM") != f.read():
            failures.append("TOMESCAN.ZIP: BIN/TOMESCAN.COM is not the one built")
    lsm = z.read("APPINFO/TOMESCAN.LSM").decode("ascii")
    lines = lsm.split("\r\n")
    if "\n" in lsm.replace("\r\n", "") or lines[-1] != "":
        failures.append("TOMESCAN.LSM: a line does not end with CR LF")
    lines = lines[:-1]
    fields = dict(line.split(":", 1) for line in lines[1:-1] if ":" in line)
    if lines[:1] != ["Begin3"] or lines[-1:] != ["End"] or list(fields) != LSM_FIELDS:
        failures.append(f"TOMESCAN.LSM is not the record Begin3, {', '.join(LSM_FIELDS)}, End:\n"
                        + lsm)
        return
    values = {name: value.strip() for name, value in fields.items()}
    if values["Version"] != args.version or values["Platforms"] != "DOS":
        failures.append(f"TOMESCAN.LSM: Version {values['Version']}, Platforms "
                        f"{values['Platforms']}")
    if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", values["Entered-date"]):
        failures.append(f"TOMESCAN.LSM: Entered-date {values['Entered-date']}")
    if not all(values.values()):
        failures.append("TOMESCAN.LSM: a field is empty")


if __name__ == "__main__":
    sys.exit(main())
