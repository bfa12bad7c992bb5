# Shared pieces of the scripts: the test display (scripts/with_display) and the test gate
# (scripts/test). Source it; do not run it.
# shellcheck shell=bash

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Starts Xvfb with openbox as window manager on a free display and exports DISPLAY.
# The caller runs stop_display when done (scripts/test traps it).
start_display() {
  display_dir="$(mktemp -d)"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension Composite +extension RANDR \
    3>"$display_dir/number" >"$display_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$display_dir/number" ]] && break
    sleep 0.1
  done
  if [[ ! -s "$display_dir/number" ]]; then
    echo "test: Xvfb did not start" >&2
    cat "$display_dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$display_dir/number")"
  openbox --sm-disable >"$display_dir/openbox.log" 2>&1 &
  openbox_pid=$!
  # The window manager announces itself on the root window early in its start, before it manages
  # windows: a map request sent in between can be lost. It is ready once it has managed a probe
  # window (listed in _NET_CLIENT_LIST); a probe whose map was lost is replaced by another.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  local probe_pid managed=0
  for _ in $(seq 10); do
    xev -geometry 1x1+0+0 -name vantorel-display-probe >/dev/null 2>&1 &
    probe_pid=$!
    for _ in $(seq 20); do
      if xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id # 0x'; then
        managed=1
        break
      fi
      sleep 0.1
    done
    kill "$probe_pid" 2>/dev/null || true
    wait "$probe_pid" 2>/dev/null || true
    [[ $managed -eq 1 ]] && break
  done
  if [[ $managed -ne 1 ]]; then
    echo "test: the window manager did not manage a window" >&2
    return 1
  fi
  # Wait until the probe has left the client list, so tests start from an empty desktop.
  for _ in $(seq 50); do
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id # 0x' || break
    sleep 0.1
  done
}

stop_display() {
  [[ -n "${openbox_pid:-}" ]] && kill "$openbox_pid" 2>/dev/null || true
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait "${openbox_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
  [[ -n "${display_dir:-}" ]] && rm -rf "$display_dir"
  openbox_pid=""
  xvfb_pid=""
  display_dir=""
}

# ---- The test gate -------------------------------------------------------------------------------
# A selection of tests passes only when ctest lists it, the listing holds at least one test, the run
# reports its result line, and that result covers every listed test with none failed. A program
# that fails while listing its tests (an abort, or in the sanitizer build one leak at exit) makes
# ctest drop every test of the folder and print no count, so a missing count is a failure, never
# "nothing to run".

# run_test_selection <title> <build dir> <jobs> <counts file> [<wrapper>...] -- [<ctest args>...]
# Runs the selection (under the wrapper command, if any) and appends "<tests> <failed>" to the
# counts file once the run reported its result line.
run_test_selection() {
  local title="$1" build_dir="$2" jobs="$3" counts="$4"
  shift 4
  local wrapper=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do
    wrapper+=("$1")
    shift
  done
  [[ $# -gt 0 ]] && shift

  local listing listed
  if ! listing="$(ctest --test-dir "$build_dir" -N "$@" 2>&1)"; then
    printf '%s\n' "$listing" | tail -n 40 >&2
    echo "test: $title: ctest could not list the tests of $build_dir (a test program failed while listing its tests)" >&2
    return 1
  fi
  listed="$(sed -nE 's/^Total Tests: ([0-9]+)$/\1/p' <<<"$listing" | tail -n 1)"
  if [[ -z "$listed" ]]; then
    printf '%s\n' "$listing" | tail -n 40 >&2
    echo "test: $title: ctest printed no test count for $build_dir" >&2
    return 1
  fi
  if [[ "$listed" -eq 0 ]]; then
    echo "test: $title: the selection holds no tests in $build_dir (ctest $*)" >&2
    return 1
  fi

  local log status=0
  log="$(mktemp)"
  "${wrapper[@]}" ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" "$@" 2>&1 \
    | tee "$log" || status=1
  [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
  local result
  result="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)"
  rm -f "$log"
  if [[ -z "$result" ]]; then
    echo "test: $title: ctest printed no result line (listed $listed tests)" >&2
    return 1
  fi
  local ran bad
  ran="$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$result")"
  bad="$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$result")"
  echo "$ran $bad" >>"$counts"
  if [[ "$ran" -ne "$listed" ]]; then
    echo "test: $title: ctest ran $ran tests but listed $listed" >&2
    return 1
  fi
  if [[ $status -ne 0 || "$bad" -ne 0 ]]; then
    echo "test: $title: failed" >&2
    return 1
  fi
  return 0
}

# run_fuzz_targets <fuzzer folder> <corpus root> <seconds>
# Runs every fuzz_<name> program of the folder for the given time on tests/fuzz/<name> (the corpus
# grows there). Fails when a target fails, and when the folder holds no target at all.
run_fuzz_targets() {
  local dir="$1" corpus_root="$2" seconds="$3"
  local fuzzers=() fuzzer
  for fuzzer in "$dir"/fuzz_*; do
    [[ -x "$fuzzer" && -f "$fuzzer" ]] && fuzzers+=("$fuzzer")
  done
  if [[ ${#fuzzers[@]} -eq 0 ]]; then
    echo "test: no fuzz target was built in $dir" >&2
    return 1
  fi
  local failed=0 name corpus work
  for fuzzer in "${fuzzers[@]}"; do
    name="$(basename "$fuzzer")"
    name="${name#fuzz_}"
    corpus="$corpus_root/$name"
    mkdir -p "$corpus"
    work="$(mktemp -d)"
    echo "-- $name"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" "$work" "$corpus" >"$work/log" 2>&1; then
      tail -n 40 "$work/log"
      echo "test: fuzz target $name failed; the input is in $work" >&2
      failed=1
      continue
    fi
    tail -n 1 "$work/log"
    rm -rf "$work"
  done
  return $failed
}

# print_test_summary <counts file> <failed: 0 or 1>
# Prints "total: P passed, F failed". A failure that no count shows (a selection that could not be
# listed, a fuzz target, a build) still shows as one failed.
print_test_summary() {
  local counts="$1" failed="$2"
  local passed=0 failed_count=0 ran bad
  if [[ -f "$counts" ]]; then
    while read -r ran bad; do
      passed=$((passed + ran - bad))
      failed_count=$((failed_count + bad))
    done <"$counts"
  fi
  if [[ "$failed" -ne 0 && $failed_count -eq 0 ]]; then
    failed_count=1
  fi
  echo "total: $passed passed, $failed_count failed"
}
