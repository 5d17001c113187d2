#!/usr/bin/env bash
# Set-up, build and test of the metrics plugin. Usage: ./build.sh <command>
#   test    install what is missing, build, run the tests
#   asan    the tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   tsan    the concurrency tests under ThreadSanitizer (build-tsan/)
#   bench   build optimised, run the benchmarks (build-release/) and a short load run, and
#           sum up each comparison in one line (bench/comparisons.txt lists them)
#   fuzz [seconds]  build the libFuzzer targets (build-fuzz/) and run each on a copy of its seed
#           corpus for that many seconds (default 60); fails on any finding
#   format  check the formatting of every source file
#   run     build, then start the stand-in host with the plugin on 127.0.0.1 (port: the first
#           argument, else $METRICS_PORT, else 8480), reading reporting commands from the terminal
#   -h, --help  show this text
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 4)

# build_jobs <MiB per compiler>: one compiler per core, but no more than the memory available now
# holds. The heaviest test file peaks near 1 GiB in a plain build and 1.2 GiB under ASan.
build_jobs() {
  local per_job=$1 available fit
  available=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo 2>/dev/null || true)
  fit=$jobs
  if [ -n "$available" ] && [ $((available / per_job)) -lt "$fit" ]; then
    fit=$((available / per_job))
  fi
  [ "$fit" -ge 1 ] || fit=1
  echo "$fit"
}

packages=(cmake g++ make libspdlog-dev libfmt-dev nlohmann-json3-dev libboost-dev libgtest-dev
  libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev curl jq clang-14 clang-format
  libclang-rt-14-dev valgrind pkg-config)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# configure_and_build <dir> [cmake options...]
configure_and_build() {
  local dir=$1 per_job=1536 build_parallel
  shift
  case " $* " in *METRICS_SANITIZE=* | *METRICS_FUZZ=ON*) per_job=2048 ;; esac
  build_parallel=$(build_jobs "$per_job")
  cmake -S "$root" -B "$root/$dir" "$@"
  echo "building with $build_parallel parallel jobs"
  cmake --build "$root/$dir" -j "$build_parallel"
}

run_tests() {
  local dir=$1
  shift
  ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" -LE bench "$@"
}

sanitizer_env() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
}

