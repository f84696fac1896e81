#!/bin/sh
# Prints the figures worth watching: the exe's size and imports, the end-to-end suite's run time,
# what starting "show" costs against a program that makes only its calls and against a trivial
# exe, what "run" of a trivial command costs against a program that only starts it and waits, the
# power-library calls per minute of a hold that nothing disturbs (its follow step, without a
# battery floor and with one), and the fuzzer's speed over a fixed run. Run scripts/test.sh once
# first, so both builds exist.
# BUTTONLID_EXE measures another buttonlid.exe's run and show start-up (an earlier build, say)
# against this build's helpers.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --build --preset mingw >/dev/null
cmake --build --preset sanitize >/dev/null

exe=build/mingw/buttonlid.exe
echo "buttonlid.exe: $(wc -c <"$exe") bytes; imports:" \
  $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')

start=$(date +%s)
ctest --preset mingw -L e2e >/dev/null
echo "end-to-end suite: $(($(date +%s) - start)) s"

build=build/mingw
python3 simulated/measure_start.py --exe "${BUTTONLID_EXE:-$exe}" --timer $build/tests/start_timer.exe \
  --trivial $build/tests/trivial_ole32.exe --show-floor $build/tests/show_floor.exe --launch-and-wait $build/tests/launch_and_wait.exe \
  --child $build/tests/child.exe --powrprof $build/simulated/powrprof/powrprof.dll --work $build/measure
python3 simulated/measure_follow.py --exe "${BUTTONLID_EXE:-$exe}" --launcher $build/tests/launcher.exe \
  --child $build/tests/child.exe --powrprof $build/simulated/powrprof/powrprof.dll --work $build/measure

# The fuzzer as the fuzz test runs it (tests/CMakeLists.txt), -max_len too: the figure is that
# test's speed.
corpus=$(mktemp -d)
build/sanitize/tests/command_line_fuzz -max_total_time="$seconds" -max_len=256 -close_fd_mask=3 \
  -print_final_stats=1 "$corpus" tests/fuzz/seeds 2>&1 |
  sed -n 's/^stat::number_of_executed_units: */fuzzer: executions /p; s/^stat::average_exec_per_sec: */fuzzer: per second /p'
rm -rf "$corpus"
