#!/usr/bin/env bash
# Times whole rankora-cli runs side by side with the peer scripts (numpy/scipy
# and R) on the deterministic benchmark tables, in one hyperfine run per table,
# and reports rankora-cli's peak memory. On the 1,000 x 702 table it times
# --details too (499,500 pairwise p-values, twice, and the letters).
#
#   bench/compare.sh [BUILD_DIR] [TABLE_DIR]
#
# Needs hyperfine, python3-scipy and r-base-core (Debian packages; the peers'
# README in ../shared/bench says how they are run). Set PEERS="scipy" to leave
# R out (it takes half a minute on the wide table).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tables=${2:-$root/bench/tables}
peers_dir=${RANKORA_PEERS_DIR:-$root/../shared/bench}
peers=${PEERS:-scipy R}
cli=$build/src/cli/rankora-cli
runs=${RUNS:-5}

[[ -x $cli ]] || { echo "compare: build rankora-cli first ($cli)" >&2; exit 1; }
mkdir -p "$tables"
/usr/bin/python3 "$peers_dir/gen_tables.py" "$tables" >/dev/null

for name in rows1000_cols702 rows20_cols50000 rows5000_cols100; do
    table=$tables/$name.csv
    commands=("$cli $table --alpha 0.05 --format json")
    [[ $name == rows1000_cols702 ]] && commands+=("$cli $table --alpha 0.05 --format json --details")
    [[ $peers == *scipy* ]] && commands+=("/usr/bin/python3 $peers_dir/peer_scipy.py $table 0.05")
    [[ $peers == *R* ]] && commands+=("Rscript $peers_dir/peer_friedman.R $table 0.05")
    echo "== $name"
    hyperfine -N -w 1 -r "$runs" --export-markdown "$tables/$name.md" "${commands[@]}" | grep -vE '^\s*$'
    /usr/bin/time -f "rankora-cli peak memory: %M KB" "$cli" "$table" --alpha 0.05 --format json >/dev/null
done
