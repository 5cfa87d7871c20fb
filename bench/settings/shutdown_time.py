#!/usr/bin/env python3
"""Times the program's shut-down: from the close of its main window to the process's exit.

  shutdown_time.py SHUTDOWN_TIME_BINARY [runs, default 7]

Every run starts the program (offscreen) in one fresh configuration folder, so that from the
second run on it starts with the settings file its previous run saved, waits until the start-up
is over, closes the main window and waits for the exit. Prints each run's time, the median and
the load average (the machine may be shared). Build the target shutdown_time in Release.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    times = []
    with tempfile.TemporaryDirectory() as config, tempfile.TemporaryDirectory() as runtime:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
                   XDG_RUNTIME_DIR=runtime)
        for run in range(runs + 1):
            child = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, text=True)
            closed = None
            for line in child.stdout:
                if line.startswith("closed "):
                    closed = float(line.split()[1])
                    break
            child.stdout.close()
            code = child.wait()
            ended = time.monotonic()
            if closed is None or code != 0:
                print(f"run {run}: no close seen or exit code {code}", file=sys.stderr)
                return 1
            if run == 0:  # the first run writes the settings file the others start with
                continue
            times.append(ended - closed)
            print(f"run {run}: {1e3 * times[-1]:.1f} ms")
        files = [os.path.join(d, f) for d, _, fs in os.walk(config) for f in fs]
        print("settings files:", ", ".join(os.path.relpath(f, config) for f in files) or "none")
    print(f"median {1e3 * statistics.median(times):.1f} ms, max {1e3 * max(times):.1f} ms;"
          f" load average {os.getloadavg()[0]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
