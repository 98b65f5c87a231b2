#!/usr/bin/env python3
"""FidoNet byte formats for the interoperability tests, written from the format documents:
type 2+ packets (FTS-0001 with the FSC-0048 header), FTS-0001 stored messages (*.MSG) and the
1136-byte MAILPAL.CFG record. Each format is laid out field by field, little-endian.

  ftn.py packet OUT --from Z:N/F[.P] --to Z:N/F[.P] --from-name N --to-name N --subject S
                    --text-file F [--msgid-serial HEX]
  ftn.py config OUT --netmail P --log P --semaphore P --deputy-name N --deputy-address A
                    --include N ... [--exclude N ...] [--days XXXXXXX] [--slot 00:00-24:00]
                    [--flags 0x0101]
  ftn.py msg OUT --from Z:N/F[.P] --to Z:N/F[.P] --from-name N --to-name N --subject S
                    --text T       writes a stored message (private, zones in an INTL kludge)
  ftn.py dump-packet FILE     prints the packet as JSON (header and messages)
  ftn.py dump-msg FILE        prints a stored message as JSON
"""
import argparse
import datetime
import json
import re
import struct
import sys

CFG_SIZE = 1136
MSG_HEADER_SIZE = 190
PKT_HEADER_SIZE = 58


def parse_address(text):
    m = re.fullmatch(r"(\d+):(\d+)/(\d+)(?:\.(\d+))?", text)
    if not m:
        raise ValueError("not a FidoNet address: " + text)
    return tuple(int(g) if g else 0 for g in m.groups())


def fixed(text, size):
    """A NUL-terminated text in a field of size bytes (cut so the NUL always fits)."""
    raw = text.encode("cp437")[: size - 1]
    return raw + b"\0" * (size - len(raw))


def cstr(data, offset, limit):
    """A NUL-terminated text of at most limit bytes from offset; returns (text, next offset)."""
    end = data.index(b"\0", offset, offset + limit + 1)
    return data[offset:end].decode("cp437"), end + 1


def fts_datetime(when):
    """The 20-byte FTS-0001 date field: "07 Aug 94  15:30:12" and a NUL."""
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    text = "%02d %s %02d  %02d:%02d:%02d" % (when.day, months[when.month - 1], when.year % 100,
                                             when.hour, when.minute, when.second)
    return text.encode("ascii") + b"\0"


# --- type 2+ packets -------------------------------------------------------------------------

def build_packet(orig, dest, messages, when=None, password=b""):
    """orig and dest are (zone, net, node, point); each message is a dict with from_name, to_name,
    subject, text (bytes, kludges included, CR line ends), orig and dest 4D addresses."""
    when = when or datetime.datetime.now()
    header = struct.pack(
        "<12H2B8s2HH H2BH4H4s",
        orig[2], dest[2], when.year, when.month - 1, when.day, when.hour, when.minute,
        when.second, 0, 2, orig[1], dest[1],
        0xFE, 0, password.ljust(8, b"\0")[:8],
        orig[0], dest[0],
        0, 0x0100, 0, 0, 0x0001, orig[0], dest[0], orig[3], dest[3], b"\0" * 4)
    assert len(header) == PKT_HEADER_SIZE
    body = b""
    for m in messages:
        body += struct.pack("<7H", 2, m["orig"][2], m["dest"][2], m["orig"][1], m["dest"][1],
                            m.get("attribute", 0x0001), 0)
        body += fts_datetime(when)
        body += m["to_name"].encode("cp437")[:35] + b"\0"
        body += m["from_name"].encode("cp437")[:35] + b"\0"
        body += m["subject"].encode("cp437")[:71] + b"\0"
        body += m["text"] + b"\0"
    return header + body + b"\0\0"


def parse_packet(data):
    if len(data) < PKT_HEADER_SIZE:
        raise ValueError("packet shorter than its header")
    f = struct.unpack_from("<12H2B8s2HH H2BH4H4s", data, 0)
    hdr = {
        "origNode": f[0], "destNode": f[1], "year": f[2], "month": f[3], "day": f[4],
        "packetType": f[9], "origNet": f[10], "destNet": f[11], "origZone": f[22],
        "destZone": f[23], "capWord": f[21], "capValid": f[18], "origPoint": f[24],
        "destPoint": f[25], "password": f[14].rstrip(b"\0").decode("cp437"),
    }
    msgs = []
    pos = PKT_HEADER_SIZE
    while True:
        (kind,) = struct.unpack_from("<H", data, pos)
        if kind == 0:
            break
        if kind != 2:
            raise ValueError("packed message of type %d at %d" % (kind, pos))
        v = struct.unpack_from("<7H", data, pos)
        pos += 14
        date = data[pos:pos + 20].split(b"\0")[0].decode("cp437")
        pos += 20
        to_name, pos = cstr(data, pos, 36)
        from_name, pos = cstr(data, pos, 36)
        subject, pos = cstr(data, pos, 72)
        end = data.index(b"\0", pos)
        text = data[pos:end]
        pos = end + 1
        msgs.append({"origNode": v[1], "destNode": v[2], "origNet": v[3], "destNet": v[4],
                     "attribute": v[5], "date": date, "to_name": to_name,
                     "from_name": from_name, "subject": subject,
                     "text": text.decode("cp437")})
    return {"header": hdr, "messages": msgs}


# --- stored messages -------------------------------------------------------------------------

