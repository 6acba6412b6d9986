# Helpers for the end-to-end cases: a fresh folder per case, the real exe run under Wine
# in a real terminal (tmux) or through a pipe, and byte-exact checks of what a user sees.

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
failures=0
wait_limit=1200  # seconds; Wine is slow where 32-bit code runs under emulation

# The worked example's report as the exe writes it, for printf.
worked_report='D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE="2014-05-13 04:53:20"\r\nSTR_REF="D:\\work\\src\\Inc\\UnTemplate.h"\r\n'

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A fresh folder holding nothing but the exe; outputs of the run go beside it.
new_case() {
  case_name=$1
  case_dir=$L2BI_WORK/$case_name/system
  out_dir=$L2BI_WORK/$case_name/out
  chattr -i "$case_dir/info.txt" 2>/dev/null || true
  rm -rf "${L2BI_WORK:?}/$case_name"
  mkdir -p "$case_dir" "$out_dir"
  cp "$L2BI_EXE" "$case_dir/l2buildinfo.exe"
}

# put_lib TEST-LIBRARY NAME: a test library under the name the client uses.
put_lib() {
  cp "$L2BI_DLLS/$1.dll" "$case_dir/$2"
}

wait_for_file() {
  local file=$1 waited=0
  while [ ! -e "$file" ]; do
    [ $waited -ge $wait_limit ] && return 1
    sleep 1
    waited=$((waited + 1))
  done
}

# Runs the exe in the case folder inside a tmux terminal, standard output to a file.
# Sets RC, TITLE (the pane title afterwards), STDOUT (the file) and ERRORS (a file of the
# text left on the pane, where standard error goes).
run_in_terminal() {
  local socket=l2bi-$case_name-$$
  STDOUT=$out_dir/stdout
  ERRORS=$out_dir/pane
  rm -f "$out_dir/rc" "$out_dir/title" "$ERRORS"
  tmux -L "$socket" -f /dev/null new-session -d -x 160 -y 40 \
    env WINEPREFIX="$WINEPREFIX" WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
    bash "$e2e_dir/terminal_run.sh" "$case_dir" "$out_dir"
  if ! wait_for_file "$out_dir/rc"; then
    fail "the run did not end within $wait_limit s"
    tmux -L "$socket" kill-server 2>/dev/null
    return
  fi
  RC=$(cat "$out_dir/rc")
  TITLE=$(cat "$out_dir/title")
  tmux -L "$socket" kill-server 2>/dev/null || true
}

# Runs the exe with no console at all: no terminal, standard output into a pipe.
# Sets RC, STDOUT and ERRORS (standard error's file).
run_piped() {
  STDOUT=$out_dir/stdout
  ERRORS=$out_dir/stderr
  (cd "$case_dir" && setsid wine l2buildinfo.exe < /dev/null 2> "$out_dir/stderr" | cat > "$STDOUT"
   echo "${PIPESTATUS[0]}" > "$out_dir/rc")
  RC=$(cat "$out_dir/rc")
}

expect_eq() {
  [ "$2" == "$3" ] || fail "$1: got '$2', expected '$3'"
}

# expect_bytes WHAT FILE PRINTF-TEXT: the file holds exactly these bytes.
expect_bytes() {
  local expected=$out_dir/expected
  printf "$3" > "$expected"
  if [ ! -f "$2" ]; then
    fail "$1: $2 does not exist"
  elif ! cmp -s "$2" "$expected"; then
    fail "$1: bytes differ; got:"
    od -c "$2" | head -20 >&2
    echo "expected:" >&2
    od -c "$expected" | head -20 >&2
  fi
}

expect_no_output() {
  [ -s "$STDOUT" ] && fail "standard output is not empty: $(od -c "$STDOUT" | head -5)"
  return 0
}

# Nothing on standard error: in particular no word of a fault from Wine or its debugger.
expect_no_errors() {
  grep -q '[^[:space:]]' "$ERRORS" && fail "standard error is not empty: $(head -c 400 "$ERRORS")"
  return 0
}

# The console line as it reaches a file: the runtime writes standard output in text
# mode, so each of the format's three line feeds arrives as CR LF.
expect_version_line() {
  expect_bytes "standard output" "$STDOUT" "\r\n\tLineage 2 Protocol Version: $1\r\n\r\n"
}

# The engine library's own TimeDateStamp, read from its file header.
header_stamp() {
  local lfanew
  lfanew=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tu4 -j$((lfanew + 8)) -N4 "$1" | tr -d ' '
}

# Skips the script (exit 77) when the host build's scanner is not there.
require_host_scanner() {
  if [ ! -x "${L2BI_HOST_SCAN:-}" ]; then
    echo "the Linux build of l2buildinfo-scan is not at '${L2BI_HOST_SCAN:-}' (build the host preset first); skipped" >&2
    exit 77
  fi
}

# True when Wine's 32-bit loader runs under qemu's user-mode emulation: the kernel hands i386
# programs to qemu through binfmt_misc (scripts/install-deps.sh sets that up only where the
# kernel cannot run them itself).
wine_is_emulated() {
  grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2> /dev/null
}

# Ends a check named NAME: exit 1 when any check failed.
finish() {
  if [ $failures -ne 0 ]; then
    echo "$1: $failures failed check(s)" >&2
    exit 1
  fi
  echo "$1: passed"
}

run_case() {
  "case_$1"
  finish "$1"
}
