# pcscd with the vsmartcard virtual reader (vpcd) for the card download tests.
# Sourced by tools/services.sh inside start_services; the card simulator of
# tests/peers/cardsim connects to vpcd as the card. Tests that need the
# reader skip unless KESTRUM_TEST_PCSCD is set.

start_pcscd() {
  local conf=/etc/reader.conf.d
  if ! command -v pcscd >/dev/null 2>&1 || ! grep -qs libifdvpcd "$conf"/*; then
    service_missing "pcscd or vsmartcard-vpcd is not installed" "card reader tests will skip"
    return
  fi
  # Only one pcscd runs on a machine; one we did not start is left alone
  # and the tests skip rather than share it.
  local pidfile=/run/pcscd/pcscd.pid other
  other=$(tr -dc '0-9' 2>/dev/null <"$pidfile" || true)
  if [ -n "$other" ] && kill -0 "$other" 2>/dev/null; then
    service_missing "another pcscd is running (pid $other)" "card reader tests will skip"
    return
  fi
  pcscd -f -c "$conf" >"$service_logs/kestrum-pcscd.log" 2>&1 &
  local pid=$!
  service_pids+=("$pid")
  # Ready when it is the pcscd of the pid file, its socket exists and vpcd
  # listens for the first virtual card (port 35963 = 8C7B, in /proc/net/tcp
  # as a listening socket, state 0A).
  local i
  for i in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      service_missing "pcscd ended at start-up (see $service_logs/kestrum-pcscd.log)" "card reader tests will skip"
      return
    fi
    # Ours (its pid in the pid file), with its socket, and vpcd listening.
    if [ "$(tr -dc '0-9' 2>/dev/null <"$pidfile")" = "$pid" ] && [ -S /run/pcscd/pcscd.comm ] &&
      grep -q ':8C7B 00000000:0000 0A' /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
      export KESTRUM_TEST_PCSCD=1
      export KESTRUM_VPCD_PORT=35963
      return 0
    fi
    sleep 0.1
  done
  service_missing "pcscd did not become ready" "card reader tests will skip"
}

# A test may stop pcscd and start it again (PcscdOutage in
# tests/support/card_sim.h); the pcscd of the pid file is then that one, and
# it is stopped with the rest. Only in the private namespace, where the pid
# file is this run's own.
stop_pcscd_again() {
  [ "${KESTRUM_PRIVATE_SERVICES:-}" = 1 ] || return 0
  local pid
  pid=$(tr -dc '0-9' 2>/dev/null </run/pcscd/pcscd.pid || true)
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
}
service_stop_hooks+=(stop_pcscd_again)

start_pcscd
