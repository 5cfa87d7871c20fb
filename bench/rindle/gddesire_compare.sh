#!/bin/sh
# Times Rindle's gddesire at the speaker design's default lengths and limits (rindle_gddesire_bench,
# its form with the assembly stand-ins) beside the Octave transliteration of the same design
# (matlib/gdesign/tests/oracle/gddesire.m, with the same stand-ins) on the same synthetic set,
# and prints both figures, the ratio and the accepted design of each side.
#   bench/rindle/gddesire_compare.sh [build folder, default build-rel] [Octave runs, default 1]
# Needs a Release build of rindle_gddesire_bench and octave-cli with the signal package. Both
# sides run on one thread. The transliteration solves its normal equations densely and finds
# all-pass stability from the roots of 4096-term polynomials, as written: one Octave run
# takes tens of minutes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
runs=${2:-1}
bench=$build/bin/rindle_gddesire_bench
oracle=$root/matlib/gdesign/tests/oracle/gddesire.m
[ -x "$bench" ] || { echo "no $bench: build the target rindle_gddesire_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

cd "$work"
# The transliteration's functions, then this set (the one of gddesire_bench.cpp), then its
# design steps as a script of their own, timed as a whole.
sed -n '1,/^% The synthetic set/p' "$oracle" | sed '$d' > compare.m
sed -n '/^S = 2; W = 2;/,/^out = fopen/p' "$oracle" | sed '$d' |
    sed -e 's/n = 512;/n = rows(XFBdesired);/' \
        -e 's/\[0, MaxDelay + 1\]/[useError * (MaxDelay - 2), MaxDelay + 1]/' > gdstep.m
grep -q 'useError' gdstep.m || { echo "the transliteration changed: update this script" >&2; exit 1; }
cat >> compare.m <<OCTAVE
rows_ = 1024; SR = 48000; taps = 255;
x = [drv(rows_, 2, 0.97, 0.08, 1.0), drv(rows_, 1, 0.6, 1.2, 0.8), ...
     drv(rows_, 3, 0.96, 0.1, 0.9), drv(rows_, 1, 0.5, 1.3, 0.7)];
xfb = [drv(rows_, 0, 0.9, 0.3, 1.0), drv(rows_, 0, 0.88, 0.35, 1.0)];
fc = 2 * 2000 / SR; nn = (0:taps-1)'; t = nn - floor(taps / 2);
sincv = sin(pi * fc * t) ./ (pi * t); sincv(t == 0) = fc;
hw = 0.5 - 0.5 * cos(2 * pi * (nn + 1) / (taps + 1));
Xov = [sincv .* hw, (t == 0) - sincv .* hw];
XFBdesired = ones(8192, 1); MaxDelayMs = 3; MaxMagError = 0.2; MaxGDErrorMs = 0.5;
GDRange = [0.002, 0.1]; XFREQ = 2000; FLength0 = [4096, 4096]; useError = 1;
elapsed = zeros($runs, 1);
for run_ = 1:$runs
  tic; gdstep; elapsed(run_) = toc;
end
fid = fopen('octave.txt', 'w');
fprintf(fid, '%.3f %.3f %g %g %.9g %.9g\n', 1e3 * min(elapsed), 1e3 * median(elapsed), AddDelayOK, ...
        APDelayOK, MErrOK, GDErrOK);
fclose(fid);
OCTAVE
octave-cli -q compare.m >/dev/null 2>&1 || { octave-cli -q compare.m; exit 1; }

"$bench" --benchmark_filter=StandIns --benchmark_repetitions=5 \
    --benchmark_out=rindle.json --benchmark_out_format=json >/dev/null

python3 - "$work" <<'PYTHON'
import json, statistics, sys
work = sys.argv[1]
runs = [b for b in json.load(open(f"{work}/rindle.json"))["benchmarks"]
        if b.get("run_type") == "iteration"]
r = [b["real_time"] for b in runs]
omin, omed, oadd, oap, omerr, ogderr = open(f"{work}/octave.txt").read().split()
omin, omed = float(omin), float(omed)
rmin, rmed = min(r), statistics.median(r)
print(f"{'gddesire, 2 speakers x 2 ways, 4096 taps':<42} {'min ms':>10} {'median ms':>10}")
print(f"{'Rindle':<42} {rmin:10.1f} {rmed:10.1f}")
print(f"{'Octave transliteration':<42} {omin:10.1f} {omed:10.1f}")
print(f"{'Octave/Rindle (median)':<42} {omed / rmed:10.1f}x")
c = runs[0]
print(f"accepted all-pass delay  Rindle {c['APFiltDelay']:g}  Octave {float(oap):g}")
print(f"magnitude error (dB)     Rindle {c['MErrOK']:.6g}  Octave {float(omerr):.6g}")
print(f"group-delay error        Rindle {c['GDErrOK']:.6g}  Octave {float(ogderr):.6g}")
PYTHON
