# shellcheck shell=bash
# How the scripts speak. Progress goes to descriptor 3, so that it still shows while a step's output goes to a log.

exec 3>&2

say() { echo "== $*" >&3; }

die() {
  echo "error: $*" >&3
  exit 1
}

# logged FILE COMMAND... keeps COMMAND's output in FILE, and shows its end if COMMAND fails.
logged() {
  local log=$1 status
  shift
  # A subshell under `||` would lose errexit, so its status is read afterwards.
  set +e
  (
    set -e
    "$@"
  ) >"$log" 2>&1
  status=$?
  set -e
  ((status == 0)) && return
  tail -n 30 "$log" >&3
  die "$* failed; the whole output is in $log"
}
