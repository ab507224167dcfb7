#!/usr/bin/env python3
"""TOMESCAN.COM on a real DOS kernel: FreeDOS booted headless in qemu from
the user's boot diskette (TOMESCAN_FREEDOS_IMAGE), with FAT16 hard disks the
suite makes. Every case of the DOSBox suite runs, in one boot, with the
same expectations (dosbox_suite.py holds them), and beside them the cases
that only a real kernel shows: the attribute filter, FAT's own order, the
last-write stamp, a volume label. Without the diskette, qemu or mtools the
suite skips and says why."""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile

import dosbox
import dosbox_suite
import fat_image
import freedos
from dosbox import BANNER, utc
from dosbox_suite import Case, nothing_found, spec_block


def dos_date(year, month, day):
    return (year - 1980) << 9 | month << 5 | day


def real_kernel_fixture(e):
    """Directories on E: beside the DOSBox suite's."""
    e.add("ATTR\\HIDDEN.NG", dosbox.guide("Hidden"), utc(1996, 2, 1, 8, 0))
    e.add("ATTR\\PLAIN.NG", dosbox.guide("Plain"), utc(1996, 2, 2, 9, 0))
    e.add("ATTR\\READONLY.NG", dosbox.guide("Read only"), utc(1996, 2, 3, 10, 0))
    e.add("ATTR\\SYSTEM.NG", dosbox.guide("System"), utc(1996, 2, 4, 11, 0))
    e.add("ROOT.NG", dosbox.guide("At the root"), utc(1996, 3, 1, 12, 0))
    e.add("STAMP\\STAMPED.NG", dosbox.guide("Stamped"), utc(1997, 7, 7, 7, 7))
    e.add("TREEH\\VIS\\V.NG", dosbox.guide("Visible"), utc(1996, 2, 1, 8, 0))
    e.add("TREEH\\HID\\H.NG", dosbox.guide("In a hidden one"), utc(1996, 2, 1, 8, 0))


# Names that the FAT directory holds in this order, which is not theirs by name.
ORDER = ("ZULU.NG", "ALPHA.NG", "MIKE.NG")


def put_in_order(image, work, e):
    """The guides of E:\\ORDER, written one after the other."""
    for index, name in enumerate(ORDER):
        relative = "ORDER\\" + name
        path = os.path.join(work, name)
        dosbox.put(path, dosbox.guide(f"Order {index}"), utc(1998, 1, 1 + index, 6, 0))
        if index == 0:
            fat_image.make_directory(image, "ORDER")
        fat_image.put_file(image, path, "ORDER/" + name)
        e.files[relative] = (os.path.getsize(path), os.path.getmtime(path))


def real_kernel_cases(e):
    size = e.files["ROOT.NG"][0]
    return [
        # Hidden and system guides are not offered to a search for plain
        # files; a read-only one is a plain file.
        Case("read-only guides listed, hidden and system ones not", "C:\\", "E:\\ATTR",
             BANNER + spec_block("E:\\ATTR\\*.NG;E:\\ATTR\\*.EH",
                                 [e.line("ATTR\\PLAIN.NG", "Plain"),
                                  e.line("ATTR\\READONLY.NG", "Read only")], 2, 2 * size)),
        # The root holds the volume label and directories: neither is listed.
        Case("a volume label is never listed", "C:\\", "E:\\*.*",
             BANNER + spec_block("E:\\*.*", [e.line("ROOT.NG", "At the root")], 1, size)),
        Case("guides in the order of the FAT directory", "E:\\ORDER", "",
             BANNER + spec_block("*.NG;*.EH", [e.line("ORDER\\" + name, f"Order {index}")
                                               for index, name in enumerate(ORDER)],
                                 3, 3 * size)),
        # /S enters no hidden directory: find first offers none to a search
        # for directories.
        Case("/S leaves a hidden directory out", "C:\\", "/S E:\\TREEH",
             BANNER + nothing_found("E:\\TREEH\\*.NG;E:\\TREEH\\*.EH") +
             spec_block("E:\\TREEH\\VIS\\*.NG;E:\\TREEH\\VIS\\*.EH",
                        [e.line("TREEH\\VIS\\V.NG", "Visible")], 1, size) +
             [f"  Total: {size:,} bytes in 1 NG file(s) in 2 directories"]),
        # Its creation stamp is another: the listing shows the last write.
        Case("the last-write stamp", "C:\\", "E:\\STAMP\\*.NG",
             BANNER + spec_block("E:\\STAMP\\*.NG", [e.line("STAMP\\STAMPED.NG", "Stamped")], 1,
                                 size)),
    ]


