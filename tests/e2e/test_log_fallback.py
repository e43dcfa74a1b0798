"""The log is never lost: a temporary folder that does not exist, is on a full drive or fills up
during the run, and a log folder that does not exist yet, with the real Setup.exe under Wine.

In each case the log at its final path holds the lines a run with a working temporary folder
writes, apart from one [Info] line where the folder filled up, and the exit code is the same."""
import json
import os
import shutil
import subprocess
import unittest

import harness
from harness import package_ini

PKG = harness.TEST_PACKAGE
FILLED = ('[Info] The temporary folder could not be written; the log goes on beside its final '
          'path\r\n')


def settings(log, deploy=False, first_arguments='', padding=''):
    """Two packages, the second failing, so that the first is rolled back. The padding (an
    argument the package ignores) lengthens the lines logged after the first package."""
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Log Demo\nSETUP_PRODUCT_NAMES=First,Second\n'
            'SETUP_UI_MODE=SILENT\nSETUP_LOG=%s\n%s' % (log, 'SETUP_MODE=DEPLOY\n' if deploy else '') +
            package_ini('First', 'First', 'pkg.exe', (first_arguments + ' /record:{record}').strip(),
                        INSTALL_UNDO_CMD='pkg.exe',
                        INSTALL_UNDO_CMD_ARGS=('/undo /record:{record} ' + padding).strip()) +
            package_ini('Second', 'Second', 'pkg.exe', ('/exit:1603 /record:{record} ' + padding).strip()))


