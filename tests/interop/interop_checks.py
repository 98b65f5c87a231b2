#!/usr/bin/env python3
"""The messages of the interoperability test and what each stage must hold.

  interop_checks.py inbound OUT       the packet that arrives at the sysop's node
  interop_checks.py copy FILE         the stored message mailpal wrote for the deputy
  interop_checks.py intra_copy FILE   its copy of the intrazone message (zones in the header)
  interop_checks.py packet FILE COPY INTRA_COPY   the tosser's outbound packet for the deputy
  interop_checks.py delivered FILE    the message as the deputy's node stored it

Each check prints what it looked at and exits 1 naming the first field that is wrong.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ftn  # noqa: E402

SENDER = ("Ann Author", (2, 250, 1, 3))      # a point of 2:250/1
SYSOP = ("Sam Sysop", (2, 250, 10, 0))       # the node mailpal runs on
DEPUTY = ("Dave Deputy", (2, 250, 20, 5))    # the deputy, a point: TOPT must be written
DEPUTY_ADDRESS_TEXT = "2:250/20.5@fidonet"
OTHER = ("Olga Other", (2, 250, 10, 0))      # netmail for a name that is not watched
# Intrazone netmail from a node of the same net, written by software that adds no kludges: the
# tossed message names its zones only in the stored header.
NEIGHBOUR = ("Ian Intra", (2, 250, 2, 0))
INTRA_SUBJECT = "Next door"
INTRA_BODY = ["Hello Sam, from next door.", "--- interop test"]
SUBJECT = "Meeting on Friday"
BODY = ["Hello Sam,", "", "the meeting is on Friday at 8 in the club house.",
        "Please bring the keys (été comme hiver).", "", "Bye, Ann", "--- interop test"]


def text_of(lines):
    return "".join(l + "\r" for l in lines).encode("cp437")


def inbound(out):
    kludges = ["\x01MSGID: 2:250/1.3@fidonet 5f3a1b2c", "\x01INTL 2:250/10 2:250/1",
               "\x01FMPT 3", "\x01CHRS: CP437 2"]
    msgs = [
        {"orig": SENDER[1], "dest": SYSOP[1], "from_name": SENDER[0], "to_name": SYSOP[0],
         "subject": SUBJECT, "text": text_of(kludges + BODY)},
        {"orig": SENDER[1], "dest": OTHER[1], "from_name": SENDER[0], "to_name": OTHER[0],
         "subject": "Not for the deputy", "text": text_of(kludges[1:] + ["Hi Olga."])},
        {"orig": NEIGHBOUR[1], "dest": SYSOP[1], "from_name": NEIGHBOUR[0], "to_name": SYSOP[0],
         "subject": INTRA_SUBJECT, "text": text_of(INTRA_BODY)},
    ]
    with open(out, "wb") as fh:
        fh.write(ftn.build_packet((2, 250, 1, 0), (2, 250, 10, 0), msgs))


class Checker:
    def __init__(self, what):
        self.what = what
        self.faults = []

    def eq(self, field, got, want):
        if got != want:
            self.faults.append("%s: %r, expected %r" % (field, got, want))

    def true(self, field, cond, detail):
        if not cond:
            self.faults.append("%s: %s" % (field, detail))

    def done(self):
        if self.faults:
            for f in self.faults:
                print("FAULT in %s: %s" % (self.what, f), file=sys.stderr)
            sys.exit(1)
        print("ok: %s" % self.what)


def split_text(text):
    """Kludge lines (without the 0x01) and ordinary lines of a message text, the NUL cut off."""
    text = text.split("\0")[0]
    lines = text.split("\r")
    if lines and lines[-1] == "":
        lines.pop()
    kludges = [l[1:] for l in lines if l.startswith("\x01")]
    plain = [l for l in lines if not l.startswith("\x01")]
    return kludges, plain


def check_text(c, text, copy_kludges=None):
    """The kludges and notes mailpal writes, and the body behind them, in any carrier."""
    kludges, plain = split_text(text)
    msgid = [k for k in kludges if k.startswith("MSGID: ")]
    c.eq("MSGID count", len(msgid), 1)
    if msgid:
        c.true("MSGID", re.fullmatch(r"MSGID: 2:250/1@fidonet [0-9a-f ]{8}", msgid[0]),
               "%r does not name the first origin 2:250/1@fidonet and an 8-place serial" % msgid[0])
    c.true("PID", "PID: MAILPAL+ 3.40" in kludges, "no PID: MAILPAL+ 3.40 in %r" % kludges)
    c.true("INTL", "INTL 2:250/20 2:250/1" in kludges, "no INTL 2:250/20 2:250/1 in %r" % kludges)
    c.true("TOPT", "TOPT 5" in kludges, "no TOPT 5 in %r" % kludges)
    c.true("FMPT", "FMPT 3" in kludges, "no FMPT 3 in %r" % kludges)
    # Of the original's kludge block only its charset label travels, once, after ours.
    c.eq("charset label", [k for k in kludges if k.startswith("CHRS")], ["CHRS: CP437 2"])
    if "CHRS: CP437 2" in kludges and "FMPT 3" in kludges:
        c.true("charset label after our kludges",
               kludges.index("CHRS: CP437 2") > kludges.index("FMPT 3"),
               "CHRS came before the copy's own kludges: %r" % kludges)
    if copy_kludges is not None:
        c.eq("kludges as in the copy", [k for k in kludges if not k.startswith("Via ")],
             copy_kludges)
    want_notes = ["* Message to my mailpal %s at %s" % (DEPUTY[0], DEPUTY_ADDRESS_TEXT)]
    c.eq("note 1", plain[:1], want_notes)
    c.true("note 2", len(plain) > 1 and re.fullmatch(
        r"\* Forwarded on \w{3} \w{3} [ 0-9]\d \d\d:\d\d:\d\d \d{4}", plain[1]),
        "%r is not the forwarding date line" % (plain[1:2],))
    c.eq("note 3", plain[2:4], ["* Originally to Sam Sysop at 2:250/10.0@fidonet", ""])
    c.eq("body", plain[4:4 + len(BODY)], BODY)


def check_intra_text(c, text, copy_kludges=None):
    """The copy of the intrazone message: the zones of the stored header, one INTL."""
    kludges, plain = split_text(text)
    msgid = [k for k in kludges if k.startswith("MSGID: ")]
    c.eq("MSGID count", len(msgid), 1)
    if msgid:
        c.true("MSGID", re.fullmatch(r"MSGID: 2:250/2 [0-9a-f ]{8}", msgid[0]),
               "%r does not name the first origin 2:250/2 in zone 2" % msgid[0])
    c.eq("INTL lines", [k for k in kludges if k.startswith("INTL")], ["INTL 2:250/20 2:250/2"])
    c.true("TOPT", "TOPT 5" in kludges, "no TOPT 5 in %r" % kludges)
    c.true("no FMPT", not any(k.startswith("FMPT") for k in kludges), "FMPT in %r" % kludges)
    if copy_kludges is not None:
        c.eq("kludges as in the copy", [k for k in kludges if not k.startswith("Via ")],
             copy_kludges)
    c.eq("note 3", plain[2:4], ["* Originally to 2:250/10.0", ""])
    c.eq("body", plain[4:4 + len(INTRA_BODY)], INTRA_BODY)


def intra_copy(path):
    c = Checker("mailpal's copy of the intrazone message " + os.path.basename(path))
    with open(path, "rb") as fh:
        m = ftn.parse_msg(fh.read())
    c.eq("fromUserName", m["fromUserName"], NEIGHBOUR[0])
    c.eq("dest", (m["destZone"], m["destNet"], m["destNode"], m["destPoint"]), DEPUTY[1])
    c.eq("orig", (m["origZone"], m["origNet"], m["origNode"], m["origPoint"]), NEIGHBOUR[1])
    check_intra_text(c, m["text"])
    c.done()


def copy(path):
    c = Checker("mailpal's copy " + os.path.basename(path))
    with open(path, "rb") as fh:
        m = ftn.parse_msg(fh.read())
    c.eq("fromUserName", m["fromUserName"], SENDER[0])
    c.eq("toUserName", m["toUserName"], DEPUTY[0])
    c.eq("subject", m["subject"], SUBJECT)
    c.eq("dest", (m["destZone"], m["destNet"], m["destNode"], m["destPoint"]), DEPUTY[1])
    c.eq("orig", (m["origZone"], m["origNet"], m["origNode"], m["origPoint"]), SENDER[1])
    # The configured Private and Local; the tosser's scan may have added Sent (0x0008).
    c.eq("Attribute", m["Attribute"] & ~0x0008, 0x0101)
    c.eq("timesRead", m["timesRead"], 0)
    c.true("text end", m["text"].endswith("\0"), "the text does not end with a NUL")
    check_text(c, m["text"])
    c.done()
    kludges, _ = split_text(m["text"])
    return kludges


def packet(path, copy_path, intra_copy_path):
    c = Checker("tosser's outbound packet " + os.path.basename(path))
    with open(copy_path, "rb") as fh:
        copy_kludges, _ = split_text(ftn.parse_msg(fh.read())["text"])
    with open(intra_copy_path, "rb") as fh:
        intra_kludges, _ = split_text(ftn.parse_msg(fh.read())["text"])
    with open(path, "rb") as fh:
        p = ftn.parse_packet(fh.read())
    h = p["header"]
    c.eq("packet from", (h["origZone"], h["origNet"], h["origNode"], h["origPoint"]),
         SYSOP[1])
    c.eq("packet to", (h["destZone"], h["destNet"], h["destNode"], h["destPoint"]), DEPUTY[1])
    c.eq("messages", sorted(m["from_name"] for m in p["messages"]),
         sorted([SENDER[0], NEIGHBOUR[0]]))
    for m in p["messages"]:
        # A tosser that forces an INTL adds its own only where the copy's is missing or wrong.
        kludges, _ = split_text(m["text"])
        print("packed copy from %s: %r" % (m["from_name"], kludges))
        c.eq("INTL lines of " + m["from_name"], len([k for k in kludges if k.startswith("INTL")]),
             1)
    for m in [m for m in p["messages"] if m["from_name"] == NEIGHBOUR[0]]:
        c.eq("to_name", m["to_name"], DEPUTY[0])
        c.eq("dest net/node", (m["destNet"], m["destNode"]), DEPUTY[1][1:3])
        c.eq("orig net/node", (m["origNet"], m["origNode"]), NEIGHBOUR[1][1:3])
        check_intra_text(c, m["text"], intra_kludges)
    for m in [m for m in p["messages"] if m["from_name"] == SENDER[0]]:
        c.eq("to_name", m["to_name"], DEPUTY[0])
        c.eq("from_name", m["from_name"], SENDER[0])
        c.eq("subject", m["subject"], SUBJECT)
        c.eq("dest net/node", (m["destNet"], m["destNode"]), DEPUTY[1][1:3])
        c.eq("orig net/node", (m["origNet"], m["origNode"]), SENDER[1][1:3])
        check_text(c, m["text"], copy_kludges)
    c.done()


def delivered(path):
    c = Checker("message stored at the deputy's node " + os.path.basename(path))
    with open(path, "rb") as fh:
        m = ftn.parse_msg(fh.read())
    if m["fromUserName"] == NEIGHBOUR[0]:
        c.eq("toUserName", m["toUserName"], DEPUTY[0])
        c.eq("subject", m["subject"], INTRA_SUBJECT)
        check_intra_text(c, m["text"])
        c.done()
        return
    c.eq("toUserName", m["toUserName"], DEPUTY[0])
    c.eq("fromUserName", m["fromUserName"], SENDER[0])
    c.eq("subject", m["subject"], SUBJECT)
    c.eq("dest net/node", (m["destNet"], m["destNode"]), DEPUTY[1][1:3])
    check_text(c, m["text"])
    c.done()


def main(argv):
    if len(argv) >= 2 and argv[0] == "inbound":
        inbound(argv[1])
    elif len(argv) >= 2 and argv[0] == "copy":
        copy(argv[1])
    elif len(argv) >= 2 and argv[0] == "intra_copy":
        intra_copy(argv[1])
    elif len(argv) >= 4 and argv[0] == "packet":
        packet(argv[1], argv[2], argv[3])
    elif len(argv) >= 2 and argv[0] == "delivered":
        delivered(argv[1])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
