# Waiting on a condition, for the end-to-end tests (through lib.sh) and the browser scripts.
# Every wait polls its condition and gives up only after WAIT_CAP seconds: a busy machine makes
# the program slow, never a test wrong.
WAIT_CAP=${CORVANA_WAIT_CAP:-60}
wait_for() {
  local end=$((SECONDS + WAIT_CAP))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}
# For waiting until something stops: wait_for not COMMAND...
not() { ! "$@"; }
