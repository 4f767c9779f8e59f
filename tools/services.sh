# Services the tests talk to, started for one test run and stopped by pid.
# Each start_* writes what the tests need into the environment.
service_pids=()

start_xvfb() {
  local display=:87
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/tmp/kestrum-xvfb.log 2>&1 &
  service_pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; [ -e /tmp/.X11-unix/X87 ] && break; sleep 0.1; done
}

start_services() {
  start_xvfb
  # Later services (pcscd with the virtual reader, ...) start here too.
  for f in "$root"/tools/services.d/*.sh; do
    [ -e "$f" ] && source "$f"
  done
  return 0
}

stop_services() {
  for pid in "${service_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${service_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
