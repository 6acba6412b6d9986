#!/usr/bin/env bash
# The end-to-end cases, one function each; CTest runs `cases.sh NAME` for case_NAME.
set -u
source "$(dirname "$0")/e2e_lib.sh"

old_report='an earlier report\r\nthat must survive\r\n'

# A run that ends before it shows anything: exit code 0, the title as it was, nothing on
# standard output or standard error, and the earlier report untouched.
run_expecting_no_output() {
  printf "$old_report" > "$case_dir/info.txt"
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" untouched
  expect_no_output
  expect_no_errors
  expect_bytes "info.txt" "$case_dir/info.txt" "$old_report"
}

# No Engine.dll: the run ends at once.
case_engine_absent() {
  new_case engine_absent
  run_expecting_no_output
}

# An engine without the PrepareLoad export: the same.
case_export_absent() {
  new_case export_absent
  put_lib engine_no_export Engine.dll
  put_lib core_path Core.dll
  run_expecting_no_output
}

# Export tables that would make the loader's GetProcAddress fault as it reads them: each
# ends the run as a missing export does, with no crash and nothing from Wine's debugger.
case_export_directory_outside_image() {
  new_case export_directory_outside_image
  put_lib engine_exports_outside Engine.dll
  put_lib core_path Core.dll
  run_expecting_no_output
}

case_export_name_table_outside_image() {
  new_case export_name_table_outside_image
  put_lib engine_names_outside Engine.dll
  put_lib core_path Core.dll
  run_expecting_no_output
}

# NumberOfNames 0xFFFFFFFF over a one-name table, and 0x7FFFFFFF: a loader that counts
# in signed numbers (Wine's does) searches nothing for the first, its last index being -2,
# but probes far past the table for the second.
case_export_name_counts_past_table() {
  for engine in engine_name_count_max engine_name_count_huge; do
    new_case "export_name_counts_past_table_${engine#engine_name_count_}"
    put_lib "$engine" Engine.dll
    put_lib core_path Core.dll
    run_expecting_no_output
  done
}

# The hand-written export table of the name table and name count cases, left whole, gives
# the full report: what ends those runs is the break alone.
case_hand_written_export_table() {
  new_case hand_written_export_table
  put_lib engine_export_table Engine.dll
  put_lib core_path Core.dll
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" "Protocol 152"
  expect_version_line 152
  expect_no_errors
  expect_bytes "info.txt" "$case_dir/info.txt" \
    'D2AZ=152\r\nBUILD_TS=1500000006\r\nBUILD_DATE="2017-07-14 02:40:06"\r\nSTR_REF="D:\\work\\src\\Inc\\UnTemplate.h"\r\n'
}

# Two thunks, the push at +26, the path in Core.dll: the whole report, replacing a longer one.
case_worked_example() {
  new_case worked_example
  put_lib engine_worked Engine.dll
  put_lib core_path Core.dll
  printf '%0300d\r\n' 0 > "$case_dir/info.txt"
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" "Protocol 152"
  expect_version_line 152
  expect_bytes "info.txt" "$case_dir/info.txt" "$worked_report"
  expect_eq "file size" "$(stat -c %s "$case_dir/info.txt")" 105
  expect_eq "BUILD_TS against the file header" \
    "$(sed -n 's/^BUILD_TS=\([0-9]*\)\r$/\1/p' "$case_dir/info.txt")" \
    "$(header_stamp "$case_dir/Engine.dll")"
}

# The push at +59 behind a push imm8 at +26; a core library without the path.
case_push_at_59_without_path() {
  new_case push_at_59_without_path
  put_lib engine_push59 Engine.dll
  put_lib core_no_path Core.dll
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" "build 2.3 / protocol 87"
  expect_version_line 2387
  expect_bytes "info.txt" "$case_dir/info.txt" \
    'D2AZ=2387\r\nBUILD_TS=2147483648\r\nBUILD_DATE="2038-01-19 03:14:08"\r\nSTR_REF=""\r\n'
}

# A text without digits and no Core.dll: version 0, no line, three report lines; the
# largest time stamp still has its date.
case_no_digits_without_core() {
  new_case no_digits_without_core
  put_lib engine_label Engine.dll
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" "label"
  expect_no_output
  expect_bytes "info.txt" "$case_dir/info.txt" \
    'D2AZ=0\r\nBUILD_TS=4294967295\r\nBUILD_DATE="2106-02-07 06:28:15"\r\n'
}

