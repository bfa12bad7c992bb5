# Shared pieces of scripts/test and scripts/run. Source it; do not run it.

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
  # The window manager is ready once it has announced itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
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
