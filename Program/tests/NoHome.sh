#!/usr/bin/env bash
# An account with neither HOME nor an entry in the user database (a service
# run under a bare user id): the program refuses to start (status 1),
# naming what is missing, with no sanitizer's report, and leaves nothing in
# the folders every account shares. It runs as such an account (a user id
# the database does not know) with a /tmp of its own, so that what it would
# write there is seen and nobody else's /tmp is touched. Needs the
# super-user to take another id; skipped otherwise.
set -u
program=$(readlink -f "$1")
reports=$(readlink -f "$(dirname "$0")/../../tests/support/SanitizerReport.sh")
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v unshare >/dev/null; then
  echo "SKIPPED: running as an account without an entry needs the super-user, setpriv and unshare"
  exit 77
fi
account=
for id in $(seq 47000 47999); do
  if ! getent passwd "$id" >/dev/null && ! getent group "$id" >/dev/null; then
    account=$id
    break
  fi
done
[ -n "$account" ] || { echo "no free user id"; exit 1; }
# Run inside a mount namespace whose /tmp is a fresh, empty file system.
unshare --mount --propagation private bash -s "$program" "$account" "$reports" <<'INSIDE'
set -u
program=$1 account=$2
. "$3"
# A build that lies under /tmp (a checkout may be anywhere) would be hidden
# by the fresh /tmp: its top folder there is kept, read-only, at the same
# path, reached through a descriptor opened before the mount.
kept=
case "$program" in
  /tmp/*/*)
    kept=${program#/tmp/}
    kept=/tmp/${kept%%/*}
    exec 3<"$kept" || { echo "cannot open $kept"; exit 1; }
    ;;
esac
mount -t tmpfs -o mode=1777 kestrelon-tmp /tmp || { echo "cannot mount a /tmp of its own"; exit 1; }
if [ -n "$kept" ]; then
  mkdir "$kept" && mount --no-canonicalize --bind /proc/self/fd/3 "$kept" && mount -o remount,bind,ro "$kept" ||
    { echo "cannot keep the build's folder $kept in the fresh /tmp"; exit 1; }
  exec 3<&-
fi
run=/tmp/run-$account
mkdir -m 700 "$run" && chown "$account:$account" "$run" || exit 1
cd "$run" || exit 1
setpriv --reuid="$account" --regid="$account" --clear-groups \
  env -u HOME -u XDG_CONFIG_HOME -u KESTRELON_REGISTRY_DIR -u XDG_DOCUMENTS_DIR -u TMPDIR \
  XDG_RUNTIME_DIR="$run" KESTRELON_DISPLAY=headless KESTRELON_EXIT_AFTER_MS=500 \
  timeout -k 5 60 "$program" >"$run/output" 2>&1
status=$?
failed=0
if sanitizer_report "$run/output"; then
  echo "the program's output holds a sanitizer's report"
  failed=1
fi
if [ "$status" -ne 1 ]; then
  echo "the program ended with status $status; a refused start ends with 1"
  failed=1
fi
for words in "has no home folder" "HOME is not set, and the user database has no entry for the account"; do
  if ! grep -qF "$words" "$run/output"; then
    echo "the program's output does not say \"$words\""
    failed=1
  fi
done
shared=$(find /tmp -mindepth 1 -maxdepth 1 ! -path "$run" ! -path "${kept:-$run}")
if [ -n "$shared" ]; then
  echo "the program left in the shared /tmp: $shared"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "--- the program's output ---"
  cat "$run/output"
fi
exit "$failed"
INSIDE
