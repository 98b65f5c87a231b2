#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small, well-formed inputs that reach the interesting paths at once: stored
messages with and without kludges, a valid configuration and its near misses, task paths, the
options of mailpal, key sequences that save, abort and edit in palsetup, and the bytes terminals
send for keys.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def field(text, width):
    b = text.encode("latin-1")[: width - 1]
    return b + b"\0" * (width - len(b))


def header(frm, to, subject, attr=0x0101, orig=(100, 10), dest=(234, 56)):
    return (field(frm, 36) + field(to, 36) + field(subject, 72) +
            field("06 Aug 94  23:59:58", 20) +
            struct.pack("<13H", 0, dest[1], orig[1], 0, orig[0], dest[0],
                        9, 9, 9, 9, 0x1234, attr, 0x5678))


def messages():
    t = "fuzz_message"
    put(t, "plain", header("John Smith", "Sysop", "Meeting") + b"Hello\r\0")
    put(t, "kludges", header("Sven Larsen", "SYSOP", "Re: Node list") +
        b"\x01INTL 2:240/100 2:201/330\r\x01" b"FMPT 3\r\x01TOPT 5\r"
        b"\x01MSGID: 2:201/330.3@fidonet 6a7f0e21\r\x01REPLY: 2:240/100 1\r\x01CHRS: CP437 2\r"
        b"\r\nHello,\r\n\r\nbody text\r--- \r * Origin: here (2:201/330)\rSEEN-BY: 240/100\r"
        b"\x01PATH: 201/330\r\0")
    put(t, "own-copy", header("John Smith", "Sysop", "Copy") +
        b"\x01MSGID: 2:1/2 1\r\x01PID: MAILPAL+ 3.40\rtext\r\0")
    put(t, "excluded", header("Robot Daemon", "sysop", "auto") + b"ping\r\0")
    put(t, "file-attach", header("John Smith", "JOHN SMITH", "C:\\FILES\\NODE.ZIP",
                                 attr=0x0010) + b"\x01MSGID: 1:2/3@x 1\rfile\r\0")
    put(t, "short-header", header("John Smith", "Sysop", "cut")[:120])
    put(t, "long-line", header("A", "Sysop", "long") + b"x" * 3000 + b"\rend\r\0")
    put(t, "no-final-cr", header("A", "Sysop", "tail") + b"\x01MSGID: 3:1/1\rfirst\rlast")
    put(t, "only-kludges", header("A", "Sysop", "k") + b"\x01MSGID: 3:100/10 1\r\x01FOO\r\0")
    put(t, "lf-mixed", header("A", "Sysop", "lf") + b"\n\x01MSGID:\n 1:1/1\r\na\n\rb\r\0after")
    sample = os.path.join(ROOT, "sample", "netmail")
    if os.path.isdir(sample):
        for name in sorted(os.listdir(sample)):
            with open(os.path.join(sample, name), "rb") as f:
                put(t, "sample-" + name.lower(), f.read())


def config(version=(3, 40), days="XXXXXXX", slot="08:00-12:30", log="C:\\FIDO\\MAIL$TASK$.LOG",
           include=("SYSOP", "JOHN SMITH"), exclude=("ROBOT",), deputy="2:240/5000.7@fidonet"):
    b = b"\0" * 12 + struct.pack("<hh", *version)
    b += field("C:\\FIDO\\NETMAIL", 40) + field(log, 40) + field("C:\\FIDO\\SEMA", 40)
    b += field("Jane Doe", 45) + field(deputy, 45)
    for names in (include, exclude):
        for i in range(10):
            b += field(names[i] if i < len(names) else "", 40)
    b += field(days, 8) + field(slot, 12) + struct.pack("<H", 0x0082) + b"\0" * 88
    assert len(b) == 1136
    return b


def configs():
    t = "fuzz_config"
    put(t, "valid", config())
    put(t, "valid-task", config() + b"12")
    put(t, "version-330", config(version=(3, 30)))
    put(t, "version-2-140", config(version=(2, 140)))
    put(t, "short", config()[:200])
    put(t, "ten-names", config(include=tuple("NAME%d" % i for i in range(10))))
    put(t, "gap-in-names", config(include=("A", "", "C")))
    put(t, "odd-slot", config(slot="01:75-99:99", deputy="1:234/56"))
    put(t, "long-log", config(log="$TASK$" * 6 + "ABC") + b"-2147483649")
    sample = os.path.join(ROOT, "sample", "MAILPAL.CFG")
    if os.path.exists(sample):
        with open(sample, "rb") as f:
            put(t, "sample", f.read())


