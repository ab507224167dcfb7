#!/usr/bin/env python3
"""TOMESCAN.COM in DOSBox: every case of the suite in one DOSBox start, from a
batch file that redirects each run's output to a file on drive C: and keeps
its exit code (IF ERRORLEVEL). Each file is then compared with the listing
the case expects, byte for byte, CR LF line ends included."""

import argparse
import difflib
import os
import shutil
import sys

import dosbox
from dosbox import BANNER, NOT_GUIDE, READ_ERROR, USAGE, file_line, totals_line, utc


class Fixture:
    """The guides of drive D:, each with its size and stamp."""

    def __init__(self, root):
        self.root = root
        self.files = {}

    def add(self, relative, data, stamp):
        path = os.path.join(self.root, *relative.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        dosbox.put(path, data, stamp)
        self.files[relative] = (len(data), stamp)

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
    for i in range(500):
        f.add(f"MANY\\G{i:03d}.NG", dosbox.guide(f"Guide {i}"), utc(1994, 1, 1 + i % 28, 8, 0))
    return f


def cases(f, examples_expected):
    """(name, current directory, arguments, keys or None, expected lines or
    text, exit code)."""
    a = f.line("GUIDES\\A.NG", "Alpha")
    b = f.line("GUIDES\\B.NG", "Beta")
    c = f.line("GUIDES\\C.EH", "Gamma")
    guides = [a, b, f.line("GUIDES\\NOTG.NG", NOT_GUIDE), f.line("GUIDES\\SHORT.NG", READ_ERROR)]
    size = f.files["GUIDES\\A.NG"][0]
    sub = [f.line("GUIDES\\SUB\\S.NG", "Below")]
    many = [f.line(f"MANY\\G{i:03d}.NG", f"Guide {i}") for i in range(500)]
    many_size = sum(f.files[f"MANY\\G{i:03d}.NG"][0] for i in range(500))
    many_listing = BANNER + spec_block("D:\\MANY\\*.NG;D:\\MANY\\*.EH", many, 500, many_size)
    long_directory = "D:\\GUIDES" + "\\..\\GUIDES" * 4  # 49 characters: its two specs need 110
    return [
        ("examples with credits", "C:\\EX", "/C", None, examples_expected.replace("\n", "\r\n"), 0),
        ("usage", "C:\\", "/?", None, BANNER + USAGE, 0),
        ("invalid option ends the run", "C:\\", "/c /X D:\\GUIDES", None,
         BANNER + ["Invalid option /X."] + USAGE, 2),
        ("default specs in the current directory", "D:\\GUIDES", "", None,
         BANNER + spec_block("*.NG;*.EH", guides + [c], 3, 3 * size), 0),
        ("directories on another drive, either separator", "C:\\", "D:\\GUIDES D:/GUIDES/SUB", None,
         BANNER + spec_block("D:\\GUIDES\\*.NG;D:\\GUIDES\\*.EH", guides + [c], 3, 3 * size) +
         spec_block("D:/GUIDES/SUB\\*.NG;D:/GUIDES/SUB\\*.EH", sub, 1, size), 0),
        # The directory test goes into D:SUB and back: D:'s own current
        # directory is \GUIDES again for the spec after it.
        ("a drive's current directory is kept", "D:\\GUIDES C:\\", "D:SUB D:*.NG", None,
         BANNER + spec_block("D:SUB\\*.NG;D:SUB\\*.EH", sub, 1, size) +
         spec_block("D:*.NG", guides, 2, 2 * size), 0),
        ("the current drive is kept", "D:\\GUIDES", "C:\\ B.NG", None,
         BANNER + nothing_found("C:\\\\*.NG;C:\\\\*.EH") + spec_block("B.NG", [b], 1, size), 0),
        ("wildcard specs", "D:\\GUIDES", "?.NG;*.EH d:\\guides\\s*.*", None,
         BANNER + spec_block("?.NG;*.EH", [a, b, c], 3, 3 * size) +
         spec_block("d:\\guides\\s*.*", [f.line("GUIDES\\SHORT.NG", READ_ERROR)], 0, 0), 0),
        ("ten spec arguments at most", "D:\\GUIDES", "A.NG " * 10 + "B.NG", None,
         BANNER + spec_block("A.NG", [a], 1, size) * 10, 0),
        ("a spec too long for its slot", "D:\\GUIDES", long_directory + " B.NG", None,
         BANNER + ["Spec too long: " + long_directory] + spec_block("B.NG", [b], 1, size), 0),
        ("a directory that is not there", "C:\\", "D:\\NOWHERE", None,
         BANNER + nothing_found("D:\\NOWHERE"), 0),
        ("a directory of 500 guides", "C:\\", "D:\\MANY", None, many_listing, 0),
        # Every case writes into a file, where nobody sees a prompt: /P pauses
        # on the console only, and the keys stay unread.
        ("/P into a file does not pause", "C:\\", "/P D:\\MANY", "ab", many_listing, 0),
    ]


def batch_for(index, directory, arguments, keys):
    """The batch lines of one case: go to its directory (a list of drive and
    directory settings), run, keep the output and the exit code."""
    lines = []
    for place in directory.split():
        lines += [place[:2], "CD " + place[2:]]
    run = "C:\\TOMESCAN.COM " + arguments if arguments else "C:\\TOMESCAN.COM"
    if keys is not None:
        run += f" < C:\\OUT\\{index}.KEY"
    lines += [
        run + f" > C:\\OUT\\{index}.TXT",
        # DOSBox opens the redirection of an IF line whose test fails, which
        # would empty the file: GOTO picks the one line that writes it.
        f"IF ERRORLEVEL 2 GOTO R{index}X2",
        f"IF ERRORLEVEL 1 GOTO R{index}X1",
        f"ECHO exit 0> C:\\OUT\\{index}.RC",
        f"GOTO R{index}X",
        f":R{index}X1",
        f"ECHO exit 1> C:\\OUT\\{index}.RC",
        f"GOTO R{index}X",
        f":R{index}X2",
        f"ECHO exit 2> C:\\OUT\\{index}.RC",
        f":R{index}X",
        "D:", "CD \\", "C:", "CD \\",
    ]
    return lines


def compare(name, got, expected, failures):
    if got == expected:
        return True
    diff = difflib.unified_diff(expected.splitlines(), (got or "").splitlines(), "expected",
                                "got", lineterm="", n=2)
    failures.append(f"FAILED {name}\n" + "\n".join(list(diff)[:40]))
    return False


def main():
    parser = argparse.ArgumentParser()
    for option in ("--dosbox", "--program", "--runtime", "--source", "--work"):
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
    examples_expected = dosbox.copy_examples(args.source, os.path.join(c, "EX"))
    fixture = make_fixture(d)
    all_cases = cases(fixture, examples_expected)
    batch = []
    for index, (_, directory, arguments, keys, _, _) in enumerate(all_cases):
        if keys is not None:
            with open(os.path.join(c, "OUT", f"{index}.KEY"), "w") as key_file:
                key_file.write(keys)
        batch += batch_for(index, directory, arguments, keys)
    batch += ["C:\\RUNTIME.COM > C:\\OUT\\RUNTIME.TXT"]
    dosbox.run_dosbox(args.dosbox, {"C": c, "D": d}, batch, args.work)

    passed, failures = 0, []
    out = os.path.join(c, "OUT")
    for index, (name, _, _, _, expected, status) in enumerate(all_cases):
        text = expected if isinstance(expected, str) else dosbox.crlf(expected)
        ok = compare(name, dosbox.read_output(os.path.join(out, f"{index}.TXT")), text, failures)
        code = (dosbox.read_output(os.path.join(out, f"{index}.RC")) or "").strip()[len("exit "):]
        if code != str(status):
            failures.append(f"FAILED {name}: exit code {code or 'none'}, expected {status}")
            ok = False
        passed += ok
    runtime = dosbox.read_output(os.path.join(out, "RUNTIME.TXT")) or ""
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
