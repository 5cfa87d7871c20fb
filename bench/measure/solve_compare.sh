#!/bin/sh
# Runs measure_analysis_bench once and prints, for each recording, the analysis pass with the
# fast Toeplitz solve beside the same pass with the Levinson recursion (measured in the same
# run), their ratio, how far the responses lie apart and whether SNR, delay and first
# reflection are the same. MEASURE_BENCH_FULL=1 adds the minutes-long 96 kHz Levinson passes.
#   bench/measure/solve_compare.sh [build folder, default build] [repetitions, default 3]
# Needs a Release build of measure_analysis_bench. Runs on one processor.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
repetitions=${2:-3}
bench=$build/bin/measure_analysis_bench
[ -x "$bench" ] || { echo "no $bench: build the target measure_analysis_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 OMP_THREAD_LIMIT=1
taskset -c "${BENCH_CPU:-0}" "$bench" --benchmark_filter='BM_AnalysePass|BM_Solve48k|BM_Levinson48k' \
    --benchmark_repetitions="$repetitions" --benchmark_out="$work/measure.json" \
    --benchmark_out_format=json >/dev/null 2>&1 || true

python3 - "$work/measure.json" <<'PYTHON'
import json, re, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type") == "iteration" and not b.get("error_occurred")]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def base(b):
    return b["run_name"].replace("/real_time", "")
def of(name):
    return [b for b in runs if base(b) == name]
def median_ms(name):
    times = [b["real_time"] * scale[b["time_unit"]] for b in of(name)]
    return statistics.median(times) if times else None
names = sorted({base(b) for b in runs if base(b).startswith("BM_AnalysePass")
                and base(b).endswith("levinson:0")})
print(f"{'signal':>6} {'rate':>6} {'MeasureLen':>10} {'N':>7} {'fast ms':>9} {'Levinson ms':>12}"
      f" {'ratio':>7} {'apart':>9} same")
for name in names:
    m = re.search(r"signal:(\d+)/rate:(\d+)/len:(\d+)", name)
    fast = median_ms(name)
    levinson = median_ms(name[:-1] + "1")
    first = of(name)[0]
    ratio = f"{levinson / fast:7.1f}" if levinson else "      -"
    slow = f"{levinson:12.1f}" if levinson else "           -"
    apart = first.get("apart")
    same = first.get("same")
    print(f"{m[1]:>6} {m[2]:>6} {m[3]:>10} {int(first.get('N', 0)):>7} {fast:9.1f} {slow} {ratio}"
          f" {'-' if apart is None else format(apart, '.2e'):>9}"
          f" {'-' if same is None else ('yes' if same else 'NO')}")
solve, levinson = median_ms("BM_Solve48k"), median_ms("BM_Levinson48k")
if solve and levinson:
    print(f"solve alone (48 kHz noise, N = 10192): fast {solve:.2f} ms, Levinson {levinson:.1f} ms,"
          f" {levinson / solve:.0f}x")
PYTHON
