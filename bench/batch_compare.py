#!/usr/bin/python3
"""Many tables in one run: rankora-cli against R's and scipy's in-process
loops on 20,000 tables of 4 x 6, then rankora-cli streaming 10^4, 10^5 and
10^6 such tables with its peak memory. Rounds are interleaved (each round runs
every command once) because the machine is shared; medians and ranges.

Usage: bench/batch_compare.py [BUILD_DIR] [DATA_DIR] [ROUNDS]
Needs r-base-core and python3-scipy (Debian), and /usr/bin/time (Debian's
time) for the peak memory.
PEERS=none leaves R and scipy out; SIZES=10000,100000 chooses the sizes.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build")
data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "tables")
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
cli = os.path.join(build, "src", "cli", "rankora-cli")
peers = os.environ.get("PEERS", "R scipy")
sizes = [int(s) for s in os.environ.get("SIZES", "10000,100000,1000000").split(",")]
LONG = ["--long", "block,group,value", "--by", "gene"]


def table(n):
    path = os.path.join(data, "long_%d.csv" % n)
    if not os.path.exists(path):
        with open(path + ".part", "w") as f:
            subprocess.run(["/usr/bin/python3", os.path.join(here, "gen_long.py"), str(n)],
                           stdout=f, check=True)
        os.rename(path + ".part", path)
    return path


def timed(cmd):
    """(wall seconds, peak RSS in MB) of one run, its output thrown away: the
    wall time from a monotonic clock around the run, the peak as
    /usr/bin/time reports it (the maximum resident set size of the program;
    a child forked from this script would count the script's own pages)."""
    with tempfile.NamedTemporaryFile(mode="r") as peak, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-o", peak.name, "-f", "%M"] + cmd,
                           stdout=subprocess.DEVNULL, stderr=err)
        wall = time.perf_counter() - start
        if r.returncode != 0:
            err.seek(0)
            raise SystemExit("failed (%d): %s\n%s" % (r.returncode, " ".join(cmd),
                                                        err.read().decode(errors="replace")))
        kb = int(peak.read().split()[-1])
    return wall, kb / 1024.0


def rounds_of(commands):
    """Each command's runs, the rounds interleaved."""
    runs = {name: [] for name, _ in commands}
    for _ in range(rounds):
        for name, cmd in commands:
            runs[name].append(timed(cmd))
    return runs


def show(runs, against=None):
    print("| command | median s | range s | peak RSS MB (median) | x |")
    print("|---|---|---|---|---|")
    base = statistics.median(t for t, _ in runs[against]) if against else None
    for name, rs in runs.items():
        ts = [t for t, _ in rs]
        med = statistics.median(ts)
        ratio = "%.1f" % (base / med) if base else ""
        print("| %s | %.3f | %.3f–%.3f | %.1f | %s |" % (
            name, med, min(ts), max(ts), statistics.median(m for _, m in rs), ratio))


def load():
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def main():
    os.makedirs(data, exist_ok=True)
    print("cores:", os.cpu_count(), "| load before:", load())
    t20k = table(20000)
    commands = [
        ("rankora-cli --format summary", [cli, t20k] + LONG + ["--format", "summary"]),
        ("rankora-cli (JSON Lines)", [cli, t20k] + LONG),
        ("rankora-cli --format summary --jobs 1",
         [cli, t20k] + LONG + ["--format", "summary", "--jobs", "1"]),
        ("rankora-cli --format summary --adjust-tables bh",
         [cli, t20k] + LONG + ["--format", "summary", "--adjust-tables", "bh"]),
    ]
    if "R" in peers:
        commands.append(("R: friedman.test looped",
                         ["Rscript", os.path.join(here, "peer_batch_friedman.R"), t20k]))
    if "scipy" in peers:
        commands.append(("scipy: friedmanchisquare looped",
                         ["/usr/bin/python3", os.path.join(here, "peer_batch_scipy.py"), t20k]))
    print("\n== 20,000 tables of 4 x 6, %d rounds" % rounds)
    runs = rounds_of(commands)
    show(runs, "R: friedman.test looped" if "R" in peers else None)
    print("load after:", load())

    print("\n== streamed: 10^4 to 10^6 tables of 4 x 6, %d rounds" % rounds)
    commands = []
    for n in sizes:
        t = table(n)
        commands.append(("%d tables, summary" % n, [cli, t] + LONG + ["--format", "summary"]))
        commands.append(("%d tables, JSON Lines" % n, [cli, t] + LONG))
        commands.append(("%d tables, summary --adjust-tables bh" % n,
                         [cli, t] + LONG + ["--format", "summary", "--adjust-tables", "bh"]))
    show(rounds_of(commands))
    print("load after:", load())


if __name__ == "__main__":
    main()
