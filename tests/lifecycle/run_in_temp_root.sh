#!/usr/bin/env bash
# Runs a test program from a copy in <root>/bin of a fresh temporary installation root, so that
# what the plugin writes below the executable's parent directory (var/metrics, var/log) stays
# there; the root is removed afterwards. A failed run shows the end of the plugin's log first.
# Usage: run_in_temp_root.sh [wrapper...] -- program [arguments...]
set -euo pipefail
wrapper=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  wrapper+=("$1")
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: $0 [wrapper...] -- program [arguments...]" >&2
  exit 2
fi
shift
program=$1
shift
root=$(mktemp -d "${TMPDIR:-/tmp}/metrics-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir "$root/bin"
cp "$program" "$root/bin/"
status=0
(cd "$root" && "${wrapper[@]}" "$root/bin/$(basename "$program")" "$@") || status=$?
if [ "$status" -ne 0 ] && [ -d "$root/var/log" ]; then
  find "$root/var/log" -type f -exec tail -n 40 {} + >&2 || true
fi
exit "$status"
