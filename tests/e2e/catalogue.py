#!/usr/bin/env python3
"""The catalogue (--json) end to end on one host: Linux (the program
itself), Windows (under Wine) or DOS (TOMESCAN.COM in DOSBox). A directory
of guides (a good one whose title and credits hold control and high bytes,
an EH guide, a damaged guide, a non-guide, an empty file) is listed and
catalogued; each JSON line is parsed back by Python's json module and
compared field by field with the listing's line of the same file, with /C's
credit lines and with /L's names, and with what the fixture holds; with /S
the directory below follows under its own spec. The
options that do not change the catalogue (/C, /P) must leave it as it is.

  catalogue.py --host linux --work DIR --program build/tomescan
  catalogue.py --host windows --work DIR --program tomescan.exe --wine-run tools/wine_run.sh \\
               --wine-prefix PREFIX
  catalogue.py --host dos --work DIR --program TOMESCAN.COM --dosbox /usr/bin/dosbox
"""

import argparse
import calendar
import json
import os
import re
import shutil
import subprocess
import sys

# What the PC drew for the bytes below 0x20 and for 0x7F; the rest of code
# page 437 is Python's codec. 0x00 never reaches a text; the tab stays a tab.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘\t◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DEL_GLYPH = "⌂"

READ_ERROR = "Error reading header from Norton Guide."
NOT_GUIDE = "Not a norton guide."

STAMP = calendar.timegm((1993, 4, 8, 9, 5, 0))
ODD_STAMP = calendar.timegm((2019, 12, 31, 23, 59, 58))

# The guide whose title and credits hold control and high bytes.
ODD_TITLE = b"Anomalies \x01\x1b[2J\x7f \x82t\xe9 \xb3\xdb"
ODD_CREDITS = [b"  Written by A. \x9b", b"", b"\tTabbed \x03 line"]


def glyphs(data):
    """Code page 437 bytes as the text a UTF-8 terminal shows."""
    return "".join(LOW_GLYPHS[b] if b < 0x20 else DEL_GLYPH if b == 0x7F
                   else bytes([b]).decode("cp437") for b in data)


def as_bytes(text):
    """The glyph text back to its code page 437 bytes."""
    out = bytearray()
    for ch in text:
        if ch in LOW_GLYPHS[1:]:
            out.append(LOW_GLYPHS.index(ch))
        elif ch == DEL_GLYPH:
            out.append(0x7F)
        else:
            out += ch.encode("cp437")
    return bytes(out)


def masked(data):
    """Bytes with their control bytes as '?': what the listing may show of
    them where bytes go out as they are."""
    return bytes(b if b >= 0x20 and b != 0x7F else 0x3F for b in data)


def guide(title, credits=(), signature=b"NG"):
    header = signature + b"\x00" * 6 + title.ljust(40, b"\x00")
    for line in list(credits) + [b""] * (5 - len(credits)):
        header += line.ljust(66, b"\x00")
    return header + b"\x00" * 64


# The files: their long names, the names they have where names are DOS names
# alone (DOS), their bytes, and the signature and error the catalogue gives.
ODD = ("Clipper 5.2 Anomalies.ng", "ANOMALY.NG")
FILES = [
    (ODD, guide(ODD_TITLE, ODD_CREDITS), "NG", None),
    (("tips.eh", "TIPS.EH"), guide(b"Tips", signature=b"EH"), "EH", None),
    (("damaged.ng", "DAMAGED.NG"), guide(b"Cut short")[:120], "NG", READ_ERROR),
    (("MixedCase.Ng", "PROG.NG"), b"MZ" + b"\x90" * 510, None, NOT_GUIDE),
    # After the damaged guide, whose signature the record still holds.
    (("empty.ng", "EMPTY.NG"), b"", None, READ_ERROR),
]


BELOW = ("Below", "BELOW")
INNER = ("Inner Guide.ng", "INNER.NG")


def make_fixture(root, long_names):
    """The guides, by the name each has on the host."""
    os.makedirs(os.path.join(root, "GUIDES"))
    for names, data, _, _ in FILES:
        path = os.path.join(root, "GUIDES", names[0 if long_names else 1])
        with open(path, "wb") as out:
            out.write(data)
        stamp = ODD_STAMP if names == ODD else STAMP
        os.utime(path, (stamp, stamp))
    # A directory below, which only /S reaches.
    below = os.path.join(root, "GUIDES", BELOW[0 if long_names else 1])
    os.makedirs(below)
    with open(os.path.join(below, INNER[0 if long_names else 1]), "wb") as out:
        out.write(guide(b"Inner"))


LINE = re.compile(rb"^(?P<name>.*?) +(?P<size>\d+) (?P<date>[ \d]\d-\d\d-\d\d) "
                  rb"(?P<time>[ \d]\d:\d\d[ap]) (?P<title>.*)$")