class LogFallbackTest(harness.PrefixTestCase):
    def reference(self, deploy=False):
        """The lines of the same run with a working temporary folder."""
        folder = harness.SetupFolder(self.prefix, settings('{log}', deploy), {'pkg.exe': PKG})
        result = folder.run()
        self.assertEqual(1603, result.code)
        return self.normalized(folder, result.log())

    def normalized(self, folder, lines):
        return harness.normalize_errors([l.replace(harness.win_path(folder.root), '{root}') for l in lines])

    def run_with_temp(self, folder, temp, deploy=False):
        result = folder.run(extra_env={'SETUP_LAUNCH_TEMP': temp})
        return result

    def temp_leftovers(self, where):
        return [n for n in os.listdir(where) if n.endswith('.tmp')] if os.path.isdir(where) else []

    def test_a_temporary_folder_that_does_not_exist(self):
        for deploy in (False, True):
            with self.subTest(deploy=deploy):
                expected = self.reference(deploy)
                folder = harness.SetupFolder(self.prefix, settings('{log}', deploy), {'pkg.exe': PKG})
                result = self.run_with_temp(folder, 'C:\\no-such-folder\\temp')
                self.assertEqual(1603, result.code)
                self.assertEqual(expected, self.normalized(folder, result.log()))
                self.assertEqual([], self.temp_leftovers(folder.root), 'nothing left beside the log')

    def test_a_log_folder_three_levels_deep_that_does_not_exist_yet(self):
        for deploy in (False, True):
            with self.subTest(deploy=deploy):
                expected = self.reference(deploy)
                folder = harness.SetupFolder(self.prefix, settings('{root}\\Logs\\Vendor\\Suite\\setup.log',
                                                                   deploy), {'pkg.exe': PKG})
                result = folder.run()
                self.assertEqual(1603, result.code)
                path = os.path.join(folder.root, 'Logs', 'Vendor', 'Suite', 'setup.log')
                self.assertEqual(expected, self.normalized(folder, folder.log_messages(path)))

    def test_both_missing_folders_at_once(self):
        expected = self.reference()
        folder = harness.SetupFolder(self.prefix, settings('{root}\\Logs\\Vendor\\setup.log'), {'pkg.exe': PKG})
        result = self.run_with_temp(folder, 'C:\\no-such-folder\\temp')
        self.assertEqual(1603, result.code)
        path = os.path.join(folder.root, 'Logs', 'Vendor', 'setup.log')
        self.assertEqual(expected, self.normalized(folder, folder.log_messages(path)))
        self.assertEqual([], self.temp_leftovers(os.path.dirname(path)))

    def test_a_log_folder_that_cannot_be_made_leaves_the_log_in_the_temporary_folder(self):
        folder = harness.SetupFolder(self.prefix, settings('{root}\\blocker\\sub\\setup.log'), {'pkg.exe': PKG})
        with open(os.path.join(folder.root, 'blocker'), 'w') as f:
            f.write('a file where the folder would be\n')
        temp = os.path.join(folder.root, 'temp')
        os.makedirs(temp)
        result = self.run_with_temp(folder, harness.win_path(temp))
        self.assertEqual(1603, result.code)
        kept = self.temp_leftovers(temp)
        self.assertEqual(1, len(kept), os.listdir(temp))
        lines = folder.log_messages(os.path.join(temp, kept[0]))
        self.assertEqual('Installation aborted\r\n', [l for l in lines if 'aborted' in l][0])
        self.assertEqual(harness.FOOTER, lines[-1])


    def test_the_plan_of_a_log_folder_that_cannot_be_made_is_the_runs(self):
        for deploy, kept in ((False, 'as a file vtsXXXX.tmp'),
                             (True, "under the final file's name, after ten seconds of attempts")):
            with self.subTest(deploy=deploy):
                folder = harness.SetupFolder(self.prefix, settings('{root}\\blocker\\sub\\setup.log', deploy),
                                             {'pkg.exe': PKG})
                with open(os.path.join(folder.root, 'blocker'), 'w') as f:
                    f.write('a file where the folder would be\n')
                _, plan = harness.check_plan(self.prefix, folder)
                self.assertFalse(plan['log']['finalFolderExists'])
                self.assertFalse(plan['log']['finalFolderCanBeMade'])
                check = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')
                _, output = self.prefix.wine([harness.LAUNCH_EXE], extra_env={
                    'SETUP_LAUNCH_RESULT': harness.win_path(os.path.join(folder.root, 'code.txt')),
                    'SETUP_LAUNCH_COMMAND': '"%s" "%s"' % (harness.win_path(check),
                                                           harness.win_path(os.path.join(folder.path, 'setup.ini')))})
                line = [l for l in output.splitlines() if l.startswith('  log ')][0]
                self.assertNotIn('its folder is made at the end', line)
                self.assertIn('its folder cannot be made', line)
                self.assertTrue(line.endswith(kept), line)

    def test_names_planted_beside_the_log_are_never_written_through(self):
        """Links under the names a run beside the final path would take first (every process id
        Wine hands out in a prefix): the run takes a fresh name, and the links' target is
        untouched."""
        expected = self.reference()
        folder = harness.SetupFolder(self.prefix, settings('{log}'), {'pkg.exe': PKG})
        precious = os.path.join(folder.root, 'precious.txt')
        with open(precious, 'w') as f:
            f.write('not the log\n')
        for pid in range(4, 16384, 4):
            os.symlink(precious, '%s.%d.tmp' % (folder.log_path, pid))
        result = self.run_with_temp(folder, 'C:\\no-such-folder\\temp')
        self.assertEqual(1603, result.code)
        with open(precious) as f:
            self.assertEqual('not the log\n', f.read())
        self.assertFalse(os.path.islink(folder.log_path))
        self.assertEqual(expected, self.normalized(folder, result.log()))

    def test_the_checker_says_where_the_log_will_be_kept(self):
        folder = harness.SetupFolder(self.prefix, settings('{root}\\Logs\\Vendor\\setup.log'), {'pkg.exe': PKG})
        check = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')
        settings_path = harness.win_path(os.path.join(folder.path, 'setup.ini'))
        final = harness.win_path(os.path.join(folder.root, 'Logs', 'Vendor', 'setup.log'))
        cases = [
            ('a working temporary folder', None, {'temporaryUsable': True},
             final + ' (written in the temporary folder '),
            ('a temporary folder that does not exist', 'C:\\no-such-folder\\temp',
             {'temporaryUsable': False, 'temporaryFolder': 'C:\\no-such-folder\\temp\\'},
             final + ' (written beside it, since the temporary folder C:\\no-such-folder\\temp\\ cannot '
             'take it: it does not exist; its folder is made at the end)'),
        ]
        out = os.path.join(folder.root, 'check-code.txt')
        for what, temp, expected, shown in cases:
            with self.subTest(what):
                env = {'SETUP_LAUNCH_RESULT': harness.win_path(out)}
                if temp:
                    env['SETUP_LAUNCH_TEMP'] = temp
                for json_output in (True, False):
                    env['SETUP_LAUNCH_COMMAND'] = '"%s" %s"%s"' % (
                        harness.win_path(check), '--json ' if json_output else '', settings_path)
                    _, output = self.prefix.wine([harness.LAUNCH_EXE], extra_env=env)
                    if json_output:
                        log = json.loads(output[output.find('{'):output.rfind('}') + 1])['log']
                        self.assertEqual(final, log['final'])
                        self.assertFalse(log['finalFolderExists'])
                        for key, value in expected.items():
                            self.assertEqual(value, log[key], what)
                    else:
                        self.assertIn('  log                     ' + shown, output)