def install_package(cpack, build, work, c):
    """TOMESCAN.ZIP made by cpack and unpacked as FreeDOS's installer lays a
    package out: under C:\\FDOS."""
    subprocess.run([cpack, "-G", "ZIP", "--config", os.path.join(build, "CPackConfig.cmake"),
                    "-B", os.path.join(work, "zips")], check=True, stdout=subprocess.DEVNULL)
    with zipfile.ZipFile(os.path.join(work, "zips", "TOMESCAN.ZIP")) as z:
        z.extractall(os.path.join(c, "FDOS"))


def package_cases(f):
    guides = [f.line(name, title) for name, title in (
        ("GUIDES\\A.NG", "Alpha"), ("GUIDES\\B.NG", "Beta"),
        ("GUIDES\\NOTG.NG", dosbox.NOT_GUIDE), ("GUIDES\\SHORT.NG", dosbox.READ_ERROR),
        ("GUIDES\\C.EH", "Gamma"))]
    size = f.files["GUIDES\\A.NG"][0]
    return [
        Case("the FreeDOS package's program, run from another directory", "D:\\GUIDES", "",
             BANNER + spec_block("*.NG;*.EH", guides, 3, 3 * size),
             program="C:\\FDOS\\BIN\\TOMESCAN.COM"),
    ]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--program", "--runtime", "--helper", "--source", "--work", "--cpack",
                   "--build"):
        parser.add_argument(option, required=True)
    parser.add_argument("--image", default=os.environ.get(freedos.SETTING, ""))
    args = parser.parse_args()
    reason = freedos.why_not(args.image)
    if reason:
        print(f"skipped: {reason}")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    trees = {letter: os.path.join(args.work, letter.lower()) for letter in "CDE"}
    c = trees["C"]
    os.makedirs(os.path.join(c, "OUT"))
    for source, name in ((args.program, "TOMESCAN.COM"), (args.runtime, "RUNTIME.COM"),
                         (args.helper, "DOSTEST.COM")):
        shutil.copyfile(source, os.path.join(c, name))
    examples_expected = dosbox.copy_examples(args.source, os.path.join(c, "EX"))
    install_package(args.cpack, args.build, args.work, c)
    fixture = dosbox_suite.make_fixture(trees["D"])
    image_fixture = dosbox_suite.make_image_fixture(trees["E"])
    real_kernel_fixture(image_fixture)
    all_cases = (dosbox_suite.cases(fixture, examples_expected, os.path.getsize(args.program)) +
                 dosbox_suite.image_cases(image_fixture))
    keys = {}
    batch = dosbox_suite.suite_batch(all_cases, keys.__setitem__)
    for name, text in keys.items():
        with open(os.path.join(c, "OUT", name), "w") as key_file:
            key_file.write(text)

    disks = [fat_image.hard_disk(os.path.join(args.work, "c.img"), c),
             fat_image.hard_disk(os.path.join(args.work, "d.img"), trees["D"], mib=32),
             fat_image.hard_disk(os.path.join(args.work, "e.img"), trees["E"], label="GUIDES"),
             fat_image.full_hard_disk(os.path.join(args.work, "f.img"), free=1024)]
    e = disks[2]
    fat_image.set_attributes(e, {"ATTR/HIDDEN.NG": "+h", "ATTR/READONLY.NG": "+r",
                                 "ATTR/SYSTEM.NG": "+s", "TREEH/HID": "+h"})
    fat_image.set_creation_stamp(e, "STAMPED.NG", dos_date(2001, 1, 1), 0)
    put_in_order(e, args.work, image_fixture)
    more = real_kernel_cases(image_fixture) + package_cases(fixture)
    for index, case in enumerate(more, start=len(all_cases)):
        batch += dosbox_suite.batch_for(index, case)
    all_cases += more

    finished = freedos.boot(args.image, disks, batch, args.work)
    if not finished:
        print("FreeDOS did not come to the end of the batch: the cases after the last "
              "written output find none")
    return dosbox_suite.report(all_cases, lambda name: _text(fat_image.read(disks[0],
                                                                           "OUT/" + name)))


def _text(data):
    return None if data is None else data.decode("latin-1")


if __name__ == "__main__":
    sys.exit(main())