def file_lines(listing):
    """The listing's file lines as their fields, and its credit lines after
    each (with /C), in order."""
    files = []
    for line in listing.replace(b"\r\n", b"\n").split(b"\n"):
        match = LINE.match(line)
        if match:
            files.append(dict(match.groupdict(), credits=[]))
        elif files and line and not line.startswith(b"  ") and not line.startswith(b"Directory"):
            files[-1]["credits"].append(line)
    return files


def listing_stamp(modified):
    """The listing's date and time texts of the catalogue's stamp."""
    year, month, day, hour, minute = (int(modified[i:j]) for i, j in
                                      ((0, 4), (5, 7), (8, 10), (11, 13), (14, 16)))
    clock = hour % 12 or 12
    return (f"{month:2d}-{day:02d}-{year % 100:02d}".encode(),
            f"{clock:2d}:{minute:02d}{'a' if hour < 12 else 'p'}".encode())


class Host:
    def __init__(self, args):
        self.args = args
        self.name = args.host

    def run_all(self, runs, cwd):
        """Each run's standard output, by its arguments."""
        if self.name == "dos":
            return self.run_dos(runs, cwd)
        env = dict(os.environ, TZ="UTC", LC_ALL="C")
        command = [self.args.program]
        if self.name == "windows":
            command = ["bash", os.path.abspath(self.args.wine_run), self.args.wine_prefix,
                       self.args.program]
        out = {}
        for arguments in runs:
            result = subprocess.run(command + list(arguments), cwd=cwd, env=env, check=False,
                                    capture_output=True, timeout=120)
            out[arguments] = (result.returncode, result.stdout, result.stderr)
        return out

    def run_dos(self, runs, cwd):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
        import dosbox  # pylint: disable=import-outside-toplevel
        c = os.path.join(self.args.work, "c")
        os.makedirs(c, exist_ok=True)
        shutil.copyfile(self.args.program, os.path.join(c, "TOMESCAN.COM"))
        batch = ["D:"]
        for index, arguments in enumerate(runs):
            # DOSBox opens the redirection of an IF line whose test fails:
            # GOTO leaves the line that marks a failure out.
            batch += [f"C:\\TOMESCAN.COM {' '.join(arguments)} > C:\\OUT{index}.TXT",
                      f"IF NOT ERRORLEVEL 1 GOTO R{index}",
                      f"ECHO failed> C:\\FAIL{index}.TXT", f":R{index}"]
        dosbox.run_dosbox(self.args.dosbox, {"C": c, "D": cwd}, batch + ["C:"], self.args.work)
        out = {}
        for index, arguments in enumerate(runs):
            path = os.path.join(c, f"OUT{index}.TXT")
            data = open(path, "rb").read() if os.path.exists(path) else b""
            status = 1 if os.path.exists(os.path.join(c, f"FAIL{index}.TXT")) else 0
            out[arguments] = (status, data, b"")
        return out

    def separator(self):
        return "/" if self.name == "linux" else "\\"

    def host_name_bytes(self, text):
        """A catalogue's host name as the listing writes it into a file."""
        if self.name == "linux":
            return text.encode("utf-8", "surrogateescape")
        if self.name == "windows":
            return text.encode("cp437", "replace")
        return as_bytes(text)