# Digits that overflow together; the path right after a zero byte is the file name alone.
case_overflow_with_bare_path() {
  new_case overflow_with_bare_path
  put_lib engine_overflow Engine.dll
  put_lib core_bare_path Core.dll
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" "r12 b345 c678901"
  expect_no_output
  expect_bytes "info.txt" "$case_dir/info.txt" \
    'D2AZ=0\r\nBUILD_TS=1600000000\r\nBUILD_DATE="2020-09-13 12:26:40"\r\nSTR_REF="\\UnTemplate.h"\r\n'
}

# A byte above 0x7F between digits; a core library whose "MZ" is overwritten as it loads.
case_high_bytes_with_broken_core() {
  new_case high_bytes_with_broken_core
  put_lib engine_high_bytes Engine.dll
  put_lib core_broken_dos Core.dll
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_version_line 12
  expect_bytes "info.txt" "$case_dir/info.txt" \
    'D2AZ=12\r\nBUILD_TS=1000000000\r\nBUILD_DATE="2001-09-09 01:46:40"\r\n'
}

# A pushed address where nothing is mapped: an empty text; an unreadable page in the core
# image before the path ends the search.
case_operand_nowhere_with_hole_before_path() {
  new_case operand_nowhere_with_hole_before_path
  put_lib engine_nowhere Engine.dll
  put_lib core_hole_before Core.dll
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" ""
  expect_no_output
  expect_bytes "info.txt" "$case_dir/info.txt" \
    'D2AZ=0\r\nBUILD_TS=1500000000\r\nBUILD_DATE="2017-07-14 02:40:00"\r\nSTR_REF=""\r\n'
}

# An export that jumps to itself: an empty text, no hang; an unreadable page after the
# path does not hide it.
case_self_jump_with_hole_after_path() {
  new_case self_jump_with_hole_after_path
  put_lib engine_self_jump Engine.dll
  put_lib core_hole_after Core.dll
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" ""
  expect_no_output
  expect_bytes "info.txt" "$case_dir/info.txt" \
    'D2AZ=0\r\nBUILD_TS=1500000001\r\nBUILD_DATE="2017-07-14 02:40:01"\r\nSTR_REF="C:\\hole\\UnTemplate.h"\r\n'
}

# No console at all, standard output a pipe: the line still arrives, the report is whole.
case_piped_without_console() {
  new_case piped_without_console
  put_lib engine_worked Engine.dll
  put_lib core_path Core.dll
  run_piped
  expect_eq "exit code" "$RC" 0
  expect_version_line 152
  expect_bytes "info.txt" "$case_dir/info.txt" "$worked_report"
}

