"""FAT disk images made from a directory tree, with mkfs.fat and mtools
(Debian: dosfstools, mtools): a floppy for DOSBox's IMGMOUNT, a partitioned
hard disk for a DOS kernel in qemu. Stamps are the files' own (UTC), and
DOS attributes are set with mattrib."""

import os
import shutil
import struct
import subprocess

TOOLS = ("mkfs.fat", "mcopy", "mmd", "mattrib")
# The hard disk's one partition starts at this sector, a 1 MiB boundary.
PARTITION_START = 2048
SECTOR = 512


def missing_tools():
    """The tools this module needs that are not installed, by name."""
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def _env():
    # mtools writes and reads stamps in local time; DOS keeps them as UTC here.
    return dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")


def _mtools(image, *arguments):
    subprocess.run(list(arguments[:1]) + ["-i", image] + list(arguments[1:]), env=_env(),
                   check=True, stdout=subprocess.DEVNULL)


def _copy_tree(image, tree):
    """Every directory and file below tree, in sorted order so that the FAT
    directories hold them in that order, stamps kept (-m)."""
    for top, directories, files in os.walk(tree):
        directories.sort()
        relative = os.path.relpath(top, tree)
        target = "::" if relative == "." else "::/" + relative.replace(os.sep, "/")
        if relative != ".":
            _mtools(image, "mmd", target)
        for name in sorted(files):
            _mtools(image, "mcopy", "-m", os.path.join(top, name), target + "/" + name)


def set_attributes(image, attributes):
    """attributes: {"DIR/NAME.NG": "+r +h", ...}"""
    for path, flags in attributes.items():
        _mtools(image, "mattrib", *flags.split(), "::/" + path)


def floppy(path, tree, label=None):
    """A 1.44 MB diskette image holding the tree."""
    if os.path.exists(path):
        os.remove(path)
    command = ["mkfs.fat", "-C", path, "1440"]
    if label:
        command[1:1] = ["-n", label]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    _copy_tree(path, tree)
    return path


def full_floppy(path, free):
    """A 160 KiB diskette that one file fills but for `free` bytes."""
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["mkfs.fat", "-C", path, "160"], check=True, stdout=subprocess.DEVNULL)
    filler = path + ".filler"
    with open(filler, "wb") as out:
        out.write(b"\xf6" * (143360 - free))
    _mtools(path, "mcopy", filler, "::/FILLER")
    os.remove(filler)
    return path


def _chs(lba, heads=16, sectors=63):
    """A sector's cylinder-head-sector address as the partition table packs it."""
    cylinder = min(lba // (heads * sectors), 1023)
    head = lba // sectors % heads
    sector = lba % sectors + 1
    return bytes([head, sector | (cylinder >> 2 & 0xC0), cylinder & 0xFF])


def hard_disk(path, tree, mib=16, label=None):
    """A hard disk image with one FAT16 partition (DOS's C:) holding the tree.
    Returns the mtools image name of the partition."""
    sectors = mib * 1024 * 1024 // SECTOR
    count = sectors - PARTITION_START
    with open(path, "wb") as disk:
        disk.truncate(sectors * SECTOR)
        entry = (b"\x80" + _chs(PARTITION_START) + b"\x06" + _chs(sectors - 1) +
                 struct.pack("<II", PARTITION_START, count))
        disk.seek(446)
        disk.write(entry)
        disk.seek(510)
        disk.write(b"\x55\xAA")
    command = ["mkfs.fat", "-F", "16", "--offset", str(PARTITION_START), "-h",
               str(PARTITION_START), "-g", "16/63", path, str(count * SECTOR // 1024)]
    if label:
        command[1:1] = ["-n", label]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    image = partition(path)
    _copy_tree(image, tree)
    return image


def partition(path):
    """The mtools name of the hard disk image's partition."""
    return f"{path}@@{PARTITION_START * SECTOR}"


def read(image, dos_path):
    """A file's bytes from the image, or None when it is not there."""
    result = subprocess.run(["mcopy", "-n", "-i", image, "::/" + dos_path, "-"], env=_env(),
                            capture_output=True, check=False)
    return result.stdout if result.returncode == 0 else None


def put_file(image, source, dos_path):
    _mtools(image, "mcopy", "-o", "-m", source, "::/" + dos_path)
