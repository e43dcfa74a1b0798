"""Setup.exe under stress: many runs started at once on one lock and one shared log, a shared
log held by another program, and every refusing capacity at its limit -1, at and +1."""
import getpass
import glob
import os
import time
import re
import unittest

import harness
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE
TEXT_121 = 'Another installation is still running.\r\n'


def ini(extra='', args='/delay:10000 /record:{record}', log='SETUP_LOG={log}\n'):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Stress Demo\nSETUP_PRODUCT_NAMES=Pkg\nSETUP_UI_MODE=SILENT\n'
            + log + extra + package_ini('Pkg', 'Demo Package', 'pkg.exe', args))


def blocks(text):
    """The runs of a shared log: each starts with its header; the empty line between two runs
    belongs to neither."""
    starts = [m.start() for m in re.finditer(
        r'\[\d{1,2}/\d{1,2}/\d{4} \d\d:\d\d:\d\d\] === Installation started on ', text)]
    return [text[b:e] for b, e in zip(starts, starts[1:] + [len(text)])]


class ConcurrencyTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def test_sixteen_starts_at_once_run_the_packages_once(self):
        folder = harness.SetupFolder(self.prefix, ini(log=''), {'pkg.exe': PKG})
        os.makedirs(self.prefix.temp_dir, exist_ok=True)
        before = set(glob.glob(os.path.join(self.prefix.temp_dir, 'vts*.tmp')))
        codes = sorted(folder.run_many(16))
        self.assertEqual([0] + [1618] * 15, codes, 'one runs, fifteen are refused; none hangs')
        self.assertEqual(1, len(folder.recorded_calls()), 'the package ran once')
        logs = [folder.log_messages(p) for p in
                set(glob.glob(os.path.join(self.prefix.temp_dir, 'vts*.tmp'))) - before]
        refused = [m for m in logs if m[1:-1] == [TEXT_121]]
        ran = [m for m in logs if 'Installation started: Demo Package\r\n' in m]
        self.assertEqual((15, 1), (len(refused), len(ran)), 'a log of its own for each run')

    def assertSharedLogHolds(self, text, runs, refused, created=True):
        """Every run's block once and whole, the empty line between two runs."""
        found = blocks(text)
        self.assertEqual(runs, len(found), text[:2000])
        for i, block in enumerate(found):
            # A run that found the file there already ends its block with an empty line.
            appended = i > 0 or not created
            body = block[:-2] if appended else block
            self.assertEqual(appended, block.endswith('\r\n\r\n'), 'the empty line of run %d' % i)
            lines = re.findall(r'.*?\r\n', body, flags=re.S)
            self.assertEqual(''.join(lines), body, 'run %d ends its lines' % i)
            for line in lines:
                self.assertRegex(line, harness.TIME_PREFIX, 'a time prefix on every line of run %d' % i)
            self.assertTrue(lines[-1].endswith(harness.FOOTER), 'run %d is whole' % i)
            self.assertEqual(1, body.count('=== Installation started'), 'nothing interleaved')
        self.assertEqual(refused, sum(TEXT_121 in b for b in found))

    def test_sixteen_runs_hand_their_logs_to_one_shared_file(self):
        folder = harness.SetupFolder(self.prefix, ini('SETUP_MODE=DEPLOY\n', args='/delay:8000 /record:{record}'),
                                     {'pkg.exe': PKG})
        codes = sorted(folder.run_many(16))
        self.assertEqual([0] + [1618] * 15, codes)
        self.assertSharedLogHolds(folder.log_text(), 16, 15)
        self.assertEqual(1, len(folder.recorded_calls()))

    def test_a_shared_log_held_by_another_program(self):
        # Released once the run has begun to wait for the file, or only after the run ended.
        for appended in (True, False):
            with self.subTest(appended=appended):
                folder = harness.SetupFolder(self.prefix, ini('SETUP_MODE=DEPLOY\n', args='/record:{record}'),
                                             {'pkg.exe': PKG})
                self.assertEqual(0, folder.run().code)
                first = folder.log_text()
                flag = os.path.join(folder.root, 'held.txt')
                release = harness.Release(folder.root)
                self.addCleanup(release)
                holder = self.prefix.start_wine([PKG, '/hold:' + harness.win_path(folder.log_path),
                                                 release.argument, '/record:' + harness.win_path(flag)])
                wait_for(lambda: os.path.exists(flag), what='the holder')
                fallback = os.path.join(self.prefix.temp_dir, 'setup.log')
                if os.path.exists(fallback):
                    os.remove(fallback)
                # Deploy mode keeps each run's temporary log: only a new one counts.
                earlier = set(harness.temporary_logs_holding(self.prefix, harness.FOOTER))
                running = folder.start()
                if appended:
                    # The footer is written just before the run tries the shared file.
                    wait_for(lambda: set(harness.temporary_logs_holding(self.prefix, harness.FOOTER)) - earlier,
                             what='the run at its hand-over')
                    time.sleep(1.5)
                    release()
                result = running.wait()
                release()
                holder.wait(timeout=60)
                self.assertEqual(0, result.code)
                if appended:
                    self.assertTrue(folder.log_text().startswith(first))
                    self.assertSharedLogHolds(folder.log_text(), 2, 0)
                else:
                    self.assertEqual(first, folder.log_text(), 'the held file is untouched')
                    kept = folder.log_text(fallback)
                    self.assertSharedLogHolds(kept, 1, 0)


