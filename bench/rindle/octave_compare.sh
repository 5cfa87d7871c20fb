#!/bin/sh
# Times Rindle's fftfilt (8192 taps over 2^18 samples) and xcorr (two 2^16-sample signals)
# beside the same calls in GNU Octave on the same inputs, and prints the ratios. Both sides run
# their transforms on one thread; timings are the minimum and median of repeated calls, in
# processor time (cputime in Octave, the benchmark's cpu_time): on a shared machine wall-clock
# times measure the other processes as much as these.
#   bench/rindle/octave_compare.sh [build folder, default build-rel]
# Needs a Release build of rindle_filtering_bench and octave-cli with the signal package.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-rel}
bench=$build/bin/rindle_filtering_bench
[ -x "$bench" ] || { echo "no $bench: build the target rindle_filtering_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
cat > compare.m <<'OCTAVE'
pkg load signal
% one FFTW thread, as the run time uses
fftw('threads', 1);
randn('state', 24);
b = randn(8192, 1); x = randn(2^18, 1); u = randn(2^16, 1); v = randn(2^16, 1);
names = {'b', 'x', 'u', 'v'}; values = {b, x, u, v};
for k = 1:4
  fid = fopen([names{k} '.bin'], 'w'); fwrite(fid, values{k}, 'double', 0, 'ieee-le'); fclose(fid);
end
function t = timed(f, runs)
  f();  % plans and caches first
  t = zeros(runs, 1);
  for k = 1:runs
    t0 = cputime(); f(); t(k) = cputime() - t0;
  end
end
tf = timed(@() fftfilt(b, x), 30);
tx = timed(@() xcorr(u, v), 30);
fid = fopen('octave.txt', 'w');
fprintf(fid, 'fftfilt %.6f %.6f\nxcorr %.6f %.6f\n', ...
        1e3 * min(tf), 1e3 * median(tf), 1e3 * min(tx), 1e3 * median(tx));
fclose(fid);
OCTAVE
octave-cli -q compare.m >/dev/null 2>&1 || { octave-cli -q compare.m; exit 1; }

RINDLE_BENCH_INPUTS=$work "$bench" --benchmark_repetitions=5 \
    --benchmark_out=rindle.json --benchmark_out_format=json >/dev/null

python3 - "$work" <<'PYTHON'
import json, statistics, sys
work = sys.argv[1]
runs = {}
for b in json.load(open(f"{work}/rindle.json"))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"].split("/")[0], []).append(b["cpu_time"])
octave = {}
for line in open(f"{work}/octave.txt"):
    name, best, median = line.split()
    octave[name] = (float(best), float(median))
print(f"{'call':<40} {'Rindle ms (min/med)':>20} {'Octave ms (min/med)':>20} {'Octave/Rindle':>14}")
for run, name, call in (("fftfiltLongFilter", "fftfilt", "fftfilt(b8192, x 2^18)"),
                        ("xcorrTwoSignals", "xcorr", "xcorr(u 2^16, v 2^16)")):
    r = runs[run]
    rmin, rmed = min(r), statistics.median(r)
    omin, omed = octave[name]
    print(f"{call:<40} {rmin:9.3f}/{rmed:9.3f}  {omin:9.3f}/{omed:9.3f}  {omed / rmed:13.2f}x")
PYTHON
