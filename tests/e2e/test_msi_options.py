"""The Windows Installer options of the SETUP section, for real under Wine: msiexec's verbose
log of each command (SETUP_MSI_LOG_FOLDER) and the wait while another installation holds
Windows Installer (SETUP_MSI_WAIT_SECONDS), its Cancel clicked on a private X server."""
import os
import re
import time
import unittest

import harness
from harness import package_ini, wait_for

GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
PKG = harness.TEST_PACKAGE
MUTEX = r'Global\_MSIExecute'
BUSY = re.compile(r'^\[Info\] Windows Installer is busy; waiting up to (\d+) seconds\r\n$')
WAITED = re.compile(r'^\[Info\] Waited (\d+)\.(\d) seconds for Windows Installer: (free|still busy|cancelled)\r\n$')


def setup_section(names, extra='', silent=True):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Demo Product\nSETUP_PRODUCT_NAMES=%s\n%sSETUP_LOG={log}\n%s'
            % (names, 'SETUP_UI_MODE=SILENT\n' if silent else '', extra))


def msi_package(section='Suite', **keys):
    keys.setdefault('INSTALL_UNDO_CMD', 'good.msi')
    keys.setdefault('INSTALL_UNDO_CMD_ARGS', '/qn')
    return package_ini(section, 'Good Suite', 'good.msi', '/qn', **keys)


def seconds(line):
    match = WAITED.match(line)
    return int(match.group(1)) + int(match.group(2)) / 10


class MsiLogFolderTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def test_an_install_and_its_rollback_leave_their_verbose_logs_in_a_folder_made_for_them(self):
        ini = (setup_section('Suite+1(x),Fails', 'SETUP_MSI_LOG_FOLDER=%SETUP_TEST_LOGS%\\msi\\logs\n') +
               msi_package('Suite+1(x)') +
               package_ini('Fails', 'Failing Tool', 'fails.exe', '/exit:1603 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI, 'fails.exe': PKG})
        logs_root = os.path.join(folder.root, 'deep')
        logs = os.path.join(logs_root, 'msi', 'logs')
        result = folder.run(extra_env={'SETUP_TEST_LOGS': harness.win_path(logs_root)})
        self.assertEqual(1603, result.code)
        msi = harness.win_path(os.path.join(folder.path, 'good.msi'))
        tool = harness.win_path(os.path.join(folder.path, 'fails.exe'))
        install_log = harness.win_path(os.path.join(logs, 'Suite_1_x_-install.log'))
        undo_log = harness.win_path(os.path.join(logs, 'Suite_1_x_-uninstall.log'))
        self.assertEqual([
            'Installation started: Good Suite\r\n',
            '  Command = msiexec /i "%s" /qn /l*v+ "%s"\r\n' % (msi, install_log),
            'Installation succeeded: Good Suite\r\n',
            'Installation started: Failing Tool\r\n',
            '  Command = "%s" %s\r\n' % (tool, folder.fill('/exit:1603 /record:{record}')),
            harness.error_line(1603) + '…',
            'Installation failed: Failing Tool\r\n',
            'Installation aborted\r\n',
            'Rollback started: Good Suite\r\n',
            '  Command = msiexec /x "%s" /qn /l*v+ "%s"\r\n' % (msi, undo_log),
            'Rollback succeeded: Good Suite\r\n',
        ], harness.normalize_errors(harness.strip_frame(self, result.log())))
        self.assertFalse(self.prefix.product_installed(), 'rolled back')
        self.assertEqual(['Suite_1_x_-install.log', 'Suite_1_x_-uninstall.log'], sorted(os.listdir(logs)))
        for name in os.listdir(logs):
            with open(os.path.join(logs, name), 'rb') as f:
                text = f.read().decode('latin-1')
            self.assertGreater(len(text), 200, name)
            self.assertIn('good.msi', text.lower(), '%s is msiexec\'s log of the package' % name)

        # The "+" that keeps an earlier attempt is in each command above; Wine's msiexec
        # itself starts the file afresh in each process (measured), so the appending is Windows'.

    def test_a_folder_that_cannot_be_made_is_told_once_and_the_package_still_installs(self):
        ini = (setup_section('Suite', 'SETUP_MSI_LOG_FOLDER={root}\\afile\\logs\n') + msi_package())
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI})
        with open(os.path.join(folder.root, 'afile'), 'w') as f:
            f.write('in the way')
        result = folder.run()
        self.assertEqual(0, result.code)
        msi = harness.win_path(os.path.join(folder.path, 'good.msi'))
        lines = harness.strip_frame(self, result.log())
        self.assertEqual([
            'Refused: SETUP_MSI_LOG_FOLDER cannot be made (error 3): %s; msiexec runs without a '
            'verbose log\r\n' % folder.fill('{root}\\afile\\logs'),
            'Installation started: Good Suite\r\n',
            '  Command = msiexec /i "%s" /qn\r\n' % msi,
            'Installation succeeded: Good Suite\r\n',
        ], lines)
        self.assertTrue(self.prefix.product_installed())

    def test_the_plan_of_a_folder_that_cannot_be_made_is_the_runs(self):
        ini = (setup_section('Suite', 'SETUP_MSI_LOG_FOLDER={root}\\afile\\logs\n') + msi_package())
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI})
        with open(os.path.join(folder.root, 'afile'), 'w') as f:
            f.write('in the way')
        _, plan = harness.check_plan(self.prefix, folder)
        self.assertIn('cannot be made', plan['msiLogFolderState'])
        self.assertNotIn('the run makes it', plan['msiLogFolderState'])
        result = folder.run()
        self.assertEqual(0, result.code)
        command = [l for l in result.log() if l.startswith('  Command = ')][0]
        self.assertEqual(command[len('  Command = '):-2], plan['packages'][0]['install'])
        self.assertNotIn('/l*v', plan['packages'][0]['install'])

    def test_sections_whose_names_give_one_file_name_keep_a_log_each(self):
        """Letters outside A-Z become "_": two Cyrillic names of one length give one name, and
        each package's log is still its own."""
        first, second = '\u041f\u0430\u043a\u0435\u0442', '\u041f\u0443\u043b\u044c\u0442'
        ini = (setup_section('%s,%s' % (first, second), 'SETUP_MSI_LOG_FOLDER={root}\\msi\n'
                             'SETUP_RESULT_FILE={root}\\result.json\n') +
               package_ini(first, 'Good Suite', 'good.msi', '/qn') +
               package_ini(second, 'Failing Suite', 'fail.msi', '/qn', INSTALL_IGNORE_FAILURE='YES'))
        folder = harness.SetupFolder(self.prefix, None, {'good.msi': GOOD_MSI,
                                                         'fail.msi': os.path.join(harness.FIXTURES, 'fail.msi')})
        with open(os.path.join(folder.path, 'setup.ini'), 'w', encoding='utf-16', newline='') as f:
            f.write(folder.fill(ini).replace('\n', '\r\n'))
        self.addCleanup(self.prefix.msiexec, '/x', harness.GOOD_PRODUCT_CODE, '/qn')
        _, plan = harness.check_plan(self.prefix, folder)
        result = folder.run()
        self.assertEqual(0, result.code)
        logs = os.path.join(folder.root, 'msi')
        self.assertEqual(['_____-install.log', '_____~2-install.log'], sorted(os.listdir(logs)))
        for name, package in (('_____-install.log', 'good.msi'), ('_____~2-install.log', 'fail.msi')):
            with open(os.path.join(logs, name), 'rb') as f:
                self.assertIn(package, f.read().decode('latin-1').lower(), name)
        packages = harness.result_document(os.path.join(folder.root, 'result.json'))['packages']
        self.assertEqual([harness.win_path(os.path.join(logs, n)) for n in ('_____-install.log', '_____~2-install.log')],
                         [p['msiLog'] for p in packages])
        commands = [l[len('  Command = '):-2] for l in result.log() if l.startswith('  Command = ')]
        self.assertEqual(commands, [p['install'] for p in plan['packages']], 'the plan names the same logs')

    def test_programs_alone_are_never_touched(self):
        ini = (setup_section('Tool', 'SETUP_MSI_LOG_FOLDER={root}\\logs\n') +
               package_ini('Tool', 'Tool', 'tool.exe', '/record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'tool.exe': PKG})
        result = folder.run()
        self.assertEqual(0, result.code)
        tool = harness.win_path(os.path.join(folder.path, 'tool.exe'))
        self.assertEqual([
            'Installation started: Tool\r\n',
            '  Command = "%s" %s\r\n' % (tool, folder.fill('/record:{record}')),
            'Installation succeeded: Tool\r\n',
        ], harness.strip_frame(self, result.log()))
        self.assertFalse(os.path.exists(os.path.join(folder.root, 'logs')), 'no folder made')


class InstallerBusyTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def hold(self, folder, how):
        """Starts a test program that holds Windows Installer's mutex (owned or not) until the
        test releases it (at the latest when the test ends); returns once it holds it."""
        record = os.path.join(folder.root, 'holder.txt')
        release = harness.Release(folder.root)
        holder = self.prefix.start_wine([PKG, '/%s:%s' % (how, MUTEX), release.argument,
                                         '/record:' + harness.win_path(record)])
        self.addCleanup(holder.wait, 60)
        self.addCleanup(release)
        wait_for(lambda: os.path.exists(record), what='the holder')
        return release

    def folder(self, wait_seconds):
        ini = setup_section('Suite', 'SETUP_MSI_WAIT_SECONDS=%s\n' % wait_seconds) + msi_package()
        return harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI})

    def command(self, folder):
        return '  Command = msiexec /i "%s" /qn\r\n' % harness.win_path(os.path.join(folder.path, 'good.msi'))

    def test_an_owned_mutex_is_waited_for_and_the_wait_costs_no_processor_time(self):
        folder = self.folder(30)
        release = self.hold(folder, 'ownmutex')
        running = folder.start()
        pid = wait_for(lambda: harness.find_process(self.prefix.path, 'Setup.exe'), what='Setup.exe')
        wait_for(lambda: harness.temporary_logs_holding(self.prefix, 'Windows Installer is busy'),
                 what='Setup.exe waiting for Windows Installer')
        seen = time.monotonic()
        cpu_before = harness.cpu_seconds(pid)
        time.sleep(2)
        cpu_during = harness.cpu_seconds(pid) - cpu_before
        self.assertIsNone(running.poll(), 'still waiting while the mutex is held')
        release()
        held = time.monotonic() - seen
        result = running.wait()
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, result.log())
        self.assertEqual('Installation started: Good Suite\r\n', lines[0])
        self.assertEqual('30', BUSY.match(lines[1]).group(1), lines[1])
        self.assertEqual('free', WAITED.match(lines[2]).group(3), lines[2])
        # The wait began before the test saw it and ended with the release.
        self.assertGreaterEqual(seconds(lines[2]), held - 0.2, lines[2])
        self.assertLess(seconds(lines[2]), 30, lines[2])
        self.assertEqual([self.command(folder), 'Installation succeeded: Good Suite\r\n'], lines[3:])
        self.assertTrue(self.prefix.product_installed())
        self.assertLess(cpu_during, 0.1, 'processor time of Setup.exe over 2 s of waiting')

    def test_a_mutex_that_nobody_owns_is_not_busy(self):
        folder = self.folder(30)
        self.hold(folder, 'holdmutex')
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(['Installation started: Good Suite\r\n', self.command(folder),
                          'Installation succeeded: Good Suite\r\n'],
                         harness.strip_frame(self, result.log()))

    def test_when_the_time_runs_out_the_command_runs_anyway_and_its_result_counts(self):
        folder = self.folder(2)
        self.hold(folder, 'ownmutex')
        result = folder.run()
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, result.log())
        self.assertEqual('2', BUSY.match(lines[1]).group(1), lines[1])
        self.assertEqual('still busy', WAITED.match(lines[2]).group(3), lines[2])
        self.assertTrue(1.9 <= seconds(lines[2]) <= 3.0, lines[2])
        self.assertEqual([self.command(folder), 'Installation succeeded: Good Suite\r\n'], lines[3:])
        self.assertTrue(self.prefix.product_installed(), "Wine's msiexec does not hold the mutex")

    def test_an_unreadable_value_waits_not(self):
        for value in ('0', '3601', 'soon'):
            with self.subTest(value):
                folder = self.folder(value)
                release = self.hold(folder, 'ownmutex')
                result = folder.run()
                release()
                self.assertEqual(0, result.code)
                self.assertEqual(['Installation started: Good Suite\r\n', self.command(folder),
                                  'Installation succeeded: Good Suite\r\n'],
                                 harness.strip_frame(self, result.log()))
                self.prefix.msiexec('/x', os.path.join(folder.path, 'good.msi'), '/qn')


class CancelWhileWaitingTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Display()
        self.addCleanup(self.display.close)
        self.prefix = harness.Prefix()
        self.prefix.display = self.display.name
        self.addCleanup(self.prefix.close)

    def progress_window(self):
        windows, _ = harness.window_info(self.prefix)
        for w in windows:
            if any(c['id'] == 1001 for c in w['controls']):
                return w
        return None

    def test_cancel_during_the_wait_keeps_the_command_from_running_and_rolls_back(self):
        ini = (setup_section('Tool,Suite', 'SETUP_MSI_WAIT_SECONDS=120\n') +
               package_ini('Tool', 'First Tool', 'tool.exe', '/record:{record}',
                           INSTALL_UNDO_CMD='tool.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}') +
               msi_package())
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI, 'tool.exe': PKG})
        record = os.path.join(folder.root, 'holder.txt')
        release = harness.Release(folder.root)
        holder = self.prefix.start_wine([PKG, '/ownmutex:' + MUTEX, release.argument,
                                         '/record:' + harness.win_path(record)])
        self.addCleanup(release)
        wait_for(lambda: os.path.exists(record), what='the holder')
        running = folder.start()
        wait_for(lambda: os.path.exists(folder.log_path) or folder.recorded_calls(), what='the tool')
        window = wait_for(lambda: (lambda w: w if w and w['visible'] and
                                   any(c['id'] == 1002 and c.get('text') == 'Installing Good Suite ...'
                                       for c in w['controls']) else None)(self.progress_window()),
                          what='the progress window on the waiting package')
        time.sleep(1)
        self.assertIsNone(running.poll(), 'still waiting')
        self.display.screenshot('msi-busy-wait')
        cancel = [c for c in window['controls'] if c['id'] == 2][0]['rect']
        x, y = (cancel[0] + cancel[2]) // 2, (cancel[1] + cancel[3]) // 2
        started = time.monotonic()
        self.assertEqual(0, self.display.xdotool('mousemove', '--sync', str(x), str(y), 'click', '1')[0])
        result = running.wait(timeout=60)
        self.assertLess(time.monotonic() - started, 20, 'the click ended the wait, not its time')
        self.assertIsNone(holder.poll(), 'the holder still holds it')
        release()
        holder.wait(30)
        self.assertEqual(1603, result.code)
        tool = harness.win_path(os.path.join(folder.path, 'tool.exe'))
        lines = harness.strip_frame(self, result.log())
        self.assertEqual([
            'Installation started: First Tool\r\n',
            '  Command = "%s" %s\r\n' % (tool, folder.fill('/record:{record}')),
            'Installation succeeded: First Tool\r\n',
            'Installation started: Good Suite\r\n',
        ], lines[:4])
        self.assertEqual('120', BUSY.match(lines[4]).group(1), lines[4])
        self.assertEqual('cancelled', WAITED.match(lines[5]).group(3), lines[5])
        self.assertEqual([
            'User cancelled installation\r\n',
            'Rollback started: First Tool\r\n',
            '  Command = "%s" %s\r\n' % (tool, folder.fill('/undo /record:{record}')),
            'Rollback succeeded: First Tool\r\n',
        ], lines[6:])
        self.assertFalse(self.prefix.product_installed(), 'msiexec never ran')


if __name__ == '__main__':
    unittest.main()
