"""FAT disk images made from a directory tree, with mkfs.fat and mtools
(Debian: dosfstools, mtools): a floppy for DOSBox's IMGMOUNT, a partitioned
hard disk for a DOS kernel in qemu. Stamps are the files' own (UTC), and
DOS attributes are set with mattrib."""

import os
import shutil
import struct
import subprocess

TOOLS = ("mkfs.fat", "mcopy", "mmd", "mattrib", "mdir")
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
            stem = name.split(".")[0].upper()
            if stem in DEVICES:
                # mtools gives a device's name another; the entry gets it back.
                placeholder = "Q" * len(stem) + name[len(stem):]
                _mtools(image, "mcopy", "-m", os.path.join(top, name), target + "/" + placeholder)
                rename_entry(image, placeholder, name)
            else:
                _mtools(image, "mcopy", "-m", os.path.join(top, name), target + "/" + name)


# The names that DOS opens as its devices in any directory.
DEVICES = {"CON", "AUX", "PRN", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}


def _entry_name(name):
    """A name as a FAT directory entry holds it: "CON.NG" is "CON     NG "."""
    stem, _, extension = name.upper().partition(".")
    return (stem.ljust(8) + extension.ljust(3)).encode("ascii")


def _entry_at(disk_file, name):
    """The offset of the entry of the 8.3 name in the disk's bytes: the name
    must be unique on the disk, in no file's content."""
    with open(disk_file, "rb") as f:
        data = f.read()
    entry = _entry_name(name)
    at = data.find(entry)
    assert at >= 0 and data.find(entry, at + 1) < 0, name
    return at


def rename_entry(image, old, new):
    disk_file = image.split("@@")[0]
    at = _entry_at(disk_file, old)
    with open(disk_file, "r+b") as f:
        f.seek(at)
        f.write(_entry_name(new))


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


def make_directory(image, dos_path):
    _mtools(image, "mmd", "::/" + dos_path)


def put_file(image, source, dos_path):
    _mtools(image, "mcopy", "-o", "-m", source, "::/" + dos_path)


def full_hard_disk(path, free):
    """A hard disk image whose partition one file fills but for `free`
    bytes and at most a cluster more. Returns its mtools name."""
    empty = path + ".empty"
    os.makedirs(empty, exist_ok=True)
    image = hard_disk(path, empty)
    os.rmdir(empty)
    listing = subprocess.run(["mdir", "-i", image, "::"], env=_env(), capture_output=True,
                             text=True, check=True).stdout
    # "15 656 960 bytes free", its digits grouped as the locale groups them.
    line = next(text for text in listing.splitlines() if "bytes free" in text)
    available = int("".join(c for c in line.split("bytes free")[0] if c.isdigit()))
    filler = path + ".filler"
    with open(filler, "wb") as out:
        # Its last cluster is taken whole: a cluster (2 KiB here) less.
        out.write(b"\xf6" * (available - free - 2048))
    _mtools(image, "mcopy", filler, "::/FILLER")
    os.remove(filler)
    return image


def set_creation_stamp(image, name, date, time):
    """Gives the entry of the 8.3 name creation words (DOS date and time) of
    their own, which mtools sets equal to the write stamp."""
    disk_file = image.split("@@")[0]
    at = _entry_at(disk_file, name)
    with open(disk_file, "r+b") as f:
        f.seek(at + 14)
        f.write(struct.pack("<HH", time, date))
