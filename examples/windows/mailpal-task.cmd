@echo off
rem One forwarder run for Task Scheduler (install-task.cmd sets it up): from the folder that
rem holds mailpal.exe and MAILPAL.CFG, quietly, its errors appended to mailpal-errors.txt.
rem Outside the configured days and time slot a run only renews its timestamp and ends.
cd /d "%~dp0"
mailpal.exe /Q 2>>mailpal-errors.txt
