#!/usr/bin/env python3
"""Pin benchmark: what checking a package's SHA-256 costs Setup.exe, against openssl on the host.

A setup folder holds one package: the project's test package program with SIZE_MB of random
bytes behind it (a program runs whatever follows its image). Interleaved, ROUNDS times each:
  - Setup.exe (silent) with the package pinned by INSTALL_SHA256;
  - Setup.exe with the same package unpinned;
  - the host's `openssl dgst -sha256` and `sha256sum` of the same file (not under Wine);
  - each variant program named in SETUP_BENCH_VARIANTS (LABEL=PATH,LABEL=PATH: builds of
    Setup.exe made to compare, e.g. with the portable compression only or another read block),
    pinned, in a setup folder of its own with a link to the same file.
Whole Wine processes take time in steps of about 50 ms, so the file is large enough that the
hash stands far above a step, and the figures are medians and interquartile means. The cost
per MB is (pinned - unpinned) / SIZE_MB, round by round against the same round's unpinned run;
the host's is the tool's time / SIZE_MB. The Wine runs of a round come in an order shuffled
round by round (a fixed seed), since the first Wine process after the host's tools is often
slower. The file is read from the page cache in every row (it is read once before the rounds).

usage: tools/bench-pin.py [ROUNDS] [SIZE_MB]    (after tools/build.sh; defaults 11 and 256)
"""
import hashlib
import os
import random
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
os.environ.setdefault('SETUP_BUILD_DIR', os.path.join(ROOT, 'build'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))
import harness  # noqa: E402


def interquartile_mean(values):
    ordered = sorted(values)
    quarter = len(ordered) // 4
    middle = ordered[quarter:len(ordered) - quarter] or ordered
    return statistics.mean(middle)


def settings(pin):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Pin Bench\nSETUP_PRODUCT_NAMES=P\nSETUP_UI_MODE=SILENT\n'
            'SETUP_LOG={log}\n[P]\nPRODUCT_NAME=P\nINSTALL_CMD=big.exe\nINSTALL_CMD_ARGS=/exit:0\n'
            + ('INSTALL_SHA256=%s\n' % pin if pin else ''))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 11
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    prefix = harness.Prefix()
    try:
        pinned = harness.SetupFolder(prefix, None)
        big = os.path.join(pinned.path, 'big.exe')
        with open(harness.TEST_PACKAGE, 'rb') as f:
            program = f.read()
        with open(big, 'wb') as f:
            f.write(program)
            for _ in range(size_mb):
                f.write(os.urandom(1 << 20))
        with open(big, 'rb') as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        pinned.write_ini(settings(digest))
        plain = harness.SetupFolder(prefix, None)
        os.link(big, os.path.join(plain.path, 'big.exe'))
        plain.write_ini(settings(None))
        runs = [('pinned', pinned), ('unpinned', plain)]
        for variant in filter(None, os.environ.get('SETUP_BENCH_VARIANTS', '').split(',')):
            label, program = variant.split('=', 1)
            folder = harness.SetupFolder(prefix, None, program=program)
            os.link(big, os.path.join(folder.path, 'big.exe'))
            folder.write_ini(settings(digest))
            runs.append((label, folder))
        tools = [('openssl', ['openssl', 'dgst', '-sha256', '-r', big]),
                 ('sha256sum', ['sha256sum', big])]

        times = {name: [] for name, _ in runs + tools}
        for _, folder in runs:  # warm-up: the prefix, the page cache
            folder.run()
        order = random.Random(2812)
        for _ in range(rounds):
            for name, folder in order.sample(runs, len(runs)):
                start = time.monotonic()
                result = folder.run()
                times[name].append(time.monotonic() - start)
                if result.code != 0:
                    raise SystemExit('%s ended with %d: %s' % (name, result.code, result.log_text()))
            for name, command in tools:
                start = time.monotonic()
                out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
                times[name].append(time.monotonic() - start)
                if not out.startswith(digest):
                    raise SystemExit('%s disagrees' % name)
        for name, folder in runs:
            if name != 'unpinned' and 'The pinned file matches' not in folder.log_text():
                raise SystemExit('%s did not check its pin' % name)

        print('file: %d MB behind the test package, %d rounds' % (size_mb, rounds))
        print('| row | median | interquartile mean | min-max |')
        print('|---|---|---|---|')
        for name, values in times.items():
            print('| %s | %.0f ms | %.0f ms | %.0f-%.0f ms |' % (
                name, 1000 * statistics.median(values), 1000 * interquartile_mean(values),
                1000 * min(values), 1000 * max(values)))
        openssl = 1000 * interquartile_mean(times['openssl']) / size_mb
        sha256sum = 1000 * interquartile_mean(times['sha256sum']) / size_mb
        print('openssl dgst -sha256: %.2f ms per MB; sha256sum: %.2f ms per MB' % (openssl, sha256sum))
        for name, _ in runs:
            if name == 'unpinned':
                continue
            differences = [a - b for a, b in zip(times[name], times['unpinned'])]
            own = 1000 * interquartile_mean(differences) / size_mb
            print('%s: %.2f ms per MB (pinned - unpinned, round by round, interquartile mean); '
                  '%.2fx openssl, %.2fx sha256sum' % (name, own, own / openssl, own / sha256sum))
    finally:
        prefix.close()


if __name__ == '__main__':
    main()
