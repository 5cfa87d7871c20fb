#!/usr/bin/env python3
"""Runs numeric_floor_bench and the same operations in GNU Octave on the same inputs, and
prints each operation's min/median next to its floor and to Octave, with the ratios.

  compare.py BENCH_BINARY [--repetitions N] [--own-process] [--no-octave]

BENCH_BINARY is numeric_floor_bench, e.g. build-rel/bin/numeric_floor_bench.

--own-process runs every benchmark in a process of its own (no allocator history from the
others). Single-threaded: OPENBLAS_NUM_THREADS=1 and OMP_NUM_THREADS=1 are set for both sides.
Times are processor times (the machine may be shared): min and median over the interleaved
repetitions.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

# (label, size, ours, floor, octave)
PAIRS = [
    ("Arbix fft, complex", n, f"ArbixFftComplex/{n}", f"BareFftwC2c/{n}", f"fft_complex/{n}")
    for n in (4096, 65536, 262144)
] + [
    ("Arbix fft, real", n, f"ArbixFftReal/{n}", f"BareFftwR2c/{n}", f"fft_real/{n}")
    for n in (4096, 65536, 262144)
] + [
    ("numrt fft, complex", n, f"NumrtFftComplex/{n}", f"BareFftwC2c/{n}", f"fft_complex/{n}")
    for n in (4096, 65536, 262144)
] + [
    ("numrt fft, real", n, f"NumrtFftReal/{n}", f"BareFftwR2c/{n}", f"fft_real/{n}")
    for n in (4096, 65536, 262144)
] + [
    ("Arbix freqz, 4096 taps", 8192, "ArbixFreqz", None, "freqz"),
    ("numrt conv", "10^5 x 4096", "NumrtConv", None, "conv"),
    ("numrt a .* b + c", "10^6", "NumrtTimesPlus", "PlainLoopTimesPlus", "times_plus"),
    ("numrt a .* b + c", "10^6", "NumrtTimesPlus", "PreallocatedLoopTimesPlus", "times_plus"),
    ("numrt x(:)", "1000 x 1000", "NumrtColonAll", "PlainCopy", "colon"),
    ("numrt reshape", "1000 x 1000", "NumrtReshape", "PlainCopy", "reshape"),
]


def run_bench(binary, filter_, reps, env):
    out = subprocess.run(
        [binary, f"--benchmark_filter={filter_}", f"--benchmark_repetitions={reps}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_format=json",
         "--benchmark_min_time=0.05"],
        check=True, capture_output=True, text=True, env=env).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        name, stat = b["run_name"], b["aggregate_name"]
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        results.setdefault(name, {})[stat] = b["cpu_time"] * scale
        if "faults" in b:
            results[name]["faults_" + stat] = b["faults"]
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--own-process", action="store_true")
    parser.add_argument("--no-octave", action="store_true")
    args = parser.parse_args()
    binary = args.binary
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    with tempfile.TemporaryDirectory() as inputs:
        env["SORVAN_BENCH_INPUTS"] = inputs
        names = sorted({p[2] for p in PAIRS} | {p[3] for p in PAIRS if p[3]})
        ours = {}
        if args.own_process:
            for name in names:
                ours.update(run_bench(binary, "^" + name + "$", args.repetitions, env))
        else:
            ours = run_bench(binary, ".", args.repetitions, env)
        octave = {}
        if not args.no_octave:
            here = os.path.dirname(os.path.abspath(__file__))
            lines = subprocess.run(
                ["octave-cli", "-q", os.path.join(here, "octave_side.m"), inputs,
                 str(args.repetitions)],
                check=True, capture_output=True, text=True, env=env).stdout.splitlines()
            for line in lines:
                fields = line.split()
                if len(fields) == 3:
                    octave[fields[0]] = {"min": float(fields[1]), "median": float(fields[2])}

    def fmt(v):
        return f"{v['min']:.4g} / {v['median']:.4g}" if v else "-"

    print("| operation | size | ours min / median (us) | faults/call | floor | floor min / median"
          " (us) | ratio (min) | Octave min / median (us) | vs Octave (min) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for label, size, mine, floor, oct_name in PAIRS:
        m = ours.get(mine)
        f = ours.get(floor) if floor else None
        o = octave.get(oct_name)
        ratio = f"{m['min'] / f['min']:.2f}" if m and f else "-"
        vs = f"{m['min'] / o['min']:.2f}" if m and o else "-"
        faults = f"{m.get('faults_min', 0):.0f}" if m else "-"
        print(f"| {label} | {size} | {fmt(m)} | {faults} | {floor or '-'} | {fmt(f)} | {ratio}"
              f" | {fmt(o)} | {vs} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
