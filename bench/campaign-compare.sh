#!/usr/bin/env bash
# Campaign sizes and the least loop, for an earlier commit's kestrova-cli and this checkout's, in
# one sitting (the measuring tool is this checkout's bench_campaign; only the tool under it
# changes):
#   bench/campaign-compare.sh BASE_COMMIT [ROUNDS] [SIZES...]
# Builds BASE_COMMIT's kestrova-cli in a worktree under build-compare/, then alternates the two
# ROUNDS times (default 3): `bench_campaign series` over SIZES (default 1000 100000 1000000),
# and `bench_campaign floor`. Everything printed is kept in build-compare/campaign.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:?uso: $0 COMMIT_BASE [RODADAS] [TAMANHOS...]}
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 100000 1000000)
work="$root/build-compare"
tree="$work/tree"

mkdir -p "$work"
if [ ! -d "$tree" ]; then
  git -C "$root" worktree add --detach "$tree" "$base" >/dev/null
else
  git -C "$tree" checkout -q --detach "$base"
fi
cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tree/build" --target kestrova-cli --parallel 6 >/dev/null
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target bench_campaign kestrova-cli --parallel 6 >/dev/null

bench="$root/build/bin/bench_campaign"
for i in $(seq 1 "$rounds"); do
  for which in base this; do
    dir=$([ "$which" = base ] && echo "$tree" || echo "$root")
    echo "== $which ($i): series"
    "$bench" series "${sizes[@]}" --cli "$dir/build/bin/kestrova-cli"
    echo "== $which ($i): floor"
    "$bench" floor 3000 --rounds 3 --cli "$dir/build/bin/kestrova-cli" | tail -5
  done
done | tee "$work/campaign.log"
