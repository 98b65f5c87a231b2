@echo off
rem After a mail session: toss what arrived, forward the sysop's new netmail to the deputy,
rem then let the tosser pack the copies for the mailer. The mailer runs it after each session
rem (for binkd, the line at the end goes into binkd.cfg); Task Scheduler can run it as well.
rem
rem Put it beside mailpal.exe and MAILPAL.CFG, for example in C:\MAILPAL, and fill in your
rem tosser's commands below. mailpal holds the mailer off with FDNOSCAN.NOW and MAILPAL.BSY
rem while it works and leaves FDRESCAN.NOW for it afterwards, in the Semaphore Path.
setlocal
cd /d "%~dp0"

rem Your tosser's toss command, where the mailer does not toss by itself, for example:
rem "C:\FIDO\crashmail.exe" TOSS SETTINGS "C:\FIDO\crashmail.prefs"

rem mailpal takes every message stored before its run began, so it forwards what was just
rem tossed. /Q keeps it quiet but for its errors, which go to standard error.
mailpal.exe /Q
if errorlevel 1 echo mailpal ended with exit status %ERRORLEVEL% 1>&2

rem Your tosser's scan (pack) command, for example:
rem "C:\FIDO\crashmail.exe" SCAN SETTINGS "C:\FIDO\crashmail.prefs"
endlocal

rem For binkd's binkd.cfg: after a session that brought packets or bundles, binkd runs this
rem script (without a "!" before the path: after the session, not while files arrive):
rem   exec "C:\MAILPAL\after-session.cmd" *.pkt *.PKT *.su? *.mo? *.tu? *.we? *.th? *.fr? *.sa?