class FullDriveTest(unittest.TestCase):
    """The temporary folder on a small drive of its own: a tmpfs mapped as T: in the prefix."""

    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)
        self.mount = os.path.join(self.prefix.root, 'small-drive')
        os.makedirs(self.mount)
        mounted = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', self.mount],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest('no small drive can be mounted here: ' + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ['umount', '-l', self.mount], capture_output=True)
        drive = os.path.join(self.prefix.path, 'dosdevices', 't:')
        os.symlink(self.mount, drive)
        self.addCleanup(os.remove, drive)

    def fill(self):
        descriptor = os.open(os.path.join(self.mount, 'filler'), os.O_WRONLY | os.O_CREAT)
        try:
            for size in (65536, 4096, 1):
                try:
                    while os.write(descriptor, b'\0' * size) == size:
                        pass
                except OSError:
                    pass
        finally:
            os.close(descriptor)

    # More than a page of the drive is logged after the first package, so that a write
    # beyond the log file's last page must fail once the drive is full.
    PADDING = '/pad:' + 'p' * 900

    def reference(self, first_arguments=''):
        folder = harness.SetupFolder(self.prefix, settings('{log}', first_arguments=first_arguments,
                                                           padding=self.PADDING), {'pkg.exe': PKG})
        result = folder.run()
        self.assertEqual(1603, result.code)
        return LogFallbackTest.normalized(self, folder, result.log())

    def test_a_temporary_folder_on_a_full_drive(self):
        expected = self.reference()
        self.fill()
        folder = harness.SetupFolder(self.prefix, settings('{log}', padding=self.PADDING), {'pkg.exe': PKG})
        result = folder.run(extra_env={'SETUP_LAUNCH_TEMP': 'T:\\'})
        self.assertEqual(1603, result.code)
        self.assertEqual(expected, LogFallbackTest.normalized(self, folder, result.log()),
                         'nothing had been written when the folder was found full: no [Info] line')

    def test_a_temporary_folder_that_fills_up_during_the_run(self):
        # The first package fills the drive while the run goes on.
        first = '/fill:T:\\filler'
        expected = self.reference(first)
        os.remove(os.path.join(self.mount, 'filler'))
        folder = harness.SetupFolder(self.prefix, settings('{log}', first_arguments=first,
                                                           padding=self.PADDING), {'pkg.exe': PKG})
        result = folder.run(extra_env={'SETUP_LAUNCH_TEMP': 'T:\\'})
        self.assertEqual(1603, result.code)
        lines = LogFallbackTest.normalized(self, folder, result.log())
        self.assertEqual(1, lines.count(FILLED), lines)
        where = lines.index(FILLED)
        self.assertGreater(where, lines.index('Installation started: First\r\n'),
                           'the folder filled up while the first package ran')
        self.assertEqual(expected, lines[:where] + lines[where + 1:], 'every other line, in order')
        self.assertEqual([], [n for n in os.listdir(self.mount) if n != 'filler'],
                         'the temporary log was removed from the full drive')

    def kept_logs(self, where, name):
        return sorted(n for n in os.listdir(where) if n.startswith(name + '.') and n.endswith('.tmp'))

    def assertBeginsTheRun(self, expected, lines):
        """The lines are the run's from its header on, every one up to where the drive filled
        (at least the first package's start and command), then, in order, those that found room
        after it: a line that could be written nowhere is the only one missing."""
        self.assertRegex(lines[0], harness.HEADER)
        whole = 0
        while whole < min(len(lines), len(expected)) and lines[whole] == expected[whole]:
            whole += 1
        self.assertGreater(whole, expected.index('Installation started: First\r\n') + 1, lines)
        rest = iter(expected[whole:])
        self.assertTrue(all(line in rest for line in lines[whole:]), lines[whole:])

    def test_a_log_on_the_same_full_drive_keeps_its_first_lines(self):
        # TEMP and SETUP_LOG on one drive, as both are on C: usually; the first package fills it.
        first = '/fill:T:\\filler'
        expected = self.reference(first)
        os.remove(os.path.join(self.mount, 'filler'))
        logs = os.path.join(self.mount, 'logs')
        os.makedirs(logs)
        folder = harness.SetupFolder(self.prefix, settings('T:\\logs\\setup.log', first_arguments=first,
                                                           padding=self.PADDING), {'pkg.exe': PKG})
        result = folder.run(extra_env={'SETUP_LAUNCH_TEMP': 'T:\\'})
        self.assertEqual(1603, result.code)
        lines = LogFallbackTest.normalized(self, folder, folder.log_messages(os.path.join(logs, 'setup.log')))
        self.assertBeginsTheRun(expected, lines)
        self.assertNotIn(FILLED, lines, 'nothing could be carried over')
        self.assertEqual([], self.kept_logs(logs, 'setup.log'))
        self.assertEqual(['filler', 'logs'], sorted(os.listdir(self.mount)), 'no other file left')

    def test_a_shared_log_on_a_full_drive_is_never_cut(self):
        # Deploy mode, the log beside the shared one from the start (no temporary folder).
        first = '/fill:T:\\filler'
        expected = self.reference(first)
        for existed in (True, False):
            with self.subTest(existed=existed):
                for name in os.listdir(self.mount):
                    path = os.path.join(self.mount, name)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
                logs = os.path.join(self.mount, 'logs')
                os.makedirs(logs)
                shared = os.path.join(logs, 'shared.log')
                # A whole page of earlier runs: any byte more needs a page the drive lacks.
                before = ('[1/1/2026 00:00:00] earlier\r\n' * 200).encode('utf-16-le')[:4096]
                if existed:
                    with open(shared, 'wb') as f:
                        f.write(before)
                folder = harness.SetupFolder(self.prefix, settings('T:\\logs\\shared.log', deploy=True,
                                                                   first_arguments=first, padding=self.PADDING),
                                             {'pkg.exe': PKG})
                result = folder.run(extra_env={'SETUP_LAUNCH_TEMP': 'C:\\no-such-folder\\temp'})
                self.assertEqual(1603, result.code)
                if existed:
                    with open(shared, 'rb') as f:
                        self.assertEqual(before, f.read(), 'the shared log as it was')
                else:
                    self.assertFalse(os.path.exists(shared), 'no empty shared log made')
                kept = self.kept_logs(logs, 'shared.log')
                self.assertEqual(1, len(kept), os.listdir(logs))
                lines = LogFallbackTest.normalized(self, folder, folder.log_messages(os.path.join(logs, kept[0])))
                # The reference ran in normal mode; deploy mode logs the same lines.
                self.assertBeginsTheRun(expected, lines)


if __name__ == '__main__':
    unittest.main()
