# Services the tests talk to, started for one test run and stopped by pid.
# Each start_* writes what the tests need into the environment.
service_pids=()
# Functions run first when the services stop.
service_stop_hooks=()
# Where the services write their logs (in a private namespace /tmp is its own).
service_logs=${KESTRUM_SERVICE_LOGS:-/tmp}
mkdir -p "$service_logs"

start_xvfb() {
  # Xvfb picks a free display itself and tells us its number, so several
  # test runs on one machine never share a display.
  local fifo
  fifo=$(mktemp -u /tmp/kestrum-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$service_logs/kestrum-xvfb.log" 2>&1 &
  service_pids+=($!)
  local number
  read -r -t 20 number <"$fifo" || true
  rm -f "$fifo"
  [ -n "$number" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$number
}

# A service that cannot start: by hand its tests skip with the reason; in CI
# (CI=true) a run that cannot test what it should fails, naming the service.
service_missing() {  # service_missing <reason> <what follows by hand>
  if [ "${CI:-}" = true ]; then
    echo "$1: the run cannot test it and fails (CI)" >&2
    return 1
  fi
  echo "$1: $2" >&2
}

start_services() {
  start_xvfb || return 1
  # The print dialogs of the tests print to a file: GTK's printer service
  # backend would look for a print server that no test machine runs, and
  # under load its look holds a dialog up past the tests' waits.
  export GTK_PRINT_BACKENDS=file
  # Later services (pcscd with the virtual reader, ...) start here too.
  for f in "$root"/tools/services.d/*.sh; do
    if [ -e "$f" ]; then source "$f" || return 1; fi
  done
  return 0
}

stop_services() {
  local hook
  for hook in "${service_stop_hooks[@]}"; do
    "$hook"
  done
  for pid in "${service_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${service_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
