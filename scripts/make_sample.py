#!/usr/bin/env python3
"""Writes the bundled sample: sample/MAILPAL.CFG (the 1136-byte configuration record) and a
small netmail folder of FTS-0001 stored messages in sample/netmail/, shaped like the ones that
FidoNet mailers and tossers on Linux store. Run it from the repository root; the output is
committed, so the demo and the tests need no Python."""

import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample")


def field(text, size):
    data = text.encode("cp437")
    assert len(data) < size, text
    return data + b"\0" * (size - len(data))


def config_record():
    rec = bytearray()
    rec += b"\0" * 12                                  # reserved_lead
    rec += struct.pack("<hh", 3, 40)                   # version 3.40
    # Paths on drive F:, which the demo maps to its scratch folder with MAILPAL_DRIVE_F.
    rec += field("F:\\FIDO\\NETMAIL", 40)
    rec += field("F:\\FIDO\\LOG\\MAIL$TASK$.LOG", 40)
    rec += field("F:\\FIDO\\SEMA", 40)
    rec += field("Jane Doe", 45)                       # deputy_name
    rec += field("2:240/5000.7@fidonet", 45)           # deputy_address
    includes = ["KAI PETERSEN", "SYSOP"]
    excludes = ["AREAFIX", "FILEFIX"]
    for names in (includes, excludes):
        for i in range(10):
            rec += field(names[i] if i < len(names) else "", 40)
    rec += b"XXXXXXX\0"                                # active every day
    rec += field("00:00-24:00", 12)                    # the whole day but 00:00
    rec += struct.pack("<H", 0x0002 | 0x0001 | 0x0080)  # Crash, Private, Kill
    rec += b"\0" * 88                                  # reserved_tail
    assert len(rec) == 1136
    return bytes(rec)


def header(frm, to, subject, date, orig, dest, attr=0x0001):
    """The 190-byte header; orig and dest are (net, node). Zones and points in the header are
    left as many tossers leave them (0): the kludges carry them."""
    h = field(frm, 36) + field(to, 36) + field(subject, 72) + field(date, 20)
    h += struct.pack("<HhhHhhhhhhHHH",
                     0,          # timesRead
                     dest[1],    # destNode
                     orig[1],    # origNode
                     0,          # cost
                     orig[0],    # origNet
                     dest[0],    # destNet
                     0, 0, 0, 0,  # destZone, origZone, destPoint, origPoint
                     0,          # replyTo
                     attr,       # Attribute
                     0)          # nextReply
    assert len(h) == 190
    return h


def text(*lines, final_nul=True):
    body = b"".join(l.encode("cp437") if isinstance(l, str) else l for l in lines)
    return body + (b"\0" if final_nul else b"")


MESSAGES = {
    # Older than the previous run: the demo dates it before MAILPAL.TIM, so it is passed over.
    "1.msg": header("Sven Larsen", "Kai Petersen", "Last week's poll", "15 Dec 26  18:02:11",
                    (201, 330), (240, 100)) + text(
        "\x01INTL 2:240/100 2:201/330\r",
        "\x01MSGID: 2:201/330 61a2b3c4\r",
        "Kai,\r\rthe poll results are in the file area.\r\rSven\r"),
    # For the sysop, from a point: INTL, MSGID with domain, REPLY, CHRS, FMPT; LF bytes after
    # some CRs, as some editors store them; SEEN-BY and PATH further down.
    "2.MSG": header("Sven Larsen", "Kai Petersen", "Re: Node list update",
                    "22 Dec 26  09:41:07", (201, 330), (240, 100)) + text(
        "\x01INTL 2:240/100 2:201/330\r",
        "\x01FMPT 3\r",
        "\x01MSGID: 2:201/330.3@fidonet 6a7f0e21\r",
        "\x01REPLY: 2:240/100@fidonet 6a7e99d0\r",
        "\x01CHRS: CP437 2\r",
        "Hello Kai,\r\n",
        "\r\n",
        "the new node list segment went out this morning. Your\r\n",
        "entry shows the new phone number and the V.34 flag.\r",
        "\r",
        "Greetings from Bergen,\r",
        "Sven\r",
        "\r",
        "--- GoldED+/LNX 1.1.5\r",
        " * Origin: Fjord BBS (2:201/330.3)\r",
        "SEEN-BY: 240/100\r",
        "\x01PATH: 201/330 240/100\r"),
    # A robot's reply to the sysop: the sender begins with an exclude name.
    "3.msg": header("AreaFix", "Sysop", "AreaFix report", "22 Dec 26  09:50:00",
                    (240, 1), (240, 100)) + text(
        "\x01INTL 2:240/100 2:240/1\r",
        "\x01MSGID: 2:240/1 6a7f1000\r",
        "\x01PID: hpt/lnx 1.9\r",
        "Areas linked: FIDONEWS, NODELIST.\r"),
    # No kludges at all, as an old editor writes them; LF bytes mixed in.
    "4.msg": header("Bernd Maier", "SYSOP", "Datei-Request", "22 Dec 26  10:02:30",
                    (240, 812), (240, 100)) + text(
        "Hallo Sysop,\r\n",
        "\r\n",
        "kannst du mir die NODEDIFF.355 schicken?\r\n",
        "\r\n",
        "Bernd\r\n"),
    # For someone who is not watched.
    "5.msg": header("Bernd Maier", "Ingrid Holm", "Treffen", "22 Dec 26  10:05:12",
                    (240, 812), (240, 100)) + text(
        "\x01MSGID: 2:240/812 6a7f2200\r",
        "Hallo Ingrid, bis Samstag!\r"),
    # A copy the forwarder wrote in an earlier run: recognised by its PID kludge.
    "6.msg": header("Sven Larsen", "Jane Doe", "Old forwarded note", "22 Dec 26  08:00:00",
                    (201, 330), (240, 5000), 0x0083) + text(
        "\x01MSGID: 2:201/330 6a7e0001\r",
        "\x01PID: MAILPAL+ 3.40\r",
        "\x01INTL 2:240/5000 2:201/330\r",
        "\x01TOPT 7\r",
        "* Message to my mailpal Jane Doe at 2:240/5000.7@fidonet\r",
        "* Forwarded on Tue Dec 22 08:00:00 2026\n\r",
        "* Originally to 2:240/100.0\r\r",
        "An earlier message.\r"),
    # To a point of ours (TOPT), for the sysop, last line without its CR before the NUL.
    "12.MSG": header("Mira Kovac", "kai petersen", "Weihnachtsgruesse", "22 Dec 26  10:11:59",
                     (2410, 7), (240, 100)) + text(
        "\x01MSGID: 2:2410/7@fidonet 6a7f3a5b\r",
        "\x01TOPT 1\r",
        "\x01CHRS: LATIN-1 2\r",
        "Frohe Weihnachten, Kai!\r",
        "\r",
        "Mira"),
}
# A stored message under a name with leading zeros, next to the 12.MSG it stands for.
MESSAGES["0012.MSG"] = MESSAGES["12.MSG"]


def main():
    os.makedirs(os.path.join(ROOT, "netmail"), exist_ok=True)
    with open(os.path.join(ROOT, "MAILPAL.CFG"), "wb") as f:
        f.write(config_record())
    for name, data in MESSAGES.items():
        with open(os.path.join(ROOT, "netmail", name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