# run_fuzzers <seconds>: every target at once within a budget of 8 cores, each run from a copy in
# a temporary root of its own (the plugin's metrics file lands below the executable's parent
# directory) on a copy of its seeds. Logs are kept in build-fuzz/logs/, findings in
# build-fuzz/findings/.
run_fuzzers() {
  local seconds=$1 build="$root/build-fuzz"
  local logs="$build/logs" findings="$build/findings" scratch
  local targets=() t
  for t in "$root"/fuzz/*_fuzzer.cpp; do targets+=("$(basename "$t" _fuzzer.cpp)"); done
  local workers=$((8 / ${#targets[@]}))
  [ "$workers" -ge 1 ] || workers=1
  rm -rf "$logs" "$findings"
  mkdir -p "$logs" "$findings"
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/metrics-fuzz.XXXXXX")
  # shellcheck disable=SC2064 # the path is fixed now
  trap "rm -rf '$scratch'; trap - RETURN" RETURN
  local pids=()
  for t in "${targets[@]}"; do
    mkdir -p "$scratch/$t/bin" "$scratch/$t/corpus"
    cp "$build/fuzz/fuzz_$t" "$scratch/$t/bin/"
    cp "$root/fuzz/corpus/$t/"* "$scratch/$t/corpus/"
    (cd "$scratch/$t" && exec "bin/fuzz_$t" -max_total_time="$seconds" -jobs="$workers" \
      -workers="$workers" -timeout=25 -print_final_stats=1 -artifact_prefix="$findings/$t-" \
      corpus >driver.log 2>&1) &
    pids+=($!)
  done
  local failed=0 total=0 i runs status
  printf '%-16s %14s  %s\n' target executions result
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    status=ok
    wait "${pids[$i]}" || status=FAILED
    mkdir -p "$logs/$t"
    cp "$scratch/$t"/*.log "$logs/$t/" 2>/dev/null || true
    runs=$(cat "$logs/$t"/fuzz-*.log 2>/dev/null |
      awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
    [ "$runs" -gt 0 ] || status=FAILED
    [ "$status" = ok ] || failed=1
    total=$((total + runs))
    printf '%-16s %14s  %s\n' "$t" "$runs" "$status"
  done
  printf '%-16s %14s\n' total "$total"
  if [ -n "$(ls -A "$findings")" ] || [ "$failed" -ne 0 ]; then
    echo "fuzzing found a problem: inputs in $findings, logs in $logs" >&2
    ls -l "$findings" >&2
    return 1
  fi
}

# The comment at the top of this file.
usage() {
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$root/build.sh"
}

# run_benchmarks <results dir> [benchmark options...]: each program with its results kept as
# JSON for the summary.
run_benchmarks() {
  local results=$1 b name
  shift
  rm -rf "$results"
  mkdir -p "$results"
  # Debian builds its benchmark library without NDEBUG, and the library says so on every run;
  # the code measured here is built as Release all the same.
  echo "(Debian's benchmark library warns \"Library was built as DEBUG\": that is the library's" \
    "own build, not this one, which is Release; the warning is left out below.)"
  for b in "$root"/build-release/bench/*_bench; do
    name=$(basename "$b")
    echo "== $name"
    "$b" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" 2>&1 |
      { grep -v 'Library was built as DEBUG' || true; }
  done
  echo "== bench/load.sh --short"
  local load_status=0
  "$root/bench/load.sh" --short --results "$results/metrics_load.json" || load_status=$?
  echo
  "$root/bench/summary.sh" "$results"
  # A load run that failed its checks fails the command, after the summary.
  return "$load_status"
}

command=${1:-test}
shift || true
case "$command" in
  test)
    install_packages
    configure_and_build build
    run_tests build
    ;;
  asan)
    install_packages
    sanitizer_env
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DMETRICS_SANITIZE=address,undefined \
      -DMETRICS_BUILD_BENCH=OFF
    run_tests build-asan
    ;;
  tsan)
    install_packages
    sanitizer_env
    configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMETRICS_SANITIZE=thread \
      -DMETRICS_BUILD_BENCH=OFF
    # Newer kernels randomise mappings beyond what this TSan runtime expects. The tests whose threads
    # meet in the plugin: the concurrency suites and the saves of two stores at once.
    setarch "$(uname -m)" -R ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" \
      -R 'Concurrency|SavesOfTwoStoresAtOnce'
    ;;
  bench)
    install_packages
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release -DMETRICS_BUILD_TESTS=OFF
    run_benchmarks "$root/build-release/bench-results" "$@"
    ;;
  fuzz)
    install_packages
    sanitizer_env
    CC=clang-14 CXX=clang++-14 configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMETRICS_FUZZ=ON
    run_fuzzers "${1:-60}"
    ;;
  run)
    install_packages
    configure_and_build build
    port=${1:-${METRICS_PORT:-8480}}
    run_dir=$root/build/run
    key=$run_dir/key
    mkdir -p "$run_dir/root/bin"
    if [ ! -s "$key" ]; then
      random=$(LC_ALL=C tr -dc 'A-Za-z0-9' < <(head -c 4096 /dev/urandom))
      (umask 077 && printf '%s' "${random:0:32}" > "$key")
    fi
    chmod 600 "$key"
    # The plugin takes the parent of the executable's real directory as its installation root:
    # a symbolic link would lead it back into build/stand_in_host, so the host is copied.
    cp --remove-destination "$root/build/stand_in_host/metrics-host" "$run_dir/root/bin/metrics-host"
    cat <<EOF
Installation root $run_dir/root: figures in var/metrics/metrics.json, log in
var/log/tolvane/metrics.log.
Ask for the figures from another terminal (every read, curl's too, closes the counting period):
  $root/build/stand_in_host/metrics-query --port $port --key-file $key
  curl -s --data-binary "\$($root/build/stand_in_host/metrics-query --key-file $key --print-body)" \\
    http://127.0.0.1:$port/metrics
Type reporting commands here, one per line: add ID DELTA, set ID VALUE, setstr ID TEXT,
addstr ID TEXT, rmstr ID TEXT, staging on|off, reset, level N. Ctrl-D or Ctrl-C stops the host.
EOF
    exec "$run_dir/root/bin/metrics-host" --port "$port" --key-file "$key" --allow-access \
      --exit-on-eof
    ;;
  format)
    git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run -Werror
    ;;
  -h | --help)
    usage
    ;;
  *)
    echo "unknown command: $command (test, asan, tsan, bench, fuzz, format, run); try --help" >&2
    exit 2
    ;;
esac
