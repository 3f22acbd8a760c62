#!/usr/bin/env bash
# Compares bench_dispatch of this checkout with that of an earlier commit, in one sitting:
#   bench/compare.sh BASE_COMMIT [RUNS] [COUNT] [--cli]
# Builds BASE_COMMIT's program in a worktree under build-compare/ with this checkout's
# benchmark source (the measuring tool stays the same; the program under it changes), then runs
# the two builds alternately RUNS times (default 5) over COUNT contacts (default 3000) and
# prints each run's first lines and the medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:?uso: $0 COMMIT_BASE [RODADAS] [CONTATOS] [--cli]}
runs=${2:-5}
count=${3:-3000}
cli=${4:-}
work="$root/build-compare"
tree="$work/tree"

mkdir -p "$work"
if [ ! -d "$tree" ]; then
  git -C "$root" worktree add --detach "$tree" "$base" >/dev/null
else
  git -C "$tree" checkout -q --detach "$base"
fi
cp "$root/bench/bench_dispatch.cpp" "$tree/bench/bench_dispatch.cpp"
for dir in "$tree" "$root"; do
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir/build" --target bench_dispatch kestrova-cli --parallel "$(nproc)" >/dev/null
done

for i in $(seq 1 "$runs"); do
  for which in base this; do
    dir=$([ "$which" = base ] && echo "$tree" || echo "$root")
    echo "== $which ($i)"
    "$dir/build/bin/bench_dispatch" $cli "$count" 1 | head -3
  done
done | tee "$work/runs.log"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for which in base this; do
  rate=$(awk -v w="== $which" '$0 ~ w {on=1; next} /^== /{on=0} on && /contacts\/s/ {
    for (i=1;i<=NF;i++) if ($(i+1) ~ /^contacts\/s/) print $i }' "$work/runs.log" | median)
  if [ -z "$cli" ]; then
    cpu=$(awk -v w="== $which" '$0 ~ w {on=1; next} /^== /{on=0} on && /processor time of this/ {
      print $6 }' "$work/runs.log" | median)
    echo "$which: median $rate contacts/s, $cpu ms of processor per contact"
  else
    cpu=$(awk -v w="== $which" '$0 ~ w {on=1; next} /^== /{on=0} on && /peak resident/ {
      print $(NF-1) }' "$work/runs.log" | median)
    echo "$which: median $rate contacts/s, $cpu s of processor for the run"
  fi
done