class LimitsTest(harness.PrefixTestCase):
    """The table of docs/safety.md (text that does not fit its field), each refusing capacity at
    its limit -1, at and +1."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix.wine(['reg', 'add', r'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce', '/f'])

    def run_case(self, text, arguments='', args='/record:{record}'):
        folder = harness.SetupFolder(self.prefix, ini(text, args=args, log=''), {'pkg.exe': PKG})
        return folder, folder.run(arguments)

    def test_each_capacity_at_its_limit(self):
        temp = 'C:\\users\\%s\\Temp\\' % getpass.getuser()
        run_once = r'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce'
        for length in (258, 259, 260):
            with self.subTest('SETUP_LOG of %d characters' % length):
                name = 'L' * (length - len(temp) - 4) + '.log'
                folder, result = self.run_case('SETUP_LOG=%s%s\n' % (temp, name))
                self.assertEqual(0, result.code)
                path = os.path.join(self.prefix.temp_dir, name)
                self.assertEqual(length < 260, os.path.exists(path), 'kept at its path below 260')
                if os.path.exists(path):
                    os.remove(path)
        for length in (1022, 1023, 1024):
            with self.subTest('after-restart command of %d characters' % length):
                command = 'r' * length
                folder, result = self.run_case('', '/R ' + command, args='/exit:3010 /record:{record}')
                self.assertEqual(0, result.code)
                self.assertEqual(length <= 1023, command in (self.prefix.reg_export(run_once) or ''))
        for length in (1022, 1023, 1024):
            with self.subTest('override arguments of %d characters' % length):
                folder = harness.SetupFolder(self.prefix, ini(args='/record:{record}', log='SETUP_LOG={log}\n'),
                                             {'pkg.exe': PKG})
                arguments = folder.fill('/record:{record} ')
                # Quoted: the blanks inside belong to the one override.
                result = folder.run('/C "Pkg:%s"' % (arguments + 'a' * (length - len(arguments))))
                self.assertEqual(0 if length <= 1023 else 1603, result.code)
                self.assertEqual(1 if length <= 1023 else 0, len(folder.recorded_calls()))
        for length in (1022, 1023, 1024):
            with self.subTest('INSTALL_CMD_ARGS of %d characters' % length):
                folder = harness.SetupFolder(self.prefix, None, {'pkg.exe': PKG})
                record = folder.fill('/record:{record} ')
                arguments = record + 'a' * (length - len(record))
                folder.write_ini(ini(args=arguments, log='SETUP_LOG={log}\n'))
                result = folder.run()
                self.assertEqual(0, result.code)
                command = [e for e in result.entries() if e.startswith('  Command = ')][0]
                # A settings value is cut to 1023 characters by the platform's reader.
                self.assertTrue(command.endswith(' ' + arguments[:1023] + '\r\n'), length)
        for extra in ('', 'X', 'XY'):
            with self.subTest('SETUP_PRODUCT_CODE of %d characters' % (38 + len(extra))):
                folder, result = self.run_case('SETUP_PRODUCT_CODE={00000000-1111-2222-3333-444444444444}%s\n' % extra)
                self.assertEqual(0, result.code, 'the code is cut to 38 and names no product')


if __name__ == '__main__':
    unittest.main()