def check(host, failures):
    root = os.path.join(host.args.work, "fixture")
    long_names = host.name != "dos"
    make_fixture(root, long_names)
    if host.name == "linux":
        # A name that is not UTF-8 keeps its bytes, in the stated form.
        latin = os.path.join(os.fsencode(root), b"GUIDES", b"lat\xe9n.ng")
        with open(latin, "wb") as out:
            out.write(guide(b"Latin"))
        os.utime(latin, (STAMP, STAMP))
    runs = [("GUIDES",), ("/C", "GUIDES"), ("/L", "GUIDES"), ("--json", "GUIDES"),
            ("/C", "/P", "--json", "GUIDES"), ("/S", "--json", "GUIDES")]
    out = host.run_all(runs, root)

    def expect(condition, what):
        if not condition:
            failures.append(what)

    for arguments, (status, _, _) in out.items():
        expect(status == 0, f"{' '.join(arguments)}: exit status {status}")
    listing = file_lines(out[("GUIDES",)][1])
    credited = file_lines(out[("/C", "GUIDES")][1])
    named = file_lines(out[("/L", "GUIDES")][1])
    catalogue_text = out[("--json", "GUIDES")][1]
    expect(catalogue_text == out[("/C", "/P", "--json", "GUIDES")][1],
           "/C and /P change the catalogue")
    expect(not catalogue_text.startswith(b"TOMESCAN"), "the catalogue starts with a banner")
    records = [json.loads(line) for line in catalogue_text.decode("utf-8").splitlines()]
    # With /S the directory below follows, under its own block's spec.
    tree = [json.loads(line) for line in
            out[("/S", "--json", "GUIDES")][1].decode("utf-8").splitlines()]
    below = BELOW[0 if host.name != "dos" else 1]
    inner = INNER[0 if host.name != "dos" else 1]
    expect(tree[:-1] == records and len(tree) == len(records) + 1 and
           tree[-1]["spec"] == "GUIDES\\BELOW\\*.NG;GUIDES\\BELOW\\*.EH" and
           tree[-1]["host_name"] == inner and
           tree[-1]["path"] == host.separator().join(["GUIDES", below, inner]) and
           tree[-1]["title"] == "Inner", f"/S --json: {tree[len(records):]}")
    expect(len(records) == len(listing) == len(FILES) + (host.name == "linux"),
           f"{len(records)} objects for {len(listing)} file lines")

    # Field by field against the listing of the same files.
    for record, line, with_credits, with_name in zip(records, listing, credited, named):
        what = record.get("host_name")
        expect(list(record) == ["spec", "name", "host_name", "path", "size", "modified",
                                "signature", "title", "credits", "error"], f"{what}: the fields")
        expect(record["spec"] == "GUIDES\\*.NG;GUIDES\\*.EH", f"{what}: spec {record['spec']}")
        expect(record["name"].encode() == line["name"], f"{what}: name {record['name']}")
        expect(masked(host.host_name_bytes(record["host_name"])) == with_name["name"],
               f"{what}: /L shows {with_name['name']}")
        expect(record["path"] == "GUIDES" + host.separator() + record["host_name"],
               f"{what}: path {record['path']}")
        expect(record["size"] == int(line["size"]), f"{what}: size {record['size']}")
        expect(listing_stamp(record["modified"]) == (line["date"], line["time"]),
               f"{what}: modified {record['modified']}")
        column = record["error"] if record["error"] is not None else record["title"]
        expect(masked(as_bytes(column)) == masked(line["title"]),
               f"{what}: title column {line['title']}")
        expect([masked(as_bytes(c)) for c in record["credits"]] ==
               [masked(c) for c in with_credits["credits"]], f"{what}: credits")
        expect((record["error"] is None) == (record["title"] is not None),
               f"{what}: a title or an error")
    good = [r for r in records if r["error"] is None]
    totals = f"  {sum(r['size'] for r in good):,} bytes in {len(good)} NG file(s)".encode()
    expect(totals in out[("GUIDES",)][1], "the totals line counts the catalogue's guides")

    # And against what the files hold.
    by_name = {r["host_name"]: r for r in records}
    for names, _, signature, error in FILES:
        record = by_name.get(names[0 if long_names else 1])
        if record is None:
            failures.append(f"{names} is not in the catalogue")
            continue
        expect((record["signature"], record["error"]) == (signature, error),
               f"{names}: {record['signature']}, {record['error']}")
    odd_record = by_name.get(ODD[0 if long_names else 1])
    if odd_record is None:
        return
    expect(odd_record["title"] == glyphs(ODD_TITLE), f"the title {odd_record['title']!r}")
    expect(odd_record["credits"] == [glyphs(c.lstrip(b" ")) for c in ODD_CREDITS if c],
           f"the credits {odd_record['credits']!r}")
    expect(odd_record["modified"] == "2019-12-31T23:59:58", odd_record["modified"])
    if host.name == "linux":
        latin = [r for r in records if r["name"] == "LATN~1.NG"]
        expect(len(latin) == 1 and latin[0]["host_name"] == "lat\udce9n.ng" and
               latin[0]["host_name"].encode("utf-8", "surrogateescape") == b"lat\xe9n.ng",
               f"a name that is not UTF-8: {latin}")
        # In a UTF-8 terminal's locale the catalogue is the same bytes.
        again = subprocess.run([host.args.program, "--json", "GUIDES"], cwd=root, check=False,
                               env=dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8"),
                               capture_output=True).stdout
        expect(again == catalogue_text, "the locale changes the catalogue")
        absolute = subprocess.run([host.args.program, "--json", os.path.join(root, "GUIDES")],
                                  check=False, env=dict(os.environ, TZ="UTC"),
                                  capture_output=True).stdout.decode().splitlines()
        expect(json.loads(absolute[0])["path"].startswith(root + "/GUIDES/"),
               f"an absolute argument gives absolute paths: {absolute[0]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", choices=("linux", "windows", "dos"), required=True)
    for option in ("--work", "--program"):
        parser.add_argument(option, required=True)
    for option in ("--wine-run", "--wine-prefix", "--dosbox"):
        parser.add_argument(option)
    args = parser.parse_args()
    if args.host == "dos" and (not args.dosbox or not os.path.exists(args.dosbox)):
        print("skipped: dosbox is not installed (Debian: dosbox)")
        return 77
    if args.host == "windows" and shutil.which("wine") is None:
        print("skipped: wine is not installed")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    failures = []
    check(Host(args), failures)
    for failure in failures:
        print("FAILED:", failure)
    print("catalogue:", "failed" if failures else "passed", f"on {args.host}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
