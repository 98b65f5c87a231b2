#!/usr/bin/env python3
"""The Windows zip stands alone: it holds the programs, their manuals as text, the licence and
the Windows examples with their readme, text files with CR LF line ends, and its readme and
scripts name no file the zip lacks, nor a Linux path, a manual page section or a link.

  windows_zip_test.py ZIP
"""
import re
import sys
import zipfile

path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    names = {n.split("/", 1)[1]: n for n in z.namelist() if "/" in n and not n.endswith("/")}
    texts = {n: z.read(full) for n, full in names.items() if not n.endswith(".exe")}
failures = []
wanted = {"mailpal.exe", "palsetup.exe", "mailpal.txt", "palsetup.txt", "LICENSE.txt",
          "README-WINDOWS.txt", "after-session.cmd", "install-task.cmd", "mailpal-task.cmd"}
if set(names) != wanted:
    failures.append("the zip holds %s, not %s" % (sorted(names), sorted(wanted)))
for name, data in texts.items():
    if re.search(rb"(?<!\r)\n", data):
        failures.append(name + " has a line end without CR")
readme = texts.get("README-WINDOWS.txt", b"").decode("cp437")
for name in ("README-WINDOWS.txt", "after-session.cmd", "install-task.cmd", "mailpal-task.cmd"):
    text = texts.get(name, b"").decode("cp437")
    # Every file the text names is in the zip, or one a run makes, or the tosser's own.
    others = {"mailpal-errors.txt", "crashmail.exe"}
    for named in set(re.findall(r"\b[\w-]+\.(?:exe|txt|cmd|md|png)\b",
                                text.replace("%~dp0", " "), re.I)):
        if named not in names and named.lower() not in others:
            failures.append("%s names %s, which the zip lacks" % (name, named))
    for pattern in (r"\]\(", r"https?://", r"\bdocs/", r"\bexamples/", r"\(1\)", r"\bman \w",
                    r"/usr/", r"/home/", r"/etc/", r"\bsudo\b"):
        for m in re.finditer(pattern, text):
            line = text[: m.start()].count("\n") + 1
            failures.append("%s:%d speaks of %r" % (name, line, m.group(0)))
# What a Windows sysop needs, in the readme itself.
for topic in ("C:\\MAILPAL", "MAILPAL_DRIVE_C", "Task Scheduler", "after-session.cmd",
              "binkd.cfg", "MAILPAL.TIM"):
    if topic not in readme:
        failures.append("the readme does not speak of " + topic)
if failures:
    sys.exit("\n".join(failures))
print("ok: %s stands alone (%d files)" % (path, len(names)))
