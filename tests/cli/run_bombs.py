#!/usr/bin/python3
"""Runs rankora-cli on the hostile files of make_bombs.py and checks that each
run ends with a one-line error (exit status 1 or 2) and a peak memory below
1 GB. An address-space limit of 3 GB guards the machine should a run go wrong.

    run_bombs.py RANKORA_CLI FOLDER    (the files are made in FOLDER when missing)
"""

import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_bombs  # noqa: E402

PEAK_LIMIT_KB = 1 << 20  # 1 GiB
GUARD_BYTES = 3 << 30

SMALL_CSV = "a,b,c\nx,1,2\ny,3,4\nz,5,7\n"

# file, extra arguments, a piece of the error text
CASES = [
    ("far-cell.xlsx", [], "81,920,000 cells"),
    ("far-cell-25000.xlsx", [], "409,600,000 cells"),
    ("far-cell.ods", [], "17,179,869,184 cells"),
    ("small.csv", ["--range", "A1:XFD6000"], "98,304,000 cells"),
    ("shared-string.xlsx", [], "expand to more than 256 MiB"),
    ("blanks.ods", [], "expand to more than 256 MiB"),
    ("many-cells.xlsx", [], "more than 20000000 cells"),
    ("many-groups.ods", [], "--max-output"),
    ("deep.xlsx", [], "nests its elements more than 512 levels deep"),
    ("deep.ods", [], "nests its elements more than 512 levels deep"),
    ("many-sheets.xlsx", [], "lists 1000000 sheets, more than the 10000"),
    ("long.csv", ["--long", "b,g,v", "--missing", "0"], "50,015,001 cells"),
    ("long-diagonal.csv", ["--long", "b,g,v", "--missing", "0"], "160,000,800,001 cells"),
]


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (GUARD_BYTES, GUARD_BYTES))


def main():
    cli, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for name, make in make_bombs.BOMBS.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            make(path)
    with open(os.path.join(folder, "small.csv"), "w") as f:
        f.write(SMALL_CSV)
    failures = []
    for name, args, expected in CASES:
        path = os.path.join(folder, name)
        size = os.path.getsize(path)
        start = time.monotonic()
        pid = os.fork()
        if pid == 0:
            limit_memory()
            out = os.open(os.devnull, os.O_WRONLY)
            err = os.open(os.path.join(folder, name + ".err"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            os.dup2(out, 1)
            os.dup2(err, 2)
            os.execv(cli, [cli, path] + args)
        _, status, usage = os.wait4(pid, 0)
        seconds = time.monotonic() - start
        with open(os.path.join(folder, name + ".err"), errors="replace") as f:
            error = f.read()
        peak = usage.ru_maxrss
        code = os.waitstatus_to_exitcode(status)
        line = f"{name} {' '.join(args)} ({size} bytes): exit {code}, peak {peak // 1024} MB, {seconds:.1f} s: {error.strip()[:200]}"
        print(line)
        problems = []
        if size >= 10 << 20:
            problems.append("the file is not under 10 MB")
        if code not in (1, 2):
            problems.append("the run did not end with an error status")
        if peak >= PEAK_LIMIT_KB:
            problems.append("the peak memory reached 1 GB")
        if expected not in error or error.count("\n") != 1:
            problems.append(f"the error is not one line naming '{expected}'")
        if problems:
            failures.append(f"{name}: " + "; ".join(problems))
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
