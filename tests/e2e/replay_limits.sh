#!/usr/bin/env bash
# varnock-replay given what a careless user would give it: each refusal is
# one line on standard error and status 2 (1 for a trace that cannot be
# written), never a crash, a hang or memory without end.
# - /dev/zero: refused after its first piece (peak memory printed, under 64 MB);
# - TMPDIR missing or a file, a folder as the script, control bytes in it;
# - standard output full or closed;
# - a valid two-line script spanning 2^31 ms: refused under the default
#   --max-frames, run when --frames keeps it short;
# - a valid script of a million lines: the trace starts at once (the time
#   to its first line is printed) and the memory stays flat as it goes on.
. "$(dirname "$0")/lib.sh"

tool="$VARNOCK_BUILD_DIR/tools/replay/varnock-replay"
[ -x "$tool" ] || fail "$tool is missing"
make_scratch
# Freed memory is not kept aside by the address sanitizer, where it runs, so
# the resident size shows what the tool holds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1"

# The status and the peak resident size (kB) of a command: "STATUS KB".
status_and_peak() {
  python3 -c 'import resource, subprocess, sys
status = subprocess.run(sys.argv[1:]).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}

# refused NAME STATUS PATTERN COMMAND...: one line matching PATTERN on
# standard error, nothing on standard output, the status given.
refused() {
  local name=$1 status=$2 pattern=$3 got
  shift 3
  step "$name"
  got=0
  "$@" >"$E2E_SCRATCH/out" 2>"$E2E_SCRATCH/err" || got=$?
  [ "$got" = "$status" ] || fail "$name: status $got, $status expected: $(cat "$E2E_SCRATCH/err")"
  [ "$(grep -c '' "$E2E_SCRATCH/err")" = 1 ] && grep -q -- "$pattern" "$E2E_SCRATCH/err" ||
    fail "$name: standard error: $(cat -v "$E2E_SCRATCH/err")"
  [ ! -s "$E2E_SCRATCH/out" ] || fail "$name: standard output: $(head -c 300 "$E2E_SCRATCH/out")"
}

step "/dev/zero"
read -r status peak < <(status_and_peak "$tool" /dev/zero 2>"$E2E_SCRATCH/err")
echo "/dev/zero: status $status, peak $((peak / 1024)) MB"
[ "$status" = 2 ] && [ "$(grep -c '' "$E2E_SCRATCH/err")" = 1 ] || fail "/dev/zero: status $status: $(cat "$E2E_SCRATCH/err")"
((peak < 64 * 1024)) || fail "/dev/zero: peak $peak kB"

good="$E2E_SCRATCH/good.script"
printf 'varnock-input 1 start=1000 frame=16\n1100 x=1 y=2 buttons=0 keys=-\n1200 end\n' >"$good"
printf 'not a folder' >"$E2E_SCRATCH/file"
refused "TMPDIR missing" 2 "^varnock-replay: cannot make a temporary folder: TMPDIR" \
  env TMPDIR="$E2E_SCRATCH/no-such-folder" "$tool" "$good"
refused "TMPDIR a file" 2 "^varnock-replay: cannot make a temporary folder: TMPDIR" \
  env TMPDIR="$E2E_SCRATCH/file" "$tool" "$good"
refused "a folder as the script" 2 "^varnock-replay: cannot read $E2E_SCRATCH: Is a directory\$" "$tool" "$E2E_SCRATCH"
printf 'varnock-input 1 start=1 frame=16\n5 x=1\033[2J\r\a y=2 buttons=0 keys=-\n' >"$E2E_SCRATCH/control.script"
refused "control bytes" 2 "x '1\\\\x1b\[2J\\\\x0d\\\\x07' is not a position" "$tool" "$E2E_SCRATCH/control.script"
grep -q $'\033' "$E2E_SCRATCH/err" && fail "control bytes echoed: $(cat -v "$E2E_SCRATCH/err")"
printf 'varnock-input 1 start=0 frame=16\n0 x=1 y=2 buttons=0 keys=-\n2147483000 end\n' >"$E2E_SCRATCH/long.script"
refused "a span of 2^31 ms" 2 "would take up to [0-9]* frames, more than --max-frames 10000000\$" \
  "$tool" "$E2E_SCRATCH/long.script"

step "a span of 2^31 ms, cut short with --frames"
"$tool" "$E2E_SCRATCH/long.script" --frames 3 >"$E2E_SCRATCH/out" 2>/dev/null || fail "--frames 3: status $?"
[ "$(grep -c ' loading$\| title ' "$E2E_SCRATCH/out")" = 3 ] || fail "--frames 3: $(cat "$E2E_SCRATCH/out")"

step "standard output full"
status=0
"$tool" "$good" >/dev/full 2>"$E2E_SCRATCH/err" || status=$?
[ "$status" = 1 ] && [ "$(cat "$E2E_SCRATCH/err")" = "varnock-replay: cannot write the trace: No space left on device" ] ||
  fail "standard output full: status $status: $(cat "$E2E_SCRATCH/err")"
step "standard output closed"
status=0
"$tool" "$good" >&- 2>"$E2E_SCRATCH/err" || status=$?
[ "$status" = 1 ] && grep -q "^varnock-replay: cannot write the trace: " "$E2E_SCRATCH/err" ||
  fail "standard output closed: status $status: $(cat "$E2E_SCRATCH/err")"
[ -s "$E2E_SCRATCH/good.script" ] || fail "the script was written over"

step "a million lines"
long="$E2E_SCRATCH/million.script"
awk 'BEGIN {
  print "varnock-input 1 start=1000 frame=16"
  for (i = 1; i <= 1000000; i++) printf "%d x=%d y=300 buttons=0 keys=-\n", 1000 + 16 * i, 100 + i % 800
}' >"$long"
trace="$E2E_SCRATCH/million.trace"
start=$(date +%s%N)
"$tool" "$long" >"$trace" 2>"$E2E_SCRATCH/err" &
pid=$!
watch_game "$pid" "$E2E_SCRATCH/err"
on_exit "kill $pid 2>/dev/null"
# lines_at_least N: waits until the trace has N lines.
lines_at_least() {
  local n=$1 i
  for ((i = 0; i < 3000; i++)); do
    [ "$(wc -l <"$trace")" -ge "$n" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the replay ended: $(cat "$E2E_SCRATCH/err")"
    sleep 0.1
  done
  fail "fewer than $n trace lines after 300 s"
}
lines_at_least 1
echo "first trace line after $((($(date +%s%N) - start) / 1000000)) ms"
lines_at_least 500
early=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
lines_at_least 4000
late=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "resident size at 500 frames $early kB, at 4000 frames $late kB"
((late - early < 8 * 1024)) || fail "the memory grows: $early kB, then $late kB"
kill "$pid"
echo "replay limits: refusals of one line, a streamed trace, flat memory"
