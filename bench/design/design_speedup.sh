#!/bin/sh
# Times the full speaker design (design_speaker_bench) of this tree beside the same benchmark
# file built in an older tree, alternating the two, on 4 processors and on one, and compares the
# two designs: the accepted delays and errors must be the same and the filters equal within
# 1e-12 of their largest value.
#   bench/design/design_speedup.sh NEW_BUILD OLD_BUILD [rounds, default 3]
# Both builds are Release builds with the target design_speaker_bench; copy this tree's
# bench/design/speaker_design_bench.cpp and app/design/tests/TriAmpStereo.h into the older one
# first, so that both design the same speakers.
set -eu
new=$(cd "$1" && pwd)/bin/design_speaker_bench
old=$(cd "$2" && pwd)/bin/design_speaker_bench
rounds=${3:-3}
for b in "$new" "$old"; do
    [ -x "$b" ] || { echo "no $b: build the target design_speaker_bench" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 QT_QPA_PLATFORM=offscreen

time_of() { # processors, binary, dump file
    DESIGN_DUMP=$3 taskset -c "$1" "$2" --benchmark_format=csv 2>/dev/null |
        awk -F, '/BM_FullSpeakerDesign/ { print $3 }'
}
for cpus in 0-3 0; do
    i=0
    while [ "$i" -lt "$rounds" ]; do
        o=$(time_of "$cpus" "$old" "$work/old.txt")
        n=$(time_of "$cpus" "$new" "$work/new.txt")
        echo "processors $cpus: old $o ms, new $n ms, ratio $(echo "$o $n" | awk '{ printf "%.2f", $1 / $2 }')"
        i=$((i + 1))
    done
done
python3 - "$work/old.txt" "$work/new.txt" <<'PY'
import sys
old = open(sys.argv[1]).read().split('\n')
new = open(sys.argv[2]).read().split('\n')
assert len(old) == len(new), "designs of different sizes"
tags = [(a, b) for a, b in zip(old, new) if a[:1].isalpha() or b[:1].isalpha()]
same = all(a == b for a, b in tags)
values = [(float(a), float(b)) for a, b in zip(old, new) if a and not a[:1].isalpha()]
scale = max(abs(a) for a, _ in values)
diff = max(abs(a - b) for a, b in values) / scale
print("delays and errors identical:", same, "| largest filter difference (relative):", "%.3g" % diff)
sys.exit(0 if same and diff <= 1e-12 else 1)
PY
