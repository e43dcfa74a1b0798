#!/usr/bin/env python3
"""Chain benchmark: Setup.exe against the bare limit and a peer, side by side in one run.

Each figure is the wall time of one whole program under Wine (silent, no display), from its
start to its end, running N packages of the project's test package program that exit at once,
for N = 1, 10 and 30:
  - Setup.exe on a setup folder of N packages;
  - BareChain.exe, the bare limit: the same N command lines, each CreateProcessW and a wait;
  - BareChain.exe /window: the same, after creating and destroying one window, so that Wine's
    cost of a process's first window stands on its side too;
  - an NSIS chainer (makensis) with one ExecWait per package.
The programs run interleaved (A B C D A B C D ...), PAIRS rounds per N; the table gives the
median with the minimum and maximum. Per-package cost is the slope between N = 1 and N = 30;
start-up cost is the time at N = 1. It also reads the peak resident memory (VmHWM) of Setup.exe
and of BareChain /window while a 5 s package runs, and Setup.exe's processor time meanwhile.

usage: tools/bench-chain.py [PAIRS]    (after tools/build.sh; default 7 rounds)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
os.environ.setdefault('SETUP_BUILD_DIR', os.path.join(ROOT, 'build'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
import harness  # noqa: E402

BARE = os.path.join(harness.TESTBIN, 'BareChain.exe')
COUNTS = (1, 10, 30)


def write_setup_folder(root, count, package_args='/exit:0', label=None):
    folder = os.path.join(root, 'setup-%s' % (label or count))
    os.makedirs(folder)
    shutil.copy(harness.SETUP_EXE, os.path.join(folder, 'Setup.exe'))
    shutil.copy(harness.TEST_PACKAGE, os.path.join(folder, 'pkg.exe'))
    names = ['P%d' % i for i in range(count)]
    lines = ['[SETUP]', 'SETUP_PRODUCT_NAME=Chain', 'SETUP_PRODUCT_NAMES=' + ','.join(names),
             'SETUP_UI_MODE=SILENT', 'SETUP_LOG=%s' % harness.win_path(os.path.join(folder, 'setup.log'))]
    for name in names:
        lines += ['[%s]' % name, 'PRODUCT_NAME=%s' % name, 'INSTALL_CMD=pkg.exe',
                  'INSTALL_CMD_ARGS=%s /record:%s' % (package_args, harness.win_path(os.path.join(folder, 'calls.txt')))]
    with open(os.path.join(folder, 'setup.ini'), 'w', newline='\r\n') as f:
        f.write('\n'.join(lines) + '\n')
    return folder


def command_lines(folder, count, package_args='/exit:0'):
    program = harness.win_path(os.path.join(folder, 'pkg.exe'))
    record = harness.win_path(os.path.join(folder, 'calls.txt'))
    return ['%s %s /record:%s' % (program, package_args, record) for _ in range(count)]


def write_bare(folder, count):
    path = os.path.join(folder, 'commands.txt')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(command_lines(folder, count)) + '\n')
    return path


def build_nsis(folder, count):
    script = os.path.join(folder, 'chain.nsi')
    lines = ['Unicode true', 'Name "Chain"', 'OutFile "%s"' % os.path.join(folder, 'chain.exe'),
             'SilentInstall silent', 'RequestExecutionLevel user', 'Section']
    lines += ['  ExecWait \'%s\'' % c for c in command_lines(folder, count)]
    lines += ['SectionEnd']
    with open(script, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    subprocess.run(['makensis', '-V1', script], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, 'chain.exe')


def timed(prefix, args):
    start = time.perf_counter()
    code, out = prefix.wine(args, timeout=600)
    elapsed = time.perf_counter() - start
    if code not in (0,):
        raise SystemExit('%s ended with %d: %s' % (args[0], code, out))
    return elapsed


def status_kb(pid, key):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1])
    return 0


def while_a_package_runs(prefix, root, program, name):
    """Peak resident memory (and processor time over 4 s) of a program whose one package
    sleeps 5 s."""
    folder = write_setup_folder(root, 1, package_args='/delay:5000', label='mem-' + name)
    args = [os.path.join(folder, 'Setup.exe')] if program == 'setup' else \
        [BARE, '/window', harness.win_path(_bare_file(folder))]
    running = prefix.start_wine(args)
    exe = 'Setup.exe' if program == 'setup' else 'BareChain.exe'
    pid = harness.wait_for(lambda: harness.find_process(prefix.path, exe), what=exe)
    harness.wait_for(lambda: os.path.exists(os.path.join(folder, 'calls.txt')), what='the package')
    cpu_start = harness.cpu_seconds(pid)
    time.sleep(4.0)
    cpu = harness.cpu_seconds(pid) - cpu_start
    peak = status_kb(pid, 'VmHWM')
    running.wait(timeout=60)
    return peak / 1024.0, cpu


def _bare_file(folder):
    path = os.path.join(folder, 'commands.txt')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(command_lines(folder, 1, '/delay:5000')) + '\n')
    return path


def summary(values):
    return statistics.median(values), min(values), max(values)


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    prefix = harness.Prefix()
    root = tempfile.mkdtemp(prefix='bench-', dir=prefix.root)
    try:
        programs = {}
        for count in COUNTS:
            folder = write_setup_folder(root, count)
            bare = harness.win_path(write_bare(folder, count))
            programs[count] = [
                ('Setup.exe', [os.path.join(folder, 'Setup.exe')]),
                ('bare', [BARE, bare]),
                ('bare+window', [BARE, '/window', bare]),
                ('NSIS', [build_nsis(folder, count)]),
            ]
        # One warm-up round, not counted: the first start of each program file costs more.
        for count in COUNTS:
            for _, args in programs[count]:
                timed(prefix, args)
        times = {}
        for _ in range(pairs):
            for count in COUNTS:
                for name, args in programs[count]:
                    times.setdefault((name, count), []).append(timed(prefix, args))
        names = [n for n, _ in programs[COUNTS[0]]]
        print('Chain of N packages that exit at once; wall time per run, %d interleaved rounds' % pairs)
        print('%-12s %s' % ('program', ''.join('   N=%-2d median (min-max) ms ' % c for c in COUNTS)))
        for name in names:
            cells = []
            for count in COUNTS:
                med, lo, hi = summary(times[(name, count)])
                cells.append('   %7.0f (%5.0f-%5.0f)         ' % (med * 1000, lo * 1000, hi * 1000))
            print('%-12s %s' % (name, ''.join(cells)))
        slope = {n: (statistics.median(times[(n, 30)]) - statistics.median(times[(n, 1)])) / 29 for n in names}
        start = {n: statistics.median(times[(n, 1)]) for n in names}
        print()
        print('%-12s %18s %16s' % ('program', 'per package ms', 'start-up ms'))
        for name in names:
            print('%-12s %18.1f %16.0f' % (name, slope[name] * 1000, start[name] * 1000))
        print()
        print('Setup/bare per package          %.2fx   (target 1.05x)' % (slope['Setup.exe'] / slope['bare']))
        print('Setup/bare+window per package   %.2fx' % (slope['Setup.exe'] / slope['bare+window']))
        print('Setup/NSIS per package          %.2fx' % (slope['Setup.exe'] / slope['NSIS']))
        print('Setup start-up above bare+window %+.0f ms (target within 10 ms)'
              % ((start['Setup.exe'] - start['bare+window']) * 1000))
        setup_mb, setup_cpu = while_a_package_runs(prefix, root, 'setup', 'setup')
        bare_mb, _ = while_a_package_runs(prefix, root, 'bare', 'bare')
        print('peak resident memory while a package runs: Setup.exe %.1f MB, bare+window %.1f MB '
              '(%+.1f MB; target within 2 MB)' % (setup_mb, bare_mb, setup_mb - bare_mb))
        print('processor time of Setup.exe over 4 s of a 5 s package: %.3f s' % setup_cpu)
    finally:
        prefix.close()


if __name__ == '__main__':
    main()
