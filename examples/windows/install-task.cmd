@echo off
rem Asks Task Scheduler to run mailpal-task.cmd every 15 minutes, as cron does on Linux.
rem Run it once from the folder that holds mailpal.exe, MAILPAL.CFG and mailpal-task.cmd.
rem The task runs as you while you are logged on; to run it logged off as well, open it in
rem Task Scheduler (taskschd.msc) and choose "Run whether user is logged on or not".
rem Remove it with:  schtasks /Delete /TN "Mail-Pal" /F
schtasks /Create /F /TN "Mail-Pal" /SC MINUTE /MO 15 /TR "\"%~dp0mailpal-task.cmd\""
if errorlevel 1 (
  echo The task could not be created.
  exit /b 1
)
echo Mail-Pal now runs every 15 minutes: schtasks /Query /TN "Mail-Pal" shows it.
