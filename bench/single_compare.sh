#!/usr/bin/env bash
# The single table's figures, each timed side by side with its peer in one
# run of interleaved rounds (bench/interleave.py), on a Release build:
#
#   csv      rankora-cli's whole JSON run against the floor of reading the
#            file (bench/csv_floor.cpp) and against scipy, on each bench table
#   xlsx     rankora-cli's whole JSON run on a 100,000 x 20 book against R's
#            readxl reading it alone, for each book given
#   write    the report of a 200 x 30 table written over C4 of a book's sheet
#            (--overwrite) and on a new sheet, against openpyxl loading and
#            saving the book
#   size     --max-output's estimate against the bytes written, 10,000 groups
#            with --details
#   uno      the libraries a run maps without and with --link calc
#
#   bench/single_compare.sh [csv|xlsx|write|size|uno]...   (default: all)
#
# BUILD (default build-release), TABLES (the bench tables, made with the
# peers' generator), BOOKS (the .xlsx books of xlsx, space-separated), BOOK
# (the book written into by write), ROUNDS. Needs hyperfine's neighbours:
# python3-scipy, python3-openpyxl, r-cran-readxl (Debian packages).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-release}
tables=${TABLES:-$root/bench/tables}
peers=${RANKORA_PEERS_DIR:-$root/../shared/bench}
rounds=${ROUNDS:-10}
cli=$build/src/cli/rankora-cli
floor=$build/bench/csv_floor
work=${WORK:-/tmp/rankora-single-bench}
interleave=$root/bench/interleave.py

[[ -x $cli && -x $floor ]] || {
    echo "single_compare: build rankora-cli and csv_floor in $build first" >&2
    exit 1
}
mkdir -p "$tables" "$work"
sections=("$@")
((${#sections[@]})) || sections=(csv xlsx write size uno)

# A table of k groups and b blocks, values with three decimals.
make_table() {  # OUT K B
    /usr/bin/python3 - "$@" <<'EOF'
import random, sys
out, k, b = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(24)
with open(out, "w") as f:
    f.write("id," + ",".join("b%d" % c for c in range(b)) + "\n")
    for g in range(k):
        shift = g / k
        f.write("g%d," % g + ",".join("%.3f" % (0.5 + shift + rng.random()) for _ in range(b)) + "\n")
EOF
}

echo "# $(date -u '+%F %T') UTC, $(nproc) CPUs, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for section in "${sections[@]}"; do
    case $section in
    csv)
        /usr/bin/python3 "$peers/gen_tables.py" "$tables" >/dev/null
        for name in rows1000_cols702 rows20_cols50000 rows5000_cols100 rows50_cols30; do
            t=$tables/$name.csv
            echo "## csv $name"
            "$interleave" --rounds "$rounds" --ratio-to rankora \
                "floor=$floor $t" \
                "rankora=$cli $t --alpha 0.05 --format json" \
                "scipy=/usr/bin/python3 $peers/peer_scipy.py $t 0.05"
        done
        ;;
    xlsx)
        for book in ${BOOKS:?BOOKS: the 100,000 x 20 books written by openpyxl and by LibreOffice}; do
            echo "## xlsx $book"
            "$interleave" --rounds "$rounds" --ratio-to rankora \
                "rankora=$cli $book --groups columns --alpha 0.05 --format json" \
                "readxl=Rscript $root/bench/readxl_read.R $book"
            /usr/bin/time -f "rankora-cli peak memory: %M KB" \
                "$cli" "$book" --groups columns --alpha 0.05 --format json >/dev/null
        done
        ;;
    write)
        : "${BOOK:?BOOK: the book whose sheet the report is written over}"
        make_table "$work/k200.csv" 200 30
        sheet=$(unzip -p "$BOOK" xl/workbook.xml | grep -o '<sheet name="[^"]*"' | head -1 | cut -d'"' -f2)
        echo "## write into $BOOK (sheet $sheet)"
        "$interleave" --rounds "$rounds" --warmup 1 --ratio-to overwrite \
            --prepare "cp $BOOK $work/out.xlsx" \
            "overwrite=$cli $work/k200.csv --alpha 0.05 --output $work/out.xlsx --target-sheet $sheet --cell C4 --overwrite" \
            "new-sheet=$cli $work/k200.csv --alpha 0.05 --output $work/out.xlsx" \
            "openpyxl=/usr/bin/python3 $root/bench/openpyxl_save.py $work/out.xlsx $work/saved.xlsx"
        ;;
    size)
        make_table "$work/k10000.csv" 10000 6
        echo "## size: 10,000 groups x 6 blocks, --details"
        # The refusal names the estimate to two or three digits (sizeText).
        estimate=$("$cli" "$work/k10000.csv" --alpha 0.05 --details --max-output 1 2>&1 >/dev/null |
            grep -o 'about [0-9.]* [kMGT]B' || true)
        written=$("$cli" "$work/k10000.csv" --alpha 0.05 --details --max-output 1T | wc -c)
        echo "estimate: $estimate; written: $written bytes"
        ;;
    uno)
        echo "## uno: UNO libraries a run maps"
        t=$tables/rows50_cols30.csv
        [[ -f $t ]] || /usr/bin/python3 "$peers/gen_tables.py" "$tables" >/dev/null
        n=$(LD_DEBUG=files "$cli" "$t" --alpha 0.05 2>&1 >/dev/null | grep -c 'file=.*lib\(uno\|cppu\|sal\|reg\|store\)' || true)
        echo "without --link calc: $n UNO libraries loaded"
        n=$(LD_DEBUG=files "$cli" Untitled --link calc --alpha 0.05 2>&1 >/dev/null |
            grep -c 'file=.*lib\(uno\|cppu\|sal\|reg\|store\)' || true)
        echo "with --link calc (no office running): $n UNO libraries loaded"
        "$interleave" --rounds $((rounds * 4)) "version=$cli --version" ${BASE_CLI:+"base=$BASE_CLI --version"}
        ;;
    *)
        echo "single_compare: no section '$section' (csv, xlsx, write, size, uno)" >&2
        exit 2
        ;;
    esac
done
