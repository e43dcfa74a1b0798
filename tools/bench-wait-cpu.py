#!/usr/bin/env python3
"""Measures the processor time Setup.exe spends while a package runs.

Setup.exe runs under Wine on a setup folder with one package that sleeps for a few seconds.
While the package sleeps, the script reads the processor time (user and system) of the Linux
process that is Setup.exe, at the start and at the end of a window of WINDOW seconds, and
prints the difference. A wait that polls would show here; a blocking wait shows close to 0.

usage: tools/bench-wait-cpu.py [RUNS]    (after tools/build.sh)
"""
import os
import statistics
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
os.environ.setdefault('SETUP_BUILD_DIR', os.path.join(ROOT, 'build'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
import harness  # noqa: E402

SLEEP_MS = 6000
WINDOW = 4.0
TICKS = os.sysconf('SC_CLK_TCK')


def one_run(prefix):
    ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Bench\nSETUP_PRODUCT_NAMES=Sleeper\nSETUP_UI_MODE=SILENT\n'
           'SETUP_LOG={log}\n' +
           harness.package_ini('Sleeper', 'Sleeper', 'sleeper.exe',
                               '/delay:%d /record:{record}' % SLEEP_MS))
    folder = harness.SetupFolder(prefix, ini, {'sleeper.exe': harness.TEST_PACKAGE})
    running = folder.start()
    harness.wait_for(folder.recorded_calls, what='the package to start')
    pid = harness.wait_for(lambda: harness.find_process(prefix.path, "Setup.exe"), what='Setup.exe')
    start = harness.cpu_seconds(pid)
    time.sleep(WINDOW)
    used = harness.cpu_seconds(pid) - start
    result = running.wait()
    if result.code != 0:
        raise SystemExit('the run failed with %d' % result.code)
    return used, start


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    prefix = harness.Prefix()
    try:
        measured = [one_run(prefix) for _ in range(runs)]
    finally:
        prefix.close()
    samples = [used for used, _ in measured]
    # What the process had used before the window shows that the right process was measured.
    print('Setup.exe had used %.2f s of processor time starting up and starting the package'
          % statistics.median(before for _, before in measured))
    print('processor time of Setup.exe over %.0f s of a package sleeping (%d runs): '
          'median %.3f s, max %.3f s (clock tick %.3f s)'
          % (WINDOW, runs, statistics.median(samples), max(samples), 1.0 / TICKS))


if __name__ == '__main__':
    main()
