"""A FreeDOS boot diskette booted headless in qemu-system-i386 with hard
disks the caller makes, running one batch file: for the FreeDOS suite and
the DOS benchmark. The diskette is the user's own (TOMESCAN_FREEDOS_IMAGE);
it is copied, never changed, and nothing of it goes into the source tree."""

import os
import shutil
import subprocess

import fat_image

SETTING = "TOMESCAN_FREEDOS_IMAGE"
QEMU = "qemu-system-i386"

# Writes 10h to qemu's isa-debug-exit port (F4h), which ends qemu with
# status 10h * 2 + 1, then ends the program (int 20h) should it go on.
QUIT_COM = bytes([0xBA, 0xF4, 0x00, 0xB0, 0x10, 0xEE, 0xCD, 0x20])
QUIT_STATUS = 0x10 * 2 + 1


def why_not(image):
    """Why the FreeDOS runs cannot be made here, or None when they can."""
    if not image:
        return (f"no FreeDOS boot diskette: set {SETTING} to the path of one "
                "(a 1.44 MB image whose CONFIG.SYS runs A:\\AUTOEXEC.BAT)")
    if not os.path.isfile(image):
        return f"{SETTING} names no file: {image}"
    if shutil.which(QEMU) is None:
        return f"{QEMU} is not installed (Debian: qemu-system-x86)"
    missing = fat_image.missing_tools()
    if missing:
        return f"{', '.join(missing)} not installed (Debian: dosfstools, mtools)"
    return None


def boot(image, disks, batch_lines, work, timeout=300):
    """Boots a copy of the diskette with the hard disks (mtools names of
    their partitions, C: first, each one an IDE disk in turn) and runs the
    batch lines from C:\\RUN.BAT. True when the batch ended by quitting qemu, False when
    qemu stopped otherwise or was ended after `timeout` seconds."""
    boot_copy = os.path.join(work, "boot.img")
    shutil.copyfile(image, boot_copy)
    os.chmod(boot_copy, 0o644)
    c = disks[0]
    for name, data in (("RUN.BAT", _dos_text(["@ECHO OFF"] + batch_lines)), ("QUIT.COM", QUIT_COM)):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        fat_image.put_file(c, path, name)
    # The console stays the screen and the keyboard, for the runs that
    # pause there and read it back.
    autoexec = os.path.join(work, "AUTOEXEC.BAT")
    with open(autoexec, "wb") as f:
        f.write(_dos_text(["@ECHO OFF", "C:", "CALL C:\\RUN.BAT", "C:\\QUIT.COM"]))
    subprocess.run(["mcopy", "-o", "-i", boot_copy, autoexec, "::AUTOEXEC.BAT"], check=True,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    command = [QEMU, "-machine", "pc", "-m", "16", "-display", "none", "-nic", "none",
               "-monitor", "none", "-no-reboot", "-drive",
               f"file={boot_copy},format=raw,if=floppy", "-boot", "a", "-device",
               "isa-debug-exit,iobase=0xf4,iosize=0x04"]
    for index, disk in enumerate(disks):
        command += ["-drive", f"file={disk.split('@@')[0]},format=raw,if=ide,index={index}"]
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        print(f"qemu was ended after {timeout} s: the batch did not finish")
        return False
    return result.returncode == QUIT_STATUS


def _dos_text(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")
