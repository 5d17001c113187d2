#!/usr/bin/env bash
# Sums up the comparisons listed in bench/comparisons.txt, one line each, from the results in
# DIR: a NAME.json for each results name, in Google Benchmark's JSON form.
# Usage: bench/summary.sh DIR
set -euo pipefail
dir=$1
list="$(dirname "$0")/comparisons.txt"

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

# ratio FILE FIELD FIRST [SECOND]: FIRST's field, or its ratio to SECOND's; empty when missing.
ratio() {
  jq -r --arg f "$2" --arg a "$3" --arg b "${4:-}" '
    def value(n): [.benchmarks[] | select(.name == n and (.run_type // "iteration") == "iteration")
                   | .[$f] | numbers] | first;
    (if $b == "" then value($a) else try (value($a) / value($b)) catch null end) // empty
  ' "$1"
}

echo "Comparisons:"
while IFS='|' read -r results measure better goal what; do
  results=$(trim "$results")
  [ -z "$results" ] || [ "${results:0:1}" = "#" ] && continue
  measure=$(trim "$measure") better=$(trim "$better") goal=$(trim "$goal") what=$(trim "$what")
  field=${measure##*:}
  names=${measure%:*}
  first=$names second=""
  if [[ $names == *" / "* ]]; then
    first=$(trim "${names%% / *}") second=$(trim "${names#* / }")
  fi
  value=""
  [ -f "$dir/$results.json" ] && value=$(ratio "$dir/$results.json" "$field" "$first" "$second")
  bound=""
  if [ -n "$goal" ]; then
    [ "$better" = lower ] && bound=", goal <= $goal" || bound=", goal >= $goal"
  fi
  if [ -z "$value" ]; then
    echo "$what: not measured ($better is better$bound)"
  else
    printf '%s: %.2fx (%s is better%s)\n' "$what" "$value" "$better" "$bound"
  fi
done < "$list"