# Cores of 3 MiB with the build path at every edge of the blocks the scanner and the page
# read and of their sections' raw data, the table the page's tests are given too: the exe reads
# from the loaded core the path that was put there, or none where the loader does not map it.
# The scanner's info.txt for each of these folders is then held to the exe's.
# Where Wine runs under qemu each start takes a minute or more, and the table's rows about the
# blocks a reader of files uses say nothing of a loaded image: there only the rows whose answer
# rests on what the loader maps run, and the others are named as left out.
loader_rows=" nine_tenths smaller_raw_last_bytes larger_raw_loaded_end larger_raw_past_loaded "
case_large_cores() {
  local maker=${L2BI_MAKE_BOUNDARY_CORES:-}
  if [ ! -x "$maker" ]; then
    echo "the host build's make_boundary_cores is missing (build the host preset first); skipped" >&2
    exit 77
  fi
  local cores=$L2BI_WORK/large_cores_made
  rm -rf "$cores"
  mkdir -p "$cores"
  if ! "$maker" "$cores" > "$cores/placed.tsv"; then
    fail "the cores could not be written"
    return
  fi
  local name placed report left_out=() ran=0
  while IFS=$'\t' read -r name placed; do
    if wine_is_emulated && [[ $loader_rows != *" $name "* ]]; then
      left_out+=("$name")
      continue
    fi
    new_case "large_core_$name"
    put_lib engine_worked Engine.dll
    cp "$cores/$name.dll" "$case_dir/Core.dll"
    run_piped
    expect_eq "$name: exit code" "$RC" 0
    [ "$placed" = - ] && placed=
    report=$(grep -a '^STR_REF=' "$case_dir/info.txt" 2> /dev/null | tr -d '\r')
    expect_eq "$name: STR_REF" "$report" "STR_REF=\"$placed\""
    ran=$((ran + 1))
  done < "$cores/placed.tsv"
  # A row named above that the table no longer makes would leave this case testing less
  # than it says.
  [ $ran -ge 4 ] || fail "only $ran of the table's cores were run"
  if [ ${#left_out[@]} -ne 0 ]; then
    echo "Wine runs under emulation here: left to a machine that runs it natively: ${left_out[*]}"
  fi
}

# The bench's client of realistic size (a 12 MiB engine, a 3 MiB core with its path in the
# last tenth): the exe's line and report are those of the client made.
case_large_bench_client() {
  local bench_maker=${L2BI_MAKE_BENCH_CLIENT:-}
  if [ ! -x "$bench_maker" ]; then
    echo "the host build's make_bench_client is missing (build the host preset first); skipped" >&2
    exit 77
  fi
  new_case large_bench_client
  "$bench_maker" "$case_dir/Engine.dll" "$case_dir/Core.dll" 7 || fail "the bench's client could not be written"
  run_piped
  expect_eq "bench client: exit code" "$RC" 0
  expect_version_line 152
  local report
  report=$(grep -a '^STR_REF=' "$case_dir/info.txt" 2> /dev/null | tr -d '\r')
  expect_eq "bench client: STR_REF" "$report" 'STR_REF="D:\work\client7\src\Inc\UnTemplate.h"'
}

# An info.txt that cannot be written (immutable, since root ignores mode 0444) stays as it
# was; the title and the console line are as usual.
case_read_only_report() {
  new_case read_only_report
  put_lib engine_worked Engine.dll
  put_lib core_path Core.dll
  printf "$old_report" > "$case_dir/info.txt"
  if ! chattr +i "$case_dir/info.txt" 2>/dev/null; then
    chmod 0444 "$case_dir/info.txt"
    if [ "$(id -u)" -eq 0 ]; then
      echo "cannot make info.txt immutable here; skipped" >&2
      exit 77
    fi
  fi
  run_in_terminal
  chattr -i "$case_dir/info.txt" 2>/dev/null
  expect_eq "exit code" "$RC" 0
  expect_eq "title" "$TITLE" "Protocol 152"
  expect_version_line 152
  expect_bytes "info.txt" "$case_dir/info.txt" "$old_report"
}

# A directory named info.txt stays an empty directory.
case_directory_named_report() {
  new_case directory_named_report
  put_lib engine_worked Engine.dll
  put_lib core_path Core.dll
  mkdir "$case_dir/info.txt"
  run_in_terminal
  expect_eq "exit code" "$RC" 0
  expect_version_line 152
  [ -d "$case_dir/info.txt" ] || fail "info.txt is no longer a directory"
  expect_eq "directory contents" "$(ls -A "$case_dir/info.txt")" ""
}

# Another program holds info.txt open with read sharing only: the report is not written.
case_report_held_open() {
  new_case report_held_open
  put_lib engine_worked Engine.dll
  put_lib core_path Core.dll
  printf "$old_report" > "$case_dir/info.txt"
  (cd "$case_dir" && wine "$L2BI_DLLS/holder.exe" info.txt ../out/held ../out/release \
     < /dev/null > /dev/null 2>&1; echo $? > ../out/holder_rc) &
  if ! wait_for_file "$out_dir/held"; then
    fail "the holder never opened info.txt (exit code $(cat "$out_dir/holder_rc" 2>/dev/null))"
    touch "$out_dir/release"
    return
  fi
  run_in_terminal
  touch "$out_dir/release"
  wait
  expect_eq "exit code" "$RC" 0
  expect_version_line 152
  expect_bytes "info.txt" "$case_dir/info.txt" "$old_report"
  expect_eq "holder's exit code" "$(cat "$out_dir/holder_rc")" 0
}

run_case "$1"
