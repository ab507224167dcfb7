"""Running DOS programs in DOSBox without a display, and the texts the
listing is made of, for the DOS suite and the three-host comparison."""

import calendar
import os
import re
import shutil
import subprocess
import time

BANNER = [
    "TOMESCAN V1.0      The TOMESCAN Listing      April 8, 1993",
    "Written by the TOMESCAN authors.",
]
USAGE = [
    "Usage:",
    "   TOMESCAN [options] [directories]",
    "   /C   Display credit information",
    "   /P   Pause after a screen full of information",
    "   /?   This help screen",
    "   /L   Show each file by the host's own long name",
    "   /S   List the directories below too",
    "   --help      This help screen",
    "   --version   The program's name and version",
    "   --json      A catalogue instead: one JSON object per file found",
    "   --          Every argument after it is a directory or a file spec",
]
PROMPT = "Press a key to continue..."
NOT_GUIDE = "Not a norton guide."
READ_ERROR = "Error reading header from Norton Guide."


def guide(title, credits=(), signature=b"NG", body=b"\x00" * 64):
    """A guide file's bytes: the 378-byte header and a body."""
    header = signature + b"\x00" * 6 + title.encode("latin-1").ljust(40, b"\x00")
    for line in list(credits) + [""] * (5 - len(credits)):
        header += line.encode("latin-1").ljust(66, b"\x00")
    assert len(header) == 378
    return header + body


def put(path, data, stamp, size=None):
    """Writes the file and gives it the stamp (UTC seconds); a size past the
    data leaves a hole, which takes no room on the disk."""
    with open(path, "wb") as out:
        out.write(data)
        if size is not None:
            out.truncate(size)
    os.utime(path, (stamp, stamp))


def utc(year, month, day, hour, minute):
    return calendar.timegm((year, month, day, hour, minute, 0))


def stamp_texts(stamp):
    """The date and time texts of a file's stamp as DOS keeps it (UTC)."""
    t = time.gmtime(stamp)
    hour = t.tm_hour % 12 or 12
    return (f"{t.tm_mon:2d}-{t.tm_mday:02d}-{t.tm_year % 100:02d}",
            f"{hour:2d}:{t.tm_min:02d}{'a' if t.tm_hour < 12 else 'p'}")


def file_line(name, size, stamp, title):
    date, clock = stamp_texts(stamp)
    return f"{name:<12} {size:7d} {date} {clock} {title}"


def totals_line(count, size):
    return f"  {size:,} bytes in {count} NG file(s)"


# The examples' stamps, as the listing kept beside them shows them.
_EXAMPLE_LINE = re.compile(
    r"^(\S+)\s+\d+\s+([ \d]\d)-(\d\d)-(\d\d)\s+([ \d]\d):(\d\d)([ap])\s")


def example_stamps(expected_listing):
    """Each example file's UTC stamp, from the lines of expected-C.txt."""
    stamps = {}
    for line in expected_listing.splitlines():
        m = _EXAMPLE_LINE.match(line)
        if not m:
            continue
        name, month, day, year, hour, minute, half = m.groups()
        hour = int(hour) % 12 + (12 if half == "p" else 0)
        stamps[name.lower()] = utc(1900 + int(year), int(month), int(day), hour, int(minute))
    return stamps


def copy_examples(source, target):
    """The shipped examples in target with their stamps; returns the
    expected /C listing with LF line ends."""
    examples = os.path.join(source, "examples")
    with open(os.path.join(examples, "expected-C.txt"), encoding="latin-1", newline="") as f:
        expected = f.read()
    os.makedirs(target, exist_ok=True)
    for name, stamp in example_stamps(expected).items():
        shutil.copyfile(os.path.join(examples, name), os.path.join(target, name))
        os.utime(os.path.join(target, name), (stamp, stamp))
    return expected


def mount_line(letter, path):
    """A host directory, or a diskette image (.img) that DOSBox reads as FAT."""
    if path.endswith(".img"):
        return f"imgmount {letter.lower()} \"{path}\" -t floppy"
    return f"mount {letter.lower()} \"{path}\""


def run_dosbox(dosbox, drives, batch_lines, work, timeout=120):
    """Mounts the drives ({"C": dir, "E": image, ...}), runs the batch file on C: and
    ends DOSBox. The batch's own output and DOSBox's are in work/dosbox.log.
    A run that waits for ever (for a key) is ended after `timeout` seconds:
    the cases after it then find no output."""
    c = drives["C"]
    with open(os.path.join(c, "SUITE.BAT"), "w", newline="\r\n") as bat:
        bat.write("@ECHO OFF\n" + "\n".join(batch_lines) + "\n")
    mounts = "\n".join(mount_line(letter, path) for letter, path in drives.items())
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(f"""[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
{mounts}
c:
call SUITE.BAT
exit
""")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TZ="UTC")
    with open(os.path.join(work, "dosbox.log"), "w") as log:
        try:
            subprocess.run([dosbox, "-conf", conf, "-noconsole", "-exit"], env=env, stdout=log,
                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=timeout,
                           check=False)
        except subprocess.TimeoutExpired:
            print(f"DOSBox was ended after {timeout} s: a run did not finish")


def read_output(path):
    """A file the batch wrote, or None when it wrote none."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return None


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)