def task_paths():
    t = "fuzz_task_path"
    for i, (task, path) in enumerate([
            (b"2", b"C:\\LOG\\MAIL$TASK$.LOG"), (b"X", b"C:\\LOG\\MAIL$TASK$.LOG"),
            (None, b"C:\\LOG\\MAIL$TASK$.LOG"), (b"3", b"c:\\log\\$task$\\mail.log"),
            (b"9", b"C:\\TASK\\MAIL.LOG"), (b"1", b"C:\\LOG\\A$B.LOG"), (b"  -007x", b"$$$"),
            (b"99999999999", b"$TASK$$TASK$$TASK$$TASK$$TASK$$TASK$$TASK$")]):
        put(t, "case-%d" % i, (b"\0" + path) if task is None else (b"\1" + path + b"\0" + task))


def command_lines():
    t = "fuzz_command_line"
    for i, args in enumerate([[b"/D", b"/Q"], [b"/q"], [b"/Quiet", b"-Q", b"x"],
                              [b"/C:OTHER.CFG"], [b"/C=C:\\BBS\\OTHER.CFG", b"/D"],
                              [b"/Cx"], [b"/C"], [b"/CC:\\BBS\\MAILPAL.CFG"], [b"/x"],
                              [b"/D", b"/"], [b""], [b"/C:MAILPAL.CFG", b"/C:NONE.CFG"]]):
        put(t, "case-%d" % i, b"\0".join(args))


# Key bytes of the setup target: 0 Enter, 1 Esc, 2 Tab, 3 Shift-Tab, 4 Up, 5 Down, 6 Left,
# 7 Right, 8 Home, 9 Backspace, 10 Delete, 11 F1; 16 and up are printable characters.
ENTER, ESC, TAB, UP, DOWN, F1 = 0, 1, 2, 4, 5, 11


def setup_keys():
    t = "fuzz_setup_keys"
    save = bytes([UP, UP, ENTER, ENTER])
    abort = bytes([UP, ENTER])
    put(t, "new-save", bytes([0, 0]) + save)
    put(t, "load-save", bytes([1, 0]) + save)
    put(t, "v330-save", bytes([2, 1]) + save)
    put(t, "foreign", bytes([3, 0, ENTER]))
    put(t, "short-abort", bytes([4, 2]) + abort)
    put(t, "long-save-no", bytes([5, 3, UP, UP, ENTER]) + b"N" + bytes([ENTER]))
    # System Paths, Netmail Path: type a path, then save.
    put(t, "paths", bytes([1, 0, ENTER, ENTER]) + b"c:\\fido\\net  " + bytes([ENTER, ESC]) +
        save)
    put(t, "name", bytes([1, 0, DOWN, ENTER]) + b"A very long deputy name that goes on" +
        bytes([ENTER]) + save)
    put(t, "include", bytes([1, 0, DOWN, DOWN, DOWN, ENTER, ENTER]) + b"sysop" +
        bytes([ENTER, ESC]) + save)
    put(t, "flags-days-slot", bytes([1, 0] + [DOWN] * 5 + [ENTER, ENTER, DOWN, ENTER, ESC,
                                    DOWN, ENTER] + [UP, ENTER, ESC, DOWN, ENTER]) +
        b"2200" + bytes([ENTER]) + save)
    put(t, "about", bytes([1, 0, UP, UP, UP, ENTER, ENTER, F1]) + save)


def key_bytes():
    t = "fuzz_key_decoder"
    for i, b in enumerate([b"\x1b[1~abc\x1b[4~\r", b"\x1bOP\x1b[11~\x1b[[A", b"\x1b[1;5A\x1bx\x1b",
                           b"\x1b\x1b\x1b[3~", b"caf\xc3\xa9 \xe2\x96\x92\xc3", b"\x1b[?1;2c\x1bO"]):
        put(t, "case-%d" % i, bytes([1]) + b)
    put(t, "latin1", bytes([0]) + b"caf\xe9\x1b[2~")


if __name__ == "__main__":
    messages()
    configs()
    task_paths()
    command_lines()
    setup_keys()
    key_bytes()
