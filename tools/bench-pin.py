#!/usr/bin/env python3
"""Pin benchmark: what checking a package's SHA-256 costs Setup.exe, against sha256sum on the host.

A setup folder holds one package: the project's test package program with SIZE_MB of random
bytes behind it (a program runs whatever follows its image). Interleaved, ROUNDS times each:
  - Setup.exe (silent) with the package pinned by INSTALL_SHA256;
  - Setup.exe with the same package unpinned;
  - the host's sha256sum of the same file (not under Wine).
Whole Wine processes take time in steps of about 50 ms, so the file is large enough that the
hash stands far above a step, and the figures are medians and interquartile means. The cost
per MB is (pinned - unpinned) / SIZE_MB; the host's is sha256sum's time / SIZE_MB. The file is
read from the page cache in every row (it is read once before the rounds).

usage: tools/bench-pin.py [ROUNDS] [SIZE_MB]    (after tools/build.sh; defaults 11 and 256)
"""
import hashlib
import os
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

        times = {'pinned': [], 'unpinned': [], 'sha256sum': []}
        for folder in (pinned, plain):  # warm-up: the prefix, the page cache
            folder.run()
        for _ in range(rounds):
            for name, folder in (('pinned', pinned), ('unpinned', plain)):
                start = time.monotonic()
                result = folder.run()
                times[name].append(time.monotonic() - start)
                if result.code != 0:
                    raise SystemExit('%s ended with %d: %s' % (name, result.code, result.log_text()))
            start = time.monotonic()
            out = subprocess.run(['sha256sum', big], check=True, capture_output=True, text=True).stdout
            times['sha256sum'].append(time.monotonic() - start)
            if not out.startswith(digest):
                raise SystemExit('sha256sum disagrees')
        if 'The pinned file matches' not in pinned.log_text():
            raise SystemExit('the pinned run did not check its pin')

        print('file: %d MB behind the test package, %d rounds' % (size_mb, rounds))
        print('| row | median | interquartile mean | min-max |')
        print('|---|---|---|---|')
        for name, values in times.items():
            print('| %s | %.0f ms | %.0f ms | %.0f-%.0f ms |' % (
                name, 1000 * statistics.median(values), 1000 * interquartile_mean(values),
                1000 * min(values), 1000 * max(values)))
        differences = [a - b for a, b in zip(times['pinned'], times['unpinned'])]
        own = 1000 * interquartile_mean(differences) / size_mb
        host = 1000 * interquartile_mean(times['sha256sum']) / size_mb
        print('Setup.exe: %.2f ms per MB (pinned - unpinned, round by round, interquartile mean); '
              'sha256sum: %.2f ms per MB; ratio %.1fx' % (own, host, own / host))
    finally:
        prefix.close()


if __name__ == '__main__':
    main()
