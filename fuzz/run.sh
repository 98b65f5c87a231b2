#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) in their own build folder and runs each
# for a bounded time, starting from the committed seeds. New inputs go to a work corpus in the
# build folder; crashes, timeouts and failed checks to its artifacts/ folder, and the run fails.
#   fuzz/run.sh BUILD_DIR SECONDS [JOBS]
set -eu
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
targets="fuzz_message fuzz_config fuzz_task_path fuzz_command_line fuzz_setup_keys fuzz_key_decoder"

# clang, under its plain name or a versioned one (Debian's clang-14 package has only the latter).
find_clang() {
  for v in "" -19 -18 -17 -16 -15 -14; do
    if command -v "clang++$v" >/dev/null 2>&1 && command -v "clang$v" >/dev/null 2>&1; then
      CC="clang$v" CXX="clang++$v"
      return 0
    fi
  done
  return 1
}
if ! find_clang; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang >/dev/null 2>&1 ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang; }
  fi
  find_clang || { echo "fuzz: clang is needed (apt-get install clang)"; exit 1; }
fi

CC=$CC CXX=$CXX cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target $targets >/dev/null

mkdir -p "$build/artifacts"
status=0
printf '%-20s %12s %8s  %s\n' target executions seconds result
for t in $targets; do
  mkdir -p "$build/corpus/$t"
  log="$build/artifacts/$t.log"
  if "$build/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$here/corpus/$t" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-20s %12s %8s  %s\n' "$t" "${runs:-?}" "$seconds" "$result"
  [ "$result" = ok ] || grep -E 'check failed|ERROR|SUMMARY' "$log" | head -5
done
exit $status
