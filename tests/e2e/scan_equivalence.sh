#!/usr/bin/env bash
# For every case folder the exe's end-to-end cases left behind, the Linux scanner's
# `--info-txt -` equals the info.txt the exe wrote there, byte for byte, or is empty where
# the exe wrote none.
set -u
source "$(dirname "$0")/e2e_lib.sh"

require_host_scanner

# The info.txt there is an old one the exe could not replace: nothing to compare.
not_comparisons=" read_only_report report_held_open directory_named_report "
# The core library changes its own memory while it loads, so the loaded image and the file
# differ: core_broken_dos overwrites its "MZ" (the exe finds no valid headers and writes no
# STR_REF line), core_hole_before makes a page unreadable before the path (the exe's search
# stops there). The lines read from the engine still agree.
file_differs_from_loaded=" high_bytes_with_broken_core operand_nowhere_with_hole_before_path "

compared=0
for case_dir in "$L2BI_WORK"/*/system; do
  [ -d "$case_dir" ] || continue
  name=$(basename "$(dirname "$case_dir")")
  case $not_comparisons in *" $name "*) continue ;; esac
  out_dir=$(mktemp -d)
  "$L2BI_HOST_SCAN" --info-txt - "$case_dir" > "$out_dir/scan.txt" 2> "$out_dir/scan.err"
  if [ ! -f "$case_dir/info.txt" ] || [ "$(head -c 5 "$case_dir/info.txt")" != "D2AZ=" ]; then
    [ -s "$out_dir/scan.txt" ] && fail "$name: the exe wrote no report, the scanner wrote: $(od -c "$out_dir/scan.txt" | head -3)"
  else
    case $file_differs_from_loaded in
      *" $name "*)
        head -3 "$case_dir/info.txt" > "$out_dir/exe3.txt"
        head -3 "$out_dir/scan.txt" > "$out_dir/scan3.txt"
        cmp -s "$out_dir/exe3.txt" "$out_dir/scan3.txt" || fail "$name: the engine's lines differ"
        ;;
      *)
        cmp -s "$case_dir/info.txt" "$out_dir/scan.txt" ||
          fail "$name: the scanner's info.txt differs from the exe's: $(od -c "$out_dir/scan.txt" | head -8)"
        ;;
    esac
  fi
  rm -rf "$out_dir"
  compared=$((compared + 1))
done

if [ $compared -eq 0 ]; then
  echo "no case folders under $L2BI_WORK (run the end-to-end cases first); skipped" >&2
  exit 77
fi
finish "scan_equivalence ($compared cases)"
