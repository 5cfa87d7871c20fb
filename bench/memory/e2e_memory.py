#!/usr/bin/env python3
"""Runs the end-to-end job (EndToEnd.MeasuresDesignsWritesExportsReadsBackAndReopens) several
times and prints, for each step, the median of the memory the process held at the step's end:
resident size, anonymous resident memory, the heap in use and the heap's free bytes.

  e2e_memory.py BUILD_DIR [--runs N] [--heaptrack STEP] [--top N] [--program]

BUILD_DIR is a build without sanitizers (scripts/build), e.g. build/. The figures that answer
"how much does the program hold" are those after "start" (idle, no project), after
"8 verification" (the whole job done, its windows open) and after "9 close and reopen" (the
program started again on the project the job saved).

--heaptrack STEP runs the job once under heaptrack and ends the process right after STEP
(SORVAN_E2E_STOP_AFTER), so that heaptrack's "leaked" figures are what was held there; the
script then prints the allocation sites holding the most, by the first frame of ours.

--program measures the program itself (bin/halvane) in a process of its own: idle, without a
project, and with the project the job saved (the job is run once to make it), each N times;
the figures are taken once the program has settled (SETTLE seconds after it started).

Runs as ctest runs the test: offscreen, OPENBLAS_NUM_THREADS=1, settings in a folder of the
run's own.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TEST = "EndToEnd.MeasuresDesignsWritesExportsReadsBackAndReopens"
LINE = re.compile(
    r"\[step memory\] (.*?): rss ([\d.-]+) MiB, anonymous ([\d.-]+) MiB, "
    r"heap in use ([\d.-]+) MiB, heap free ([\d.-]+) MiB"
)
# Who holds an allocation: the innermost frame naming one of these holders, in this order of
# preference (a chart cube's numeric arrays are the cube's), else the innermost frame naming a
# provider (a library or the numeric run time serving the program's own code).
HOLDERS = [
    ("the test's own", ("EndToEnd",)),
    ("FFTW plan cache", ("fftw_", "mathkernel::detail::")),
    ("chart data cubes", ("CPelmCube", "CTavoChart", "CChart", "ChartData")),
    ("configuration window", ("CBoxCfg",)),
    ("design", ("CDesign", "Design")),
    ("measurement", ("CSpkrMeasure", "CVerifyMeas", "Measure", "CImportWiz")),
    ("control panel and device", ("CControlPanel", "CIOManager", "CKwt", "ControlPanel")),
    ("link", ("CLink", "Serial")),
    ("data model", ("Pelm", "CObjectStore", "CObjectNode", "CRoot", "Storage", "CProject",
                    "CWorkspace")),
]
PROVIDERS = [
    ("numeric run time", ("numrt::",)),
    ("numeric modules", ("Arbix", "CMkl", "rindle", "Rindle")),
    ("OpenBLAS", ("openblas", "blas_", "gotoblas")),
    ("Qt pixmaps and images", ("QPixmap", "QImage", "QRasterPlatformPixmap")),
    ("Qt fonts", ("QFont", "Fontconfig", "FcConfig", "Fc", "FT_", "QFreetype")),
    ("Qt widgets", ("QWidget", "QMdi", "QLayout", "QStyle")),
    ("Qt other", ("Q",)),
    ("C run time and loader", ("_dl_", "call_init", "pthread", "__newlocale")),
]
LIBRARY = re.compile(r"^(malloc|calloc|realloc|operator new|posix_memalign|aligned_alloc|"
                     r"std::|__gnu_cxx::|_M_|void std::|\?\?)")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run_once(build, extra_env=None, wrapper=()):
    with tempfile.TemporaryDirectory() as own:
        config = os.path.join(own, "config")
        runtime = os.path.join(own, "runtime")
        os.makedirs(config)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ)
        env.update(
            QT_QPA_PLATFORM="offscreen",
            OPENBLAS_NUM_THREADS="1",
            XDG_CONFIG_HOME=config,
            XDG_RUNTIME_DIR=runtime,
        )
        env.update(extra_env or {})
        command = list(wrapper) + [
            os.path.join(build, "bin", "halvane_halvane_ui_tests"),
            f"--gtest_filter={TEST}",
        ]
        done = subprocess.run(
            command,
            cwd=os.path.join(ROOT, "app", "halvane", "ui", "tests"),
            env=env,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
    steps = {}
    for match in LINE.finditer(done.stdout):
        steps[match.group(1)] = tuple(float(match.group(i)) for i in range(2, 6))
    if not steps:
        sys.stderr.write(done.stdout[-4000:])
        raise SystemExit(f"e2e_memory: no memory lines (exit {done.returncode})")
    return steps, done.stdout


def figures(build, runs):
    order, samples = [], {}
    for i in range(runs):
        steps, _ = run_once(build)
        for step, values in steps.items():
            if step not in samples:
                order.append(step)
                samples[step] = []
            samples[step].append(values)
        print(f"run {i + 1}: " + ", ".join(f"{s} {v[0]:.1f}" for s, v in steps.items()),
              flush=True)
    print(f"\nmedian of {runs} runs, MiB: rss / anonymous / heap in use / heap free")
    for step in order:
        columns = list(zip(*samples[step]))
        medians = [statistics.median(c) for c in columns]
        print(f"  {step:22s} " + " / ".join(f"{m:7.1f}" for m in medians)
              + f"   (rss {min(columns[0]):.1f}..{max(columns[0]):.1f})")


SETTLE = 15


def status_mib(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                values[key] = int(value.split()[0]) / 1024
    return values["VmRSS"], values["RssAnon"]


def program(build, runs):
    with tempfile.TemporaryDirectory() as own:
        # The job ended right after its last step leaves its folder, project and settings.
        kept = os.path.join(own, "job")
        os.makedirs(kept)
        run_once(build, {"SORVAN_E2E_STOP_AFTER": "9", "TMPDIR": kept})
        found = [os.path.join(d, f) for d, _, fs in os.walk(kept) for f in fs if f == "E2E.pqd"]
        configs = [os.path.join(d, "config") for d, subs, _ in os.walk(kept) if "config" in subs]
        if not found or not configs:
            raise SystemExit("e2e_memory: the job left no project")
        samples = {"idle": [], "project open": []}
        for i in range(runs):
            for state, args in (("idle", []), ("project open", [found[0]])):
                home = os.path.join(own, f"home-{i}-{len(args)}")
                runtime = os.path.join(home, "runtime")
                os.makedirs(runtime, mode=0o700)
                config = os.path.join(home, "config")
                shutil.copytree(configs[0], config)
                env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config,
                           XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=runtime,
                           QT_QPA_PLATFORM="offscreen", OPENBLAS_NUM_THREADS="1")
                child = subprocess.Popen([os.path.join(build, "bin", "halvane")] + args,
                                         env=env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                try:
                    time.sleep(SETTLE)
                    samples[state].append(status_mib(child.pid))
                finally:
                    child.kill()
                    child.wait()
            print(f"run {i + 1}: " + ", ".join(
                f"{k} {v[-1][0]:.1f}" for k, v in samples.items()), flush=True)
    print(f"\nthe program alone, median of {runs} runs, MiB: rss / anonymous")
    for state, values in samples.items():
        rss, anon = zip(*values)
        print(f"  {state:22s} {statistics.median(rss):7.1f} / {statistics.median(anon):7.1f}"
              f"   (rss {min(rss):.1f}..{max(rss):.1f})")


def owner(stack):
    """The subsystem an allocation's stack (outermost frame first) is charged to: the
    innermost frame of ours that names one, else the library the allocation came from."""
    for table in (HOLDERS, PROVIDERS):
        for frame in reversed(stack):
            for name, words in table:
                if any(w in frame for w in words):
                    return name, frame
    return "other", next((fr for fr in reversed(stack) if not LIBRARY.search(fr)), "?")


def heaptrack(build, step, top):
    tag = step.split()[0]
    out = os.path.join(build, f"heaptrack-{tag}")
    for f in os.listdir(build):
        if f.startswith(f"heaptrack-{tag}.") and not f.endswith(".txt"):
            os.remove(os.path.join(build, f))
    _, text = run_once(build, {"SORVAN_E2E_STOP_AFTER": step}, ("heaptrack", "-o", out))
    print("\n".join(l for l in text.splitlines() if l.startswith("[step memory]")))
    data = [os.path.join(build, f) for f in os.listdir(build)
            if f.startswith(f"heaptrack-{tag}.") and not f.endswith(".txt")]
    if not data:
        raise SystemExit("e2e_memory: heaptrack wrote nothing")
    stacks = out + "-stacks.txt"
    report = subprocess.run(
        ["heaptrack_print", "-f", data[0], "--print-leaks", "1", "--print-peaks", "0",
         "--print-allocators", "0", "--print-temporary", "0", "--peak-limit", str(top),
         "--flamegraph-cost-type", "leaked", "-F", stacks],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
    ).stdout
    with open(out + ".txt", "w") as f:
        f.write(report)
    held = {}
    sites = {}
    with open(stacks) as f:
        for line in f:
            frames, _, cost = line.rstrip("\n").rpartition(" ")
            if not cost.isdigit():
                continue
            stack = [fr for fr in frames.split(";") if fr]
            name, site = owner(stack)
            held[name] = held.get(name, 0) + int(cost)
            key = (name, site[:100])
            sites[key] = sites.get(key, 0) + int(cost)
    total = sum(held.values())
    print(f"\nheld after step {step}: {total / 2**20:.1f} MiB of heap, by owner")
    for name, size in sorted(held.items(), key=lambda kv: -kv[1])[:top]:
        print(f"  {size / 2**20:8.2f} MiB  {name}")
    print("\nby allocation site (the frame that names the owner)")
    for (name, site), size in sorted(sites.items(), key=lambda kv: -kv[1])[:top]:
        print(f"  {size / 2**20:8.2f} MiB  {name:28s} {site}")
    print(f"\nreport: {out}.txt, stacks: {stacks}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--heaptrack", metavar="STEP")
    parser.add_argument("--top", type=int, default=30)
    parser.add_argument("--program", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if args.heaptrack:
        heaptrack(build, args.heaptrack, args.top)
    elif args.program:
        program(build, args.runs)
    else:
        figures(build, args.runs)


if __name__ == "__main__":
    main()
