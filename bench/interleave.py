#!/usr/bin/python3
"""Times commands side by side in interleaved rounds: each round runs every
command once, in turn, so a busy spell of a shared machine falls on all of
them alike. Prints, for each command, the median wall time with its range,
the median peak memory, and the median over the rounds of its time divided
by the first command's (the ratio within one round, which is what a shared
machine can tell); --ratio-to NAME adds a column of the ratios to that
command's time too.

    bench/interleave.py [--rounds N] [--warmup N] [--prepare COMMAND]
                        [--ratio-to NAME] [NAME=]COMMAND...

A command is one shell-free string, split at blanks (no quoting); its output
goes to /dev/null; NAME= names it in the table. --prepare runs a command
before each timed run, untimed (a fresh copy of the workbook a run writes).
"""
import argparse
import os
import resource
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv, prepare=None):
    if prepare:
        subprocess.run(prepare, check=True)
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    return elapsed, usage.ru_maxrss, code


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--warmup", type=int, default=2)
    ap.add_argument("--prepare", default=None)
    ap.add_argument("--ratio-to", default=None)
    ap.add_argument("commands", nargs="+", help="NAME=COMMAND or COMMAND")
    args = ap.parse_args()
    named = []
    for c in args.commands:
        name, sep, command = c.partition("=")
        if not sep or " " in name:
            name, command = c.split()[0].rsplit("/", 1)[-1], c
        named.append((name, shlex.split(command)))
    prepare = shlex.split(args.prepare) if args.prepare else None
    names = [n for n, _ in named]
    if args.ratio_to is not None and args.ratio_to not in names:
        sys.exit(f"interleave: --ratio-to {args.ratio_to}: no such command ({', '.join(names)})")
    other = names.index(args.ratio_to) if args.ratio_to is not None else None
    if other == 0:
        other = None  # the column there is anyway
    for _ in range(args.warmup):
        for _, argv in named:
            run_once(argv, prepare)
    times = {n: [] for n, _ in named}
    rss = {n: [] for n, _ in named}
    ratios = {n: [] for n, _ in named}
    others = {n: [] for n, _ in named}
    for _ in range(args.rounds):
        round_times = []
        for name, argv in named:
            t, m, code = run_once(argv, prepare)
            if code != 0:
                sys.exit(f"interleave: '{name}' exited with {code}")
            times[name].append(t)
            rss[name].append(m)
            round_times.append(t)
        for (name, _), t in zip(named, round_times):
            ratios[name].append(t / round_times[0])
            if other is not None:
                others[name].append(t / round_times[other])
    load = os.getloadavg()
    print(f"{args.rounds} interleaved rounds; load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
          f"on {os.cpu_count()} CPUs")
    first = named[0][0]
    head = f"| command | median | range | peak memory | ratio to {first} (median of rounds) |"
    rule = "|---|---|---|---|---|"
    if other is not None:
        head += f" ratio to {args.ratio_to} (median of rounds) |"
        rule += "---|"
    print(head)
    print(rule)
    for name, argv in named:
        ts = sorted(times[name])
        line = (f"| {name} | {statistics.median(ts) * 1e3:.1f} ms | {ts[0] * 1e3:.1f}–{ts[-1] * 1e3:.1f} ms"
                f" | {statistics.median(rss[name]) / 1024:.1f} MB | {statistics.median(ratios[name]):.2f} |")
        if other is not None:
            line += f" {statistics.median(others[name]):.2f} |"
        print(line)
    if prepare:
        print(f"    before each run: {' '.join(prepare)}")
    for name, argv in named:
        print(f"    {name}: {' '.join(argv)}")


if __name__ == "__main__":
    main()
