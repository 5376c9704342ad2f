#!/usr/bin/env bash
# The host program knows the plug-in only through the host's interfaces: it does not
# link the plug-in's library, includes none of its headers, loads it by path and
# stops with the loader's error when it cannot.
set -euo pipefail
HOST="$1"
SOURCES="$2"
fail() { echo "FAILED: $*"; exit 1; }

if ldd "$HOST" | grep -q selvaran_plugin; then fail "the host program links the plug-in"; fi
if grep -nE '#include "(plugin|backend|server|local|remote|common|client|registry|serialization)/' \
  "$SOURCES"/host/programs/app/*; then fail "the host program includes the plug-in's headers"; fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"

status=0
"$HOST" --db "$WORK/a.sqlite" --plugin "$WORK/missing.so" </dev/null >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" -ne 0 ] || fail "a missing plug-in did not stop the host"
grep -q "cannot load the plug-in" "$WORK/err" || fail "no loader error: $(cat "$WORK/err")"

echo quit | "$HOST" --db "$WORK/b.sqlite" >"$WORK/out" 2>"$WORK/err" || fail "the host failed: $(cat "$WORK/err")"
grep -q "^host: loaded plug-in Selvaran plugin (selvaran) version 1.5.12.8, build 1.5.12.8#87f6854c, from " \
  "$WORK/out" || fail "no identity line: $(cat "$WORK/out")"
grep -q "^host: ready" "$WORK/out" || fail "the host did not get ready: $(cat "$WORK/out")"
echo "host program: loads the plug-in by path, links and includes none of it"
