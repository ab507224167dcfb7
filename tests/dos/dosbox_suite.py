#!/usr/bin/env python3
"""TOMESCAN.COM in DOSBox: every case of the suite in one DOSBox start, from a
batch file that redirects each run's output to a file on drive C: and keeps
its exit code (IF ERRORLEVEL). Each file is then compared with the listing
the case expects, byte for byte, CR LF line ends included."""

import argparse
import dataclasses
import difflib
import os
import shutil
import sys

import dosbox
import fat_image
from dosbox import BANNER, NOT_GUIDE, PROMPT, READ_ERROR, USAGE, file_line, totals_line, utc


class Fixture:
    """The guides of drive D:, each with its size and stamp."""

    def __init__(self, root):
        self.root = root
        self.files = {}

    def add(self, relative, data, stamp, size=None):
        path = os.path.join(self.root, *relative.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        dosbox.put(path, data, stamp, size)
        self.files[relative] = (size or len(data), stamp)

    def line(self, relative, title):
        size, stamp = self.files[relative]
        return file_line(relative.split("\\")[-1], size, stamp, title)


def spec_block(spec, lines, count, size):
    return ["", "Directory of " + spec] + lines + [totals_line(count, size)]


def nothing_found(spec):
    return ["", "Directory of " + spec, f"No Norton Guides found in {spec}.", totals_line(0, 0)]


def make_fixture(d):
    f = Fixture(d)
    f.add("GUIDES\\A.NG", dosbox.guide("Alpha", ["  Written by A"]), utc(1993, 4, 8, 9, 5))
    f.add("GUIDES\\B.NG", dosbox.guide("Beta"), utc(1992, 12, 25, 14, 30))
    f.add("GUIDES\\C.EH", dosbox.guide("Gamma", signature=b"EH"), utc(2000, 1, 1, 0, 15))
    f.add("GUIDES\\NOTG.NG", b"MZ" + b"\x90" * 510, utc(1991, 11, 30, 23, 59))
    f.add("GUIDES\\SHORT.NG", dosbox.guide("Cut short")[:120], utc(1993, 3, 2, 7, 45))
    f.add("GUIDES\\SUB\\S.NG", dosbox.guide("Below"), utc(1999, 6, 1, 12, 0))
    # DOS opens the console for CON.NG in any directory, whatever the disk holds.
    f.add("DEVICE\\CON.NG", dosbox.guide("Console"), utc(1993, 4, 8, 9, 5))
    # Past 64 KiB DOS gives a size's high word apart; past 7 digits the column widens.
    f.add("BIG\\BIG.NG", dosbox.guide("Big"), utc(2020, 1, 1, 23, 59), size=12345678)
    # ANSI.SYS would clear the screen, colour it and remap F1; a line end
    # would split the line.
    f.add("HOSTILE\\EVIL.NG", dosbox.guide("\x1b[2J\x1b[1;44;33mX\nY\x7f\xb3",
                                            ['\x1b[0;59;"DIR";13p']),
          utc(1993, 4, 8, 9, 5))
    for directory, count in (("MANY", 500), ("PAGE", 50)):
        for i in range(count):
            f.add(f"{directory}\\G{i:03d}.NG", dosbox.guide(f"Guide {i}"),
                  utc(1994, 1, 1 + i % 28, 8, 0))
    return f


def make_image_fixture(d):
    """The guides of drive E:, a FAT disk: there DOSBox's CD enters the
    first match of a pattern, as no real DOS does."""
    e = Fixture(d)
    e.add("REAL\\R.NG", dosbox.guide("Real"), utc(1995, 5, 5, 10, 10))
    e.add("WILD\\SUB\\W.NG", dosbox.guide("Inside"), utc(1995, 5, 7, 12, 14))
    return e


def make_tree_fixture(f):
    """A tree of three levels below D:\\TREE for /S: an empty directory, one
    without guides, one whose guides are a level further down, and a chain
    whose sixth level is too deep for a spec text; WIDE holds more
    directories than the walk keeps the names of at once."""
    stamp = utc(1993, 4, 8, 9, 5)
    f.add("TREE\\T.NG", dosbox.guide("Top", ["  By the author"]), stamp)
    f.add("TREE\\A\\A1.NG", dosbox.guide("A one", ["  By the author"]), stamp)
    f.add("TREE\\A\\A2.EH", dosbox.guide("A two", signature=b"EH"), stamp)
    os.makedirs(os.path.join(f.root, "TREE", "A", "EMPTY"))
    f.add("TREE\\A\\DEEP\\X\\X.NG", dosbox.guide("Three down"), stamp)
    f.add("TREE\\B\\NOTES.TXT", b"notes", stamp)
    f.add("TREE\\C\\D\\D.NG", b"MZ not a guide", stamp)
    chain = "TREE"
    for level in range(1, 7):
        chain += f"\\LEVEL{level}"
        if level >= 5:
            f.add(chain + "\\L.NG", dosbox.guide(f"Level {level}"), stamp)
    for i in range(40):
        if i in (0, 32, 33, 39):
            f.add(f"WIDE\\D{i:02d}\\W.NG", dosbox.guide(f"Wide {i}"), stamp)
        else:
            os.makedirs(os.path.join(f.root, "WIDE", f"D{i:02d}"))


def tree_cases(f):
    """/S in DOS: the walk with the directory attribute of find first."""

    def block(directory, names):
        lines = [f.line(f"{directory}\\{name}", title) for name, title in names]
        good = [f.files[f"{directory}\\{name}"][0] for name, title in names
                if title != NOT_GUIDE]
        return spec_block(f"{directory}\\*.NG;{directory}\\*.EH", lines, len(good), sum(good))

    chain5 = "TREE\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\LEVEL5"
    tree = (block("TREE", [("T.NG", "Top")]) +
            block("TREE\\A", [("A1.NG", "A one"), ("A2.EH", "A two")]) +
            block("TREE\\A\\DEEP\\X", [("X.NG", "Three down")]) +
            block("TREE\\C\\D", [("D.NG", NOT_GUIDE)]) +
            block(chain5, [("L.NG", "Level 5")]))
    size = f.files["TREE\\T.NG"][0]
    total = f"  Total: {4 * size + size:,} bytes in 5 NG file(s) in 5 directories"
    wide = []
    for i in (0, 32, 33, 39):
        wide += block(f"WIDE\\D{i:02d}", [("W.NG", f"Wide {i}")])
    wide_listing = (BANNER + nothing_found("WIDE\\*.NG;WIDE\\*.EH") + wide +
                    [f"  Total: {4 * size:,} bytes in 4 NG file(s) in 5 directories"])
    # With /C a blank line follows each guide's line, for its credits (none).
    with_credits = []
    for line in wide_listing:
        with_credits += [line, ""] if line.startswith("W.NG") else [line]
    return [
        # The sixth level's spec would take 103 characters of a slot's 99.
        Case("the directories below with /S", "D:\\", "/S TREE",
             BANNER + tree + [total], status=1, errors=["Spec too long: " + chain5 + "\\LEVEL6"]),
        # 33 names at a time: the walk scans WIDE again after D32.
        Case("more directories than the walk holds at once", "D:\\", "/S WIDE", wide_listing),
        # One pause, its key from the keyboard: the blocks below page on.
        Case("/S /C /P on the console", "D:\\", "/S /C /P WIDE",
             paged(with_credits)[-24:] + ["", "keys left: 0"], console_keys="1E61"),
    ]


@dataclasses.dataclass
class Case:
    """One run of TOMESCAN.COM: where (drive and directory settings, in
    order), its arguments, the output it must write and its exit code.
    `keys` come from a file as standard input; `console_keys` (scan code and
    character, in hex) go into the BIOS keyboard buffer for a run on the
    console, whose screen is then the output compared, with the count of
    keys left. `errors` is what standard error must get; `closed` runs it
    with standard output closed."""
    name: str
    where: str
    arguments: str
    expected: object  # lines, or the whole text; None: not compared
    status: int = 0
    keys: str = None
    console_keys: str = None
    errors: list = None
    closed: bool = False
    output_to: str = None  # standard output into this DOS path instead
    memory: str = None  # paragraphs (hex) of memory left for the run
    opens: int = None  # the count of files the run must open
    program: str = None  # another TOMESCAN.COM than C:\TOMESCAN.COM


def paged(lines):
    """The lines with a pause after every page: the screen's last row (24)
    of lines, the prompt and its line end, and the count starts again."""
    out = []
    for start in range(0, len(lines), 24):
        page = lines[start:start + 24]
        out += page + ([PROMPT] if len(page) == 24 and start + 24 < len(lines) else [])
    return out


def image_cases(e):
    """The cases on drive E:, the FAT disk."""
    size = e.files["REAL\\R.NG"][0]
    return [
        # "*" is "*." to DOS, names without an extension, and the search does
        # not offer the directory WILD\SUB, which DOSBox's CD would enter.
        Case("a wildcard last component is a pattern, never a directory", "E:\\",
             "REAL\\*.* WILD\\*",
             BANNER + spec_block("REAL\\*.*", [e.line("REAL\\R.NG", "Real")], 1, size) +
             nothing_found("WILD\\*")),
        # Drive F: is a floppy with 1 KiB free: the listing ends at the first
        # write that does not fit.
        Case("standard output onto a full disk", "C:\\", "D:\\MANY", None, status=1,
             errors=["tomescan: error writing standard output: disk full"],
             output_to="F:\\LIST.TXT"),
    ]


def cases(f, examples_expected, program_size):
    a = f.line("GUIDES\\A.NG", "Alpha")
    b = f.line("GUIDES\\B.NG", "Beta")
    c = f.line("GUIDES\\C.EH", "Gamma")
    guides = [a, b, f.line("GUIDES\\NOTG.NG", NOT_GUIDE), f.line("GUIDES\\SHORT.NG", READ_ERROR)]
    size = f.files["GUIDES\\A.NG"][0]
    sub = [f.line("GUIDES\\SUB\\S.NG", "Below")]

    def listing(directory, count):
        names = [f"{directory}\\G{i:03d}.NG" for i in range(count)]
        lines = [f.line(name, f"Guide {i}") for i, name in enumerate(names)]
        total = sum(f.files[name][0] for name in names)
        return BANNER + spec_block(f"D:\\{directory}\\*.NG;D:\\{directory}\\*.EH", lines, count,
                                   total)

    many = listing("MANY", 500)
    # The PAGE listing with /C: a blank line after each guide's, for its
    # credits (none).
    with_credits = []
    for line in listing("PAGE", 50):
        with_credits += [line, ""] if line.startswith("G0") else [line]
    page = paged(listing("PAGE", 50))
    # A directory's two specs take twice its length and 11: 44 characters fill
    # a slot's 99, 45 do not fit.
    fits = "D:GUIDES" + "\\..\\GUIDES" * 3 + "\\.\\SUB"
    too_long = "D:\\GUIDES" + "\\..\\GUIDES" * 3 + "\\.\\SUB"
    assert (len(fits), len(too_long)) == (44, 45)
    return [
        Case("examples with credits", "C:\\EX", "/C", examples_expected.replace("\n", "\r\n")),
        Case("usage", "C:\\", "/?", BANNER + USAGE),
        # A mistake on the command line is a diagnostic: handle 2, the console.
        Case("invalid option ends the run", "C:\\", "/c /X D:\\GUIDES",
             BANNER, status=2, errors=["Invalid option /X."] + USAGE),
        Case("an invalid switch among switches written together", "C:\\", "/C/X D:\\GUIDES",
             BANNER, status=2, errors=["Invalid option /C/X."] + USAGE),
        # Each guide is opened once, for its header: its size is the one
        # the search found.
        Case("default specs in the current directory", "D:\\GUIDES", "",
             BANNER + spec_block("*.NG;*.EH", guides + [c], 3, 3 * size), opens=5),
        Case("directories on another drive, either separator", "C:\\", "D:\\GUIDES D:/GUIDES/SUB",
             BANNER + spec_block("D:\\GUIDES\\*.NG;D:\\GUIDES\\*.EH", guides + [c], 3, 3 * size) +
             spec_block("D:/GUIDES/SUB\\*.NG;D:/GUIDES/SUB\\*.EH", sub, 1, size), opens=6),
        # The directory test goes into D:SUB and back: D:'s own current
        # directory is \GUIDES again for the spec after it.
        Case("a drive's current directory is kept", "D:\\GUIDES C:\\", "D:SUB D:*.NG",
             BANNER + spec_block("D:SUB\\*.NG;D:SUB\\*.EH", sub, 1, size) +
             spec_block("D:*.NG", guides, 2, 2 * size), opens=5),
        # A drive alone is its current directory (D:*.NG), not its root.
        Case("a drive alone is its current directory", "D:\\GUIDES C:\\", "D:",
             BANNER + spec_block("D:*.NG;D:*.EH", guides + [c], 3, 3 * size)),
        # So is the current directory, after a test of one without a drive.
        Case("the current drive is kept", "D:\\GUIDES", "C:\\ SUB B.NG",
             BANNER + nothing_found("C:\\\\*.NG;C:\\\\*.EH") +
             spec_block("SUB\\*.NG;SUB\\*.EH", sub, 1, size) + spec_block("B.NG", [b], 1, size),
             opens=2),
        Case("wildcard specs", "D:\\GUIDES", "?.NG;*.EH d:\\guides\\s*.*",
             BANNER + spec_block("?.NG;*.EH", [a, b, c], 3, 3 * size) +
             spec_block("d:\\guides\\s*.*", [f.line("GUIDES\\SHORT.NG", READ_ERROR)], 0, 0),
             opens=4),
        # The start-up splits the command tail: quotes keep a blank in one argument.
        Case("a quoted argument is one spec text", "D:\\GUIDES", '"A.NG B.NG" C.EH',
             BANNER + spec_block("A.NG B.NG", [a, b], 2, 2 * size) +
             spec_block("C.EH", [c], 1, size)),
        Case("ten spec arguments at most, the eleventh noted", "D:\\GUIDES", "A.NG " * 10 + "B.NG",
             BANNER + spec_block("A.NG", [a], 1, size) * 10, status=1,
             # One row of the 80-column console, which it would wrap onto two.
             errors=["tomescan: 1 spec past the tenth left out; quote a pattern or name a "
                     "directory"]),
        # The refused one takes no slot: the one after it is listed.
        # The line "Spec too long: ..." goes to the console: the command tail
        # has no room for DOSTEST's own arguments before these.
        Case("a spec too long for its slot", "C:\\", too_long + " " + fits,
             BANNER + spec_block(f"{fits}\\*.NG;{fits}\\*.EH", sub, 1, size), status=1),
        Case("a spec of 100 characters is too long", "D:\\GUIDES", "B.NG" + ";" * 96,
             BANNER, status=1),
        # Longer than a spec text holds, whatever its first character: not /P.
        Case("an argument of 100 characters from a slash is too long", "D:\\GUIDES",
             "/P" + "A" * 98, BANNER, status=1),
        Case("sizes of 64 KiB and more", "C:\\", "D:\\BIG",
             BANNER + spec_block("D:\\BIG\\*.NG;D:\\BIG\\*.EH", [f.line("BIG\\BIG.NG", "Big")], 1,
                                 12345678)),
        Case("a guide's control bytes are shown, not obeyed", "C:\\", "/C D:\\HOSTILE",
             BANNER + spec_block("D:\\HOSTILE\\*.NG;D:\\HOSTILE\\*.EH",
                                 [f.line("HOSTILE\\EVIL.NG", "?[2J?[1;44;33mX?Y?\xb3"),
                                  '?[0;59;"DIR";13p', ""], 1, size)),
        # What cannot be listed is said on handle 2 in DOS's words, and the
        # run ends with status 1 after the rest is listed.
        Case("a directory that is not there", "C:\\", "D:\\NOWHERE D:\\GUIDES\\SUB",
             BANNER + nothing_found("D:\\NOWHERE") +
             spec_block("D:\\GUIDES\\SUB\\*.NG;D:\\GUIDES\\SUB\\*.EH", sub, 1, size),
             status=1, errors=["tomescan: D:\\NOWHERE: file not found"]),
        Case("a name that names nothing", "D:\\GUIDES", "NOSUCH",
             BANNER + nothing_found("NOSUCH"), status=1,
             errors=["tomescan: NOSUCH: file not found"]),
        Case("a directory part that is not there", "D:\\GUIDES", "NOWHERE\\*.NG *.XX",
             BANNER + nothing_found("NOWHERE\\*.NG") + nothing_found("*.XX"), status=1,
             errors=["tomescan: NOWHERE\\*.NG: path not found"]),
        # Its size is the one the search found; reading it would wait for a key.
        Case("a guide named like a device is not opened", "C:\\", "D:\\DEVICE",
             BANNER + spec_block("D:\\DEVICE\\*.NG;D:\\DEVICE\\*.EH",
                                 [f.line("DEVICE\\CON.NG", "Error opening NG.")], 0, 0)),
        Case("a directory of 500 guides", "C:\\", "D:\\MANY", many),
        # Into a file nobody sees a prompt: /P pauses on the console only.
        Case("no pause into a file, keys from a file", "C:\\", "/P D:\\MANY", many, keys="ab"),
        # An arrow comes as a zero and its scan code: one key, both bytes
        # read, so the second pause takes the "a" and no key is left.
        Case("pauses on the console, an arrow one key", "C:\\", "/P D:\\PAGE",
             page[-24:] + ["", "keys left: 0"], console_keys="4800 1E61"),
        # Switches written together, as DIR /W/P: /C's blank line after each
        # guide, and /P's pauses, four of them with five keys pushed.
        Case("switches written together each take effect", "C:\\", "/C/P D:\\PAGE",
             paged(with_credits)[-24:] + ["", "keys left: 1"],
             console_keys="1E61 1E62 1E63 1E64 1E65"),
        # Keys from a file on the console: the pause reads standard input,
        # not the keyboard, and at the file's end goes on at once.
        Case("pauses on the console, keys from a file to its end", "C:\\", "/P D:\\PAGE",
             page[-24:] + ["", "keys left: 1"], keys="a", console_keys="1E62"),
        # NUL is a device but not the console: nobody sees a prompt there, and
        # the key stays in the keyboard's buffer.
        Case("no pause into another device", "C:\\", "/P D:\\PAGE > NUL",
             [""] * 25 + ["keys left: 1"], console_keys="1E61"),
        Case("standard output that cannot be written", "C:\\", "/?", None, status=1,
             errors=["tomescan: error writing standard output: invalid handle"], closed=True),
        # 40 KiB hold the program, its data and a stack; its file and 2 KiB
        # more (the environment's copy among them), not its data and stack.
        Case("a run in less than 64 KiB", "D:\\GUIDES", "A.NG",
             BANNER + spec_block("A.NG", [a], 1, size), errors=[], memory="A00"),
        Case("too little memory", "C:\\", "/?", [], status=1,
             errors=["tomescan: not enough memory"],
             memory=f"{(0x100 + program_size + 0x800 + 15) // 16:X}"),
    ]


# The screen's last row for the BIOS's rows-less-one byte: an old BIOS leaves
# 0 there, for 25 rows; an EGA or VGA in 43 or 50 rows holds 42 or 49.
LAST_ROWS = {0: 24, 24: 24, 42: 42, 49: 49}
# The screen's width for the BIOS's column count: 40 and 80 columns of the
# text modes, 132 of a VESA text mode.
COLUMNS = (40, 80, 132)


def batch_for(index, case):
    """The batch lines of one case: go to its place, run, keep the output,
    standard error and the exit code in C:\\OUT."""
    lines = []
    for place in case.where.split():
        lines += [place[:2], "CD " + place[2:]]
    out = f"C:\\OUT\\{index}"
    run = case.program or "C:\\TOMESCAN.COM"
    if case.errors is not None or case.opens is not None:
        memory = f"/M {case.memory} " if case.memory else ""
        errors = f"/E {out}.ERR " if case.errors is not None else ""
        opens = f"/O {out}.OPN " if case.opens is not None else ""
        run = f"C:\\DOSTEST.COM RUN {'/X ' if case.closed else ''}{memory}{opens}{errors}{run}"
    if case.arguments:
        run += " " + case.arguments
    if case.keys is not None:
        run += f" < {out}.KEY"
    if case.console_keys is not None:
        lines += ["CLS", "C:\\DOSTEST.COM KEYS " + case.console_keys]
    elif not case.closed:
        run += f" > {case.output_to or out + '.TXT'}"
    lines += [
        run,
        # DOSBox opens the redirection of an IF line whose test fails, which
        # would empty the file: GOTO picks the one line that writes it.
        f"IF ERRORLEVEL 2 GOTO R{index}X2",
        f"IF ERRORLEVEL 1 GOTO R{index}X1",
        f"ECHO exit 0> {out}.RC",
        f"GOTO R{index}X",
        f":R{index}X1",
        f"ECHO exit 1> {out}.RC",
        f"GOTO R{index}X",
        f":R{index}X2",
        f"ECHO exit 2> {out}.RC",
        f":R{index}X",
    ]
    if case.console_keys is not None:
        lines.append(f"C:\\DOSTEST.COM SCREEN > {out}.TXT")
    return lines + ["D:", "CD \\", "E:", "CD \\", "C:", "CD \\"]


def text_of(expected):
    return expected if isinstance(expected, str) else dosbox.crlf(expected)


def compare(name, got, expected, failures):
    if got == expected:
        return True
    diff = difflib.unified_diff(expected.splitlines(), (got or "").splitlines(), "expected",
                                "got", lineterm="", n=2)
    failures.append(f"FAILED {name}\n" + "\n".join(list(diff)[:40]))
    return False


def main():
    parser = argparse.ArgumentParser()
    for option in ("--dosbox", "--program", "--runtime", "--helper", "--source", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if not args.dosbox or not os.path.exists(args.dosbox):
        print("skipped: dosbox is not installed (Debian: dosbox)")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    c, d = os.path.join(args.work, "c"), os.path.join(args.work, "d")
    os.makedirs(os.path.join(c, "OUT"))
    shutil.copyfile(args.program, os.path.join(c, "TOMESCAN.COM"))
    shutil.copyfile(args.runtime, os.path.join(c, "RUNTIME.COM"))
    shutil.copyfile(args.helper, os.path.join(c, "DOSTEST.COM"))
    examples_expected = dosbox.copy_examples(args.source, os.path.join(c, "EX"))
    fixture = make_fixture(d)
    make_tree_fixture(fixture)
    all_cases = (cases(fixture, examples_expected, os.path.getsize(args.program)) +
                 tree_cases(fixture))
    drives = {"C": c, "D": d}
    missing = fat_image.missing_tools()
    if missing:
        print(f"left out: the cases on a FAT disk, for want of {', '.join(missing)} "
              "(Debian: dosfstools, mtools)")
    else:
        tree = os.path.join(args.work, "e")
        all_cases += image_cases(make_image_fixture(tree))
        drives["E"] = fat_image.floppy(os.path.join(args.work, "e.img"), tree)
        drives["F"] = fat_image.full_floppy(os.path.join(args.work, "f.img"), free=1024)
    batch = suite_batch(all_cases, lambda name, text: write_key(c, name, text))
    dosbox.run_dosbox(args.dosbox, drives, batch, args.work)
    out = os.path.join(c, "OUT")
    return report(all_cases, lambda name: dosbox.read_output(os.path.join(out, name)))


def write_key(c, name, text):
    with open(os.path.join(c, "OUT", name), "w") as key_file:
        key_file.write(text)


def suite_batch(all_cases, put_keys):
    """The batch lines of every case and of the checks run where DOS runs;
    put_keys(name, text) puts a case's keys in C:\OUT."""
    batch = []
    for index, case in enumerate(all_cases):
        if case.keys is not None:
            put_keys(f"{index}.KEY", case.keys)
        batch += batch_for(index, case)
    batch += ["C:\\RUNTIME.COM > C:\\OUT\\RUNTIME.TXT"]
    batch += [f"C:\\DOSTEST.COM LASTROW {byte:02X} > C:\\OUT\\ROW{byte:02X}.TXT"
              for byte in LAST_ROWS]
    batch += [f"C:\\DOSTEST.COM COLUMNS {count:04X} > C:\\OUT\\COL{count}.TXT"
              for count in COLUMNS]
    batch += ["C:\\DOSTEST.COM TRANSFER C:\\T*.COM > C:\\OUT\\TRANSFER.TXT"]
    return batch


def report(all_cases, read_out):
    """Compares what the runs left in C:\\OUT (read_out(name): its text, or
    None) with what each case expects, prints the failures and the counts,
    and gives the exit status."""
    passed, failures = 0, []
    for index, case in enumerate(all_cases):
        ok = True
        if case.expected is not None:
            got = read_out(f"{index}.TXT")
            ok = compare(case.name, got, text_of(case.expected), failures)
        if case.errors is not None:
            got = read_out(f"{index}.ERR")
            ok = compare(case.name + ", standard error", got, text_of(case.errors), failures) and ok
        if case.opens is not None:
            got = read_out(f"{index}.OPN")
            ok = compare(case.name + ", files opened", got, f"opens: {case.opens}\r\n",
                         failures) and ok
        code = (read_out(f"{index}.RC") or "").strip()[len("exit "):]
        if code != str(case.status):
            failures.append(f"FAILED {case.name}: exit code {code or 'none'}, expected {case.status}")
            ok = False
        passed += ok
    for byte, last_row in LAST_ROWS.items():
        got = read_out(f"ROW{byte:02X}.TXT")
        passed += compare(f"the last row for the BIOS's byte {byte}", got, f"{last_row}\r\n",
                          failures)
    for count in COLUMNS:
        got = read_out(f"COL{count}.TXT")
        passed += compare(f"the width for the BIOS's {count} columns", got, f"{count}\r\n",
                          failures)
    got = read_out("TRANSFER.TXT")
    passed += compare("the transfer area", got,
                      "get first second, found TOMESCAN.COM, second untouched\r\n", failures)
    runtime = read_out("RUNTIME.TXT") or ""
    if runtime.endswith(" 0 failed\r\n") and "FAILED" not in runtime:
        passed += 1
    else:
        failures.append("FAILED the runtime's checks under DOS\n" + runtime)
    for failure in failures:
        print(failure)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
