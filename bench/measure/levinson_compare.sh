#!/bin/sh
# Times the analysis of one 48 kHz measurement pass and its Levinson solve
# (measure_analysis_bench) beside the Octave transliteration of the solve (levinson.m) on the
# same Toeplitz system, and prints both figures, the ratio, and how far the two solutions lie
# apart. The 96 kHz pass is timed once unless SKIP_96K is set.
#   bench/measure/levinson_compare.sh [build folder, default build-rel] [Octave runs, default 3]
# Needs a Release build of measure_analysis_bench and octave-cli. Both sides run on one thread.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
runs=${2:-3}
bench=$build/bin/measure_analysis_bench
[ -x "$bench" ] || { echo "no $bench: build the target measure_analysis_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 OMP_THREAD_LIMIT=1

filter='BM_Levinson48k|BM_AnalysePass/signal:1897/rate:48000/len:8192/levinson:1'
[ -n "${SKIP_96K:-}" ] || filter="$filter|BM_AnalysePass/signal:1923/rate:96000/len:131072/levinson:0"
MEASURE_BENCH_INPUT=$work taskset -c 0 "$bench" --benchmark_filter="$filter" \
    --benchmark_repetitions=5 --benchmark_out="$work/measure.json" \
    --benchmark_out_format=json >/dev/null

cat > "$work/compare.m" <<OCTAVE
addpath('$here');
fid = fopen('$work/levinson_r.bin'); r = fread(fid, Inf, 'double', 0, 'ieee-le'); fclose(fid);
fid = fopen('$work/levinson_b.bin'); b = fread(fid, Inf, 'double', 0, 'ieee-le'); fclose(fid);
fid = fopen('$work/levinson_x.bin'); ours = fread(fid, Inf, 'double', 0, 'ieee-le'); fclose(fid);
elapsed = zeros($runs, 1);
for run_ = 1:$runs
  tic; x = levinson(r, b); elapsed(run_) = toc;
end
fid = fopen('$work/octave.txt', 'w');
fprintf(fid, '%.3f %.3f %d %.3g\n', 1e3 * min(elapsed), 1e3 * median(elapsed), numel(r), ...
        norm(x - ours) / norm(x));
fclose(fid);
OCTAVE
taskset -c 0 octave-cli -q "$work/compare.m" >/dev/null

python3 - "$work" <<'PYTHON'
import json, statistics, sys
work = sys.argv[1]
runs = [b for b in json.load(open(f"{work}/measure.json"))["benchmarks"]
        if b.get("run_type") == "iteration"]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def ms(name):
    times = [b["real_time"] * scale[b["time_unit"]] for b in runs if b["name"].startswith(name)]
    return (min(times), statistics.median(times)) if times else None
octave_min, octave_median, n, apart = open(f"{work}/octave.txt").read().split()
octave_min, octave_median = float(octave_min), float(octave_median)
pass48 = ms("BM_AnalysePass/signal:1897/rate:48000/len:8192/levinson:1")
solve48 = ms("BM_Levinson48k")
pass96 = ms("BM_AnalysePass/signal:1923/rate:96000/len:131072/levinson:0")
print(f"48 kHz Levinson pass (MeasureLen 8192, N = {n}): min {pass48[0]:.1f} ms, median {pass48[1]:.1f} ms")
print(f"Levinson solve alone:   ours min {solve48[0]:.1f} ms, median {solve48[1]:.1f} ms")
print(f"Octave transliteration: min {octave_min:.1f} ms, median {octave_median:.1f} ms")
print(f"Octave / ours (solve, medians): {octave_median / solve48[1]:.1f}x; "
      f"Octave solve / our whole pass: {octave_median / pass48[1]:.1f}x")
print(f"solutions apart (relative 2-norm): {apart}")
if pass96:
    print(f"96 kHz pass, fast solve (MeasureLen 131072): {pass96[0]:.0f} ms")
PYTHON