def build_msg(orig, dest, from_name, to_name, subject, text, when=None):
    """A private netmail as a tosser stores it; text is bytes with CR line ends."""
    when = when or datetime.datetime.now()
    intl = b"\x01INTL %d:%d/%d %d:%d/%d\r" % (dest[0], dest[1], dest[2], orig[0], orig[1], orig[2])
    header = (fixed(from_name, 36) + fixed(to_name, 36) + fixed(subject, 72) + fts_datetime(when)
              + struct.pack("<13H", 0, dest[2], orig[2], 0, orig[1], dest[1], dest[0], orig[0],
                            dest[3], orig[3], 0, 0x0001, 0))
    return header + intl + text + b"\0"


def parse_msg(data):
    if len(data) < MSG_HEADER_SIZE:
        raise ValueError("stored message shorter than its header")
    f = struct.unpack_from("<36s36s72s20s13H", data, 0)
    name = lambda b: b.split(b"\0")[0].decode("cp437")
    return {
        "fromUserName": name(f[0]), "toUserName": name(f[1]), "subject": name(f[2]),
        "DateTime": name(f[3]), "timesRead": f[4], "destNode": f[5], "origNode": f[6],
        "cost": f[7], "origNet": f[8], "destNet": f[9], "destZone": f[10], "origZone": f[11],
        "destPoint": f[12], "origPoint": f[13], "replyTo": f[14], "Attribute": f[15],
        "nextReply": f[16], "text": data[MSG_HEADER_SIZE:].decode("cp437"),
    }


# --- MAILPAL.CFG -----------------------------------------------------------------------------

def build_config(netmail, log, semaphore, deputy_name, deputy_address, include, exclude=(),
                 days="XXXXXXX", slot="00:00-24:00", flags=0):
    rec = bytearray(CFG_SIZE)
    struct.pack_into("<hh", rec, 12, 3, 40)
    rec[16:56] = fixed(netmail, 40)
    rec[56:96] = fixed(log, 40)
    rec[96:136] = fixed(semaphore, 40)
    rec[136:181] = fixed(deputy_name, 45)
    rec[181:226] = fixed(deputy_address, 45)
    for i, n in enumerate(include[:10]):
        rec[226 + 40 * i:266 + 40 * i] = fixed(n.upper(), 40)
    for i, n in enumerate(exclude[:10]):
        rec[626 + 40 * i:666 + 40 * i] = fixed(n.upper(), 40)
    rec[1026:1034] = days.encode("ascii")[:7].ljust(7, b"-") + b"\0"
    rec[1034:1046] = fixed(slot, 12)
    struct.pack_into("<H", rec, 1046, flags)
    return bytes(rec)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("packet")
    p.add_argument("out")
    p.add_argument("--from", dest="orig", required=True)
    p.add_argument("--to", dest="dest", required=True)
    p.add_argument("--from-name", required=True)
    p.add_argument("--to-name", required=True)
    p.add_argument("--subject", required=True)
    p.add_argument("--text-file", required=True)
    p.add_argument("--pkt-from")
    p.add_argument("--pkt-to")
    c = sub.add_parser("config")
    c.add_argument("out")
    for opt in ("--netmail", "--log", "--semaphore", "--deputy-name", "--deputy-address"):
        c.add_argument(opt, required=True)
    c.add_argument("--include", nargs="+", required=True)
    c.add_argument("--exclude", nargs="*", default=[])
    c.add_argument("--days", default="XXXXXXX")
    c.add_argument("--slot", default="00:00-24:00")
    c.add_argument("--flags", default="0", type=lambda s: int(s, 0))
    m = sub.add_parser("msg")
    m.add_argument("out")
    for opt in ("--from", "--to", "--from-name", "--to-name", "--subject", "--text"):
        m.add_argument(opt, required=True)
    for name in ("dump-packet", "dump-msg"):
        d = sub.add_parser(name)
        d.add_argument("file")
    a = ap.parse_args(argv)

    if a.cmd == "packet":
        orig, dest = parse_address(a.orig), parse_address(a.dest)
        with open(a.text_file, "rb") as fh:
            text = fh.read().replace(b"\r\n", b"\r").replace(b"\n", b"\r")
        msg = {"orig": orig, "dest": dest, "from_name": a.from_name, "to_name": a.to_name,
               "subject": a.subject, "text": text}
        pkt = build_packet(parse_address(a.pkt_from or a.orig), parse_address(a.pkt_to or a.dest),
                           [msg])
        with open(a.out, "wb") as fh:
            fh.write(pkt)
    elif a.cmd == "msg":
        text = a.text.encode("cp437").replace(b"\n", b"\r")
        with open(a.out, "wb") as fh:
            fh.write(build_msg(parse_address(getattr(a, "from")), parse_address(a.to),
                               a.from_name, a.to_name, a.subject, text))
    elif a.cmd == "config":
        rec = build_config(a.netmail, a.log, a.semaphore, a.deputy_name, a.deputy_address,
                           a.include, a.exclude, a.days, a.slot, a.flags)
        with open(a.out, "wb") as fh:
            fh.write(rec)
    elif a.cmd == "dump-packet":
        with open(a.file, "rb") as fh:
            print(json.dumps(parse_packet(fh.read()), indent=1))
    elif a.cmd == "dump-msg":
        with open(a.file, "rb") as fh:
            print(json.dumps(parse_msg(fh.read()), indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
