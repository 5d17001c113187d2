#!/usr/bin/env bash
# Load run of the plugin behind the stand-in host's HTTP front; not a test. Builds optimised in
# build-release/, then runs the load driver from a fresh installation root: 8 reporting threads
# adding as fast as they can while 16 HTTP clients ask for GetMetrics on loopback, once against
# a fixed reply of the same size and once against the plugin.
# Usage: bench/load.sh [--short] [--results FILE] [seconds per phase, default 10]
#   --short           2 seconds per phase
#   --results FILE    also write the comparison there, in Google Benchmark's JSON form
set -euo pipefail
seconds=10
results=()
while [ $# -gt 0 ]; do
  case $1 in
    --short) seconds=2 ;;
    --results)
      results=(--results "$(realpath -m "$2")")
      shift
      ;;
    *) seconds=$1 ;;
  esac
  shift
done
cd "$(dirname "$0")/.."
root=$(pwd)

cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DMETRICS_BUILD_TESTS=OFF \
  > /dev/null
cmake --build "$root/build-release" -j "$(nproc)" --target metrics_load > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# The plugin's root is the parent of the executable's real directory: copy, don't link.
cp "$root/build-release/stand_in_host/metrics_load" "$work/bin/"
random=$(LC_ALL=C tr -dc 'A-Za-z0-9' < <(head -c 4096 /dev/urandom))
(umask 077 && printf '%s' "${random:0:32}" > "$work/key")

"$work/bin/metrics_load" --key-file "$work/key" --log-dir "$work/var/log" --seconds "$seconds" \
  "${results[@]}"
