#!/usr/bin/env python3
"""Chain benchmark: Setup.exe against the bare limit and a peer, side by side in one run.

Each figure is the wall time of one whole program under Wine (silent, no display), from its
start to its end, running N packages of the project's test package program that exit at once,
for N = 1, 10 and 30:
  - Setup.exe on a setup folder of N packages;
  - BareChain.exe, the bare limit: the same N command lines, each CreateProcessW and a wait;
  - BareChain.exe /window: the same, after creating and destroying one window, so that Wine's
    cost of a process's first window stands on its side too;
  - BareChain.exe /commoncontrols: the same window after loading the system's comctl32.dll and
    registering its progress bar, as Setup.exe's progress window does: Setup.exe's cost above
    this one is its own;
  - an NSIS chainer (makensis) with one ExecWait per package.
The programs run interleaved (A B C D A B C D ...), PAIRS rounds per N; the table gives the
median with the minimum and maximum. Per-package cost is the slope between N = 1 and N = 30;
start-up cost is the time at N = 1. It also reads the peak resident memory (VmHWM) of Setup.exe,
of BareChain /window and of BareChain /commoncontrols while a 5 s package runs, and Setup.exe's
processor time meanwhile.

Two more rows start no child process at all and so show Setup.exe's own cost per package, run
in the same rounds, for N = 1 and 30:
  - probe-skipped: N packages skipped by their component probe (INSTALL_UPGRADE=MSI,
    INSTALL_MINIMAL_VERSION=1.0: the system's msi.dll is newer);
  - missing: N packages whose program does not exist, with INSTALL_IGNORE_FAILURE=YES.

Wall times of whole Wine processes come in steps of about 50 ms, so a median can jump by a
whole step from one run to the next, and a step spread over 29 packages is still 1.7 ms. Each
round runs every program once, so drift of the machine falls on all of them alike; the summary
takes, beside the median, the interquartile mean (the mean of the middle half of the runs),
which averages over where a run falls between two steps and still drops the host's hiccups.
Start-up differences are taken round by round (Setup.exe against bare + window of the same
round). Processor time (user + system of the Wine process and what it waited for, from the
kernel's accounting) has no steps and is printed for the rows without a child.

usage: tools/bench-chain.py [ROUNDS]    (after tools/build.sh; default 15 rounds)
       BENCH_SETUP_EXE=path/to/Setup.exe tools/bench-chain.py ...   times another build of Setup.exe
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


SETUP_EXE = os.environ.get('BENCH_SETUP_EXE', harness.SETUP_EXE)
# Keys of each package of the rows that start no child process.
PROBE_SKIPPED = ('INSTALL_UPGRADE=MSI', 'INSTALL_MINIMAL_VERSION=1.0')
MISSING = ('INSTALL_IGNORE_FAILURE=YES',)
OWN_COUNTS = (1, 30)
TARGET_OWN_MS = 2.0


def write_setup_folder(root, count, package_args='/exit:0', label=None, extra_keys=(),
                       program='pkg.exe', setup_exe=None):
    folder = os.path.join(root, 'setup-%s' % (label or count))
    os.makedirs(folder)
    shutil.copy(setup_exe or SETUP_EXE, os.path.join(folder, 'Setup.exe'))
    shutil.copy(harness.TEST_PACKAGE, os.path.join(folder, 'pkg.exe'))
    names = ['P%d' % i for i in range(count)]
    lines = ['[SETUP]', 'SETUP_PRODUCT_NAME=Chain', 'SETUP_PRODUCT_NAMES=' + ','.join(names),
             'SETUP_UI_MODE=SILENT', 'SETUP_LOG=%s' % harness.win_path(os.path.join(folder, 'setup.log'))]
    for name in names:
        lines += ['[%s]' % name, 'PRODUCT_NAME=%s' % name, 'INSTALL_CMD=%s' % program,
                  'INSTALL_CMD_ARGS=%s /record:%s' % (package_args, harness.win_path(os.path.join(folder, 'calls.txt')))]
        lines += list(extra_keys)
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
    return timed_with_cpu(prefix, args)[0]


def timed_with_cpu(prefix, args):
    """Wall seconds of one run, and the processor seconds (user + system) of the Wine process
    and of the processes it waited for, as the kernel accounted them."""
    out_path = os.path.join(prefix.root, 'wine-out.txt')
    with open(out_path, 'w') as out:
        start = time.perf_counter()
        process = subprocess.Popen(['wine'] + list(args), env=prefix.env(), stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        with open(out_path, errors='replace') as out:
            raise SystemExit('%s ended with %d: %s' % (args[0], process.returncode, out.read()))
    return elapsed, usage.ru_utime + usage.ru_stime


def status_kb(pid, key):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1])
    return 0


def while_a_package_runs(prefix, root, program, name, setup_exe=None):
    """Peak resident memory (and processor time over 4 s) of a program whose one package
    sleeps 5 s."""
    folder = write_setup_folder(root, 1, package_args='/delay:5000', label='mem-' + name,
                                setup_exe=setup_exe)
    args = [os.path.join(folder, 'Setup.exe')] if program == 'setup' else \
        [BARE, '/' + program, harness.win_path(_bare_file(folder))]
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


def iqm(values):
    """The mean of the middle half: between the median's robustness and the mean's averaging
    over the 50 ms steps."""
    ordered = sorted(values)
    cut = len(ordered) // 4
    middle = ordered[cut:len(ordered) - cut] if len(ordered) > 2 * cut else ordered
    return statistics.fmean(middle)


def verdict(met):
    return 'met' if met else 'NOT met'


def own_cost_programs(root):
    """Setup.exe on N packages that start nothing: skipped by their probe, or missing."""
    rows = {}
    for row, program, keys in (('probe-skipped', 'pkg.exe', PROBE_SKIPPED),
                               ('missing', 'missing.exe', MISSING)):
        for count in OWN_COUNTS:
            folder = write_setup_folder(root, count, label='%s-%d' % (row, count), extra_keys=keys,
                                        program=program)
            rows[(row, count)] = [os.path.join(folder, 'Setup.exe')]
    return rows


def slope(values_by_count, low, high, centre):
    return (centre(values_by_count[high]) - centre(values_by_count[low])) / (high - low)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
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
                ('bare+comctl32', [BARE, '/commoncontrols', bare]),
                ('NSIS', [build_nsis(folder, count)]),
            ]
        own = own_cost_programs(root)
        # One warm-up round, not counted: the first start of each program file costs more.
        for count in COUNTS:
            for _, args in programs[count]:
                timed(prefix, args)
        for args in own.values():
            timed(prefix, args)
        times = {}
        own_times = {}
        own_cpu = {}
        for _ in range(rounds):
            for count in COUNTS:
                for name, args in programs[count]:
                    times.setdefault((name, count), []).append(timed(prefix, args))
            for key, args in own.items():
                wall, cpu = timed_with_cpu(prefix, args)
                own_times.setdefault(key, []).append(wall)
                own_cpu.setdefault(key, []).append(cpu)
        names = [n for n, _ in programs[COUNTS[0]]]
        print('Chain of N packages that exit at once; wall time per run, %d interleaved rounds' % rounds)
        print('%-14s %s' % ('program', ''.join('   N=%-2d median (min-max) ms ' % c for c in COUNTS)))
        for name in names:
            cells = []
            for count in COUNTS:
                med, lo, hi = summary(times[(name, count)])
                cells.append('   %7.0f (%5.0f-%5.0f)         ' % (med * 1000, lo * 1000, hi * 1000))
            print('%-14s %s' % (name, ''.join(cells)))
        by_count = {n: {c: times[(n, c)] for c in COUNTS} for n in names}
        per_package = {n: slope(by_count[n], 1, 30, statistics.median) for n in names}
        start = {n: statistics.median(times[(n, 1)]) for n in names}
        print()
        print('%-14s %18s %16s' % ('program', 'per package ms', 'start-up ms'))
        for name in names:
            print('%-14s %18.1f %16.0f' % (name, per_package[name] * 1000, start[name] * 1000))
        print()
        print('Setup/bare per package          %.2fx   (target 1.05x)' % (per_package['Setup.exe'] / per_package['bare']))
        print('Setup/bare+window per package   %.2fx' % (per_package['Setup.exe'] / per_package['bare+window']))
        print('Setup/NSIS per package          %.2fx' % (per_package['Setup.exe'] / per_package['NSIS']))
        print('Setup start-up above bare+window %+.0f ms (target within 10 ms)'
              % ((start['Setup.exe'] - start['bare+window']) * 1000))
        print('Setup start-up above bare+comctl32 %+.0f ms'
              % ((start['Setup.exe'] - start['bare+comctl32']) * 1000))

        print()
        print("Setup.exe's own cost: packages that start no child, same rounds")
        print('%-14s %s %12s %18s %22s' % ('row', ''.join('  N=%-2d median (min-max) ms  ' % c for c in OWN_COUNTS),
                                          'N=30 cpu ms', 'per package ms', 'per package cpu ms'))
        own_slope = {}
        for row in ('probe-skipped', 'missing'):
            cells = []
            for count in OWN_COUNTS:
                med, lo, hi = summary(own_times[(row, count)])
                cells.append('  %7.0f (%5.0f-%5.0f)      ' % (med * 1000, lo * 1000, hi * 1000))
            values = {c: own_times[(row, c)] for c in OWN_COUNTS}
            cpu = {c: own_cpu[(row, c)] for c in OWN_COUNTS}
            own_slope[row] = slope(values, 1, 30, iqm)
            print('%-14s %s %12.0f %9.2f (med %5.2f) %22.2f   (target <= %.0f ms)' % (
                row, ''.join(cells), statistics.median(cpu[30]) * 1000, own_slope[row] * 1000,
                slope(values, 1, 30, statistics.median) * 1000, slope(cpu, 1, 30, iqm) * 1000,
                TARGET_OWN_MS))
        print('(per package: slope between N = 1 and 30 of the interquartile means; med: of the medians)')

        setup_mb, setup_cpu = while_a_package_runs(prefix, root, 'setup', 'setup')
        bare_mb, _ = while_a_package_runs(prefix, root, 'window', 'window')
        controls_mb, _ = while_a_package_runs(prefix, root, 'commoncontrols', 'commoncontrols')
        print()
        print('peak resident memory while a package runs: Setup.exe %.1f MB, bare+window %.1f MB '
              '(%+.1f MB; target within 2 MB), bare+comctl32 %.1f MB (%+.1f MB)'
              % (setup_mb, bare_mb, setup_mb - bare_mb, controls_mb, setup_mb - controls_mb))
        print('processor time of Setup.exe over 4 s of a 5 s package: %.3f s' % setup_cpu)

        started = {n: slope(by_count[n], 1, 30, iqm) for n in names}
        # Round by round: Setup.exe's N = 1 run against bare + window's of the same round.
        start_excess = [s - b for s, b in zip(times[('Setup.exe', 1)], times[('bare+window', 1)])]
        excess_iqm = iqm(start_excess)
        quartiles = statistics.quantiles(start_excess, n=4) if len(start_excess) > 1 else start_excess * 3
        controls_excess = [s - b for s, b in zip(times[('Setup.exe', 1)], times[('bare+comctl32', 1)])]
        controls_iqm = iqm(controls_excess)
        controls_quartiles = (statistics.quantiles(controls_excess, n=4) if len(controls_excess) > 1
                              else controls_excess * 3)
        rows = [
            ('a package skipped by its component probe', '%.2f ms each' % (own_slope['probe-skipped'] * 1000),
             '<= 2 ms each', own_slope['probe-skipped'] * 1000 <= TARGET_OWN_MS),
            ('a package whose program is missing (failure ignored)', '%.2f ms each' % (own_slope['missing'] * 1000),
             '<= 2 ms each', own_slope['missing'] * 1000 <= TARGET_OWN_MS),
            ('per started package, Setup.exe / bare + window',
             '%.1f / %.1f ms: %.2fx' % (started['Setup.exe'] * 1000, started['bare+window'] * 1000,
                                        started['Setup.exe'] / started['bare+window']),
             '<= 1.05x', started['Setup.exe'] <= 1.05 * started['bare+window']),
            ('per started package, Setup.exe / NSIS',
             '%.1f / %.1f ms: %.2fx' % (started['Setup.exe'] * 1000, started['NSIS'] * 1000,
                                        started['Setup.exe'] / started['NSIS']),
             '<= 1.00x', started['Setup.exe'] <= started['NSIS']),
            ('per started package, Setup.exe / bare',
             '%.1f / %.1f ms: %.2fx' % (started['Setup.exe'] * 1000, started['bare'] * 1000,
                                        started['Setup.exe'] / started['bare']),
             '-', None),
            ('peak resident memory while a package runs, vs bare + window',
             '%.1f vs %.1f MB: %+.1f MB' % (setup_mb, bare_mb, setup_mb - bare_mb),
             '<= +2 MB', setup_mb - bare_mb <= 2.0),
            ('peak resident memory while a package runs, vs bare + comctl32',
             '%.1f vs %.1f MB: %+.1f MB' % (setup_mb, controls_mb, setup_mb - controls_mb), '-', None),
            ('start-up above bare + window (round by round)',
             '%+.0f ms (quartiles %+.0f to %+.0f)' % (excess_iqm * 1000, quartiles[0] * 1000, quartiles[2] * 1000),
             'within 10 ms', excess_iqm <= 0.010),
            ('start-up above bare + comctl32 (round by round)',
             '%+.0f ms (quartiles %+.0f to %+.0f)' % (controls_iqm * 1000, controls_quartiles[0] * 1000,
                                                     controls_quartiles[2] * 1000), '-', None),
        ]
        print()
        print('Summary (%d interleaved rounds; times are interquartile means, per package the slope '
              'between N = 1 and 30)' % rounds)
        print()
        print('| figure | measured | target | met |')
        print('|---|---|---|---|')
        for figure, measured, target, met in rows:
            print('| %s | %s | %s | %s |' % (figure, measured, target, '-' if met is None else verdict(met)))
    finally:
        prefix.close()


if __name__ == '__main__':
    main()
