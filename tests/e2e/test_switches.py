"""The switches a deployment tool's command line carries: /Silent (no window and no message box
at all, under a private X server that would show them), /Log (this run's log in place of
SETUP_LOG) and /Uninstall (refused while nothing registers the suite)."""
import glob
import getpass
import os
import time
import unittest

import harness
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE
CHECK_EXE = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')
TEXT_115 = ('You must restart your system for the configuration changes to take effect. Click Yes '
            'to restart now or No if you plan to manually restart later.')
TEXT_121 = 'Another installation is still running.\r\n'
TEXT_122 = ('This operating system does not meet the minimal system requirements.    \r\n'
            'Silent Demo requires Windows 2000 Service Pack 3 or later.\r\n')
GLOBAL_LOCK = r'Global\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}'
NOT_REGISTERED = 'Refused: /Uninstall needs SETUP_REGISTER=YES in the SETUP section; nothing is removed\r\n'
# A removal's log lies beside the install's, under a name of its own.
def uninstall_entries(folder):
    return folder.log_entries(os.path.join(folder.root, 'setup-uninstall.log'))


INCOMPLETE = ('Refused: /Uninstall needs SETUP_SUITE_CODE (a code in braces) and SETUP_SUITE_VERSION (a.b.c.d) '
              'in the SETUP section; nothing is removed\r\n')


def setup_section(names, extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Silent Demo\nSETUP_PRODUCT_NAMES=%s\nSETUP_LOG={log}\n%s'
            % (names, extra))


def setUpModule():
    global display
    display = harness.Display()


def tearDownModule():
    display.close()


class SilentRunTest(unittest.TestCase):
    """Each run would show a window or a box without /Silent; the test looks for every window
    of the setup's caption, shown or hidden, again and again while the run goes on."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = harness.Prefix()
        cls.prefix.display = display.name

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def setUp(self):
        self.seen = []

    def start(self, folder, arguments, extra_env=None):
        """Starts the run; one still running when the test ends (it failed) is ended, so that
        its window and its lock do not reach the next test of the prefix."""
        running = folder.start(arguments, extra_env=extra_env)

        def stop():
            if running.poll() is None:
                self.prefix.kill_program('Setup.exe')
                running.wait(timeout=60)
        self.addCleanup(stop)
        return running

    def look(self):
        """Notes every window of the setup's caption there is now."""
        windows, _ = harness.window_info(self.prefix)
        self.seen.extend(windows)
        return windows

    def look_until_ended(self, running, timeout=120):
        deadline = time.monotonic() + timeout
        while running.poll() is None:
            self.assertEqual([], self.look(), 'a window of the silent run')
            self.assertLess(time.monotonic(), deadline, 'the silent run did not end')
        result = running.wait()
        self.assertEqual([], self.seen, 'no window at any moment')
        return result

    def test_an_install_shows_no_notice_no_progress_window_and_no_restart_question(self):
        # The notice is asked for, a package needs a restart: every window a run can show.
        extra = 'SETUP_STARTUP_MESSAGE=YES\nSETUP_RESTART_EXIT_CODES=YES\n'
        ini = (setup_section('Held,Restart', extra) +
               package_ini('Held', 'Held Package', 'held.exe', '{release} /record:{record}') +
               package_ini('Restart', 'Restart Package', 'restart.exe', '/exit:3010 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, None, {'held.exe': PKG, 'restart.exe': PKG},
                                     program=harness.RESTART_STAND_IN)
        release = harness.Release(folder.root)
        self.addCleanup(release)
        folder.write_ini(ini.replace('{release}', release.argument), 'other.ini')
        # The settings file of the same folder that a run without the name would read.
        folder.write_ini(setup_section('Wrong') + package_ini('Wrong', 'Wrong', 'held.exe',
                                                              '/record:{record}'))
        record = os.path.join(folder.root, 'restart.txt')
        running = self.start(folder, '/Silent other.ini',
                             extra_env={'SETUP_RESTART_RECORD': harness.win_path(record)})
        wait_for(lambda: folder.recorded_calls(), timeout=120, what='the held package')
        # While the package is held the progress window would stand on the screen.
        for _ in range(4):
            self.assertEqual([], self.look(), 'a window while the package runs')
        release()
        result = self.look_until_ended(running)
        self.assertEqual(3010, result.code)
        self.assertEqual(2, len(folder.recorded_calls()), 'both packages of other.ini ran')
        self.assertFalse(any('Wrong' in c for c in folder.recorded_calls()))
        entries = result.entries()
        self.assertEqual(['Installation succeeded: Restart Package\r\n',
                          '[Info] Reboot is required\r\n', TEXT_115, harness.FOOTER], entries[-4:],
                         'the question logged as SETUP_UI_MODE=SILENT logs it')
        self.assertFalse(os.path.exists(record), 'no restart requested')

    def test_a_refusal_shows_no_box_and_the_run_ends(self):
        folder = harness.SetupFolder(self.prefix, setup_section('Pkg', 'SETUP_OSMAJVER=99\n') +
                                     package_ini('Pkg', 'Pkg', 'pkg.exe', '/record:{record}'),
                                     {'pkg.exe': PKG})
        result = self.look_until_ended(self.start(folder, '-silent'), timeout=60)
        self.assertEqual(1603, result.code)
        self.assertEqual([TEXT_122], harness.strip_frame(self, result.entries()))
        self.assertEqual([], folder.recorded_calls())

    def test_a_failure_shows_no_abort_message_and_rolls_back(self):
        ini = (setup_section('First,Second') +
               package_ini('First', 'First', 'pkg.exe', '/delay:2000 /record:{record}',
                           INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}') +
               package_ini('Second', 'Second', 'pkg.exe', '/exit:1603 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})
        result = self.look_until_ended(self.start(folder, '/SILENT'))
        self.assertEqual(1603, result.code)
        self.assertTrue(folder.recorded_calls()[-1].endswith(folder.fill('/undo /record:{record}')),
                        folder.recorded_calls())
        self.assertIn('Rollback succeeded: First\r\n', result.entries())

    def test_uninstall_refused_for_the_lock_shows_no_box(self):
        holder = harness.SetupFolder(self.prefix, None)
        flag = os.path.join(holder.root, 'held.txt')
        process = self.prefix.start_wine(
            [PKG, '/holdmutex:' + GLOBAL_LOCK, '/delay:60000', '/record:' + harness.win_path(flag)])
        self.addCleanup(lambda: (self.prefix.kill_program('TestPackage.exe'), process.wait()))
        wait_for(lambda: os.path.exists(flag), what='the mutex holder')
        folder = harness.SetupFolder(self.prefix, setup_section('Pkg') +
                                     package_ini('Pkg', 'Pkg', 'pkg.exe', '/record:{record}'),
                                     {'pkg.exe': PKG})
        result = self.look_until_ended(self.start(folder, '/Uninstall /Silent'), timeout=60)
        self.assertEqual(1618, result.code)
        self.assertEqual([TEXT_121], harness.strip_frame(self, uninstall_entries(folder)))


class LogSwitchTest(harness.PrefixTestCase):
    def ini(self, extra=''):
        return (setup_section('Pkg', extra) +
                package_ini('Pkg', 'Demo Package', 'pkg.exe', '/record:{record}'))

    def temporary_logs(self):
        return set(glob.glob(os.path.join(self.prefix.temp_dir, 'vts*.tmp')))

    def test_the_log_goes_to_the_path_given_and_not_to_setup_log(self):
        folder = harness.SetupFolder(self.prefix, self.ini(), {'pkg.exe': PKG})
        before = self.temporary_logs()
        # Environment references are expanded, and a folder that does not exist is made.
        target = os.path.join(folder.root, 'tool logs', 'deep', 'run.log')
        result = folder.run('/Log "%RUN_LOGS%\\deep\\run.log"', extra_env={
            'RUN_LOGS': harness.win_path(os.path.join(folder.root, 'tool logs'))})
        self.assertEqual(0, result.code)
        self.assertFalse(os.path.exists(folder.log_path), 'SETUP_LOG is not written')
        self.assertEqual(['Installation started: Demo Package\r\n',
                          '  Command = "%s" %s\r\n' % (harness.win_path(os.path.join(folder.path, 'pkg.exe')),
                                                       folder.fill('/record:{record}')),
                          'Installation succeeded: Demo Package\r\n'],
                         harness.strip_frame(self, folder.log_messages(target)))
        self.assertEqual(before, self.temporary_logs(), 'the temporary log was handed over')

    def test_deploy_mode_appends_to_the_path_given(self):
        folder = harness.SetupFolder(self.prefix, self.ini('SETUP_MODE=DEPLOY\n'), {'pkg.exe': PKG})
        shared = os.path.join(folder.root, 'shared.log')
        for _ in range(2):
            self.assertEqual(0, folder.run('/Log "%s" /Silent' % harness.win_path(shared)).code)
        messages = folder.log_messages(shared)
        self.assertEqual(2, messages.count(harness.FOOTER), 'two runs in the one file')
        self.assertEqual(['\r\n'], [m for m in messages if not m.startswith(('=', 'Install', '  '))],
                         'an empty line parts the runs')
        self.assertFalse(os.path.exists(folder.log_path))

    def test_a_log_switch_without_a_value_leaves_setup_log(self):
        folder = harness.SetupFolder(self.prefix, self.ini(), {'pkg.exe': PKG})
        result = folder.run('/Log')
        self.assertEqual(0, result.code)
        self.assertIn('Installation succeeded: Demo Package\r\n', result.log())

    def test_a_path_too_long_keeps_the_log_in_the_temporary_folder(self):
        folder = harness.SetupFolder(self.prefix, self.ini(), {'pkg.exe': PKG})
        for what, path in (('too long once expanded', 'C:\\%s\\run.log' % ('x' * 300)),
                           ('too long for its field', 'C:\\%s\\run.log' % ('y' * 1100))):
            with self.subTest(what):
                before = self.temporary_logs()
                result = folder.run('/Log ' + path)
                self.assertEqual(0, result.code, 'the run goes on')
                self.assertFalse(os.path.exists(folder.log_path), 'SETUP_LOG is not taken instead')
                new = self.temporary_logs() - before
                self.assertEqual(1, len(new), 'the log stays in the temporary folder')
                log = new.pop()
                entries = folder.log_entries(log)
                self.assertEqual('Refused: the log path given with /Log is too long for a path; this '
                                 'log stays in the temporary folder as C:\\users\\%s\\Temp\\%s\r\n'
                                 % (getpass.getuser(), os.path.basename(log)), entries[1])
                self.assertEqual('Installation started: Demo Package\r\n', entries[2])

    def test_the_checker_plans_the_log_and_the_silence_of_the_switches(self):
        folder = harness.SetupFolder(self.prefix, self.ini('SETUP_STARTUP_MESSAGE=YES\n'),
                                     {'pkg.exe': PKG})
        settings = os.path.join(folder.path, 'setup.ini')
        code, output = self.prefix.wine([CHECK_EXE, '--json', harness.win_path(settings)])
        plain = harness.check_document(output)
        self.assertEqual(harness.win_path(folder.log_path), plain['log']['final'])
        self.assertTrue(plain['preflight']['noticeShown'])
        code, output = self.prefix.wine([CHECK_EXE, '--json', harness.win_path(settings),
                                         '/Silent', '/Log', 'D:\\tool\\run.log'])
        report = harness.check_document(output)
        self.assertEqual(plain['settings'], report['settings'], 'the same settings file')
        self.assertEqual('D:\\tool\\run.log', report['log']['final'])
        self.assertFalse(report['preflight']['noticeShown'])


class UninstallSwitchTest(harness.PrefixTestCase):
    def test_uninstall_is_refused_with_a_line_that_names_the_key(self):
        cases = [('without SETUP_REGISTER', '', '/Uninstall', NOT_REGISTERED),
                 ('SETUP_REGISTER=NO', 'SETUP_REGISTER=NO\n', '-uninstall', NOT_REGISTERED),
                 ('SETUP_REGISTER=YES without the suite\'s code and version',
                  'SETUP_REGISTER=YES\n', '/UNINSTALL /Silent', INCOMPLETE)]
        for what, extra, switches, refusal in cases:
            with self.subTest(what):
                result_file = 'SETUP_RESULT_FILE={root}\\result.json\n'
                folder = harness.SetupFolder(
                    self.prefix, setup_section('Pkg', extra + result_file) +
                    package_ini('Pkg', 'Pkg', 'pkg.exe', '/record:{record}',
                                INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}'),
                    {'pkg.exe': PKG})
                result = folder.run(switches)
                self.assertEqual(1603, result.code)
                self.assertEqual([refusal], harness.strip_frame(self, uninstall_entries(folder)))
                self.assertEqual([], folder.recorded_calls(), 'nothing installed, nothing undone')
                document = harness.result_document(os.path.join(folder.root, 'result.json'))
                self.assertEqual(('ended', 1603, refusal.rstrip('\r\n')),
                                 (document['state'], document['exitCode'], document['refusal']))

    def test_uninstall_names_the_settings_file_that_follows(self):
        folder = harness.SetupFolder(self.prefix, None, {'pkg.exe': PKG})
        folder.write_ini(setup_section('Pkg') + package_ini('Pkg', 'Pkg', 'pkg.exe', '/record:{record}'),
                         'suite.ini')
        result = folder.run('/Uninstall suite.ini')
        self.assertEqual(1603, result.code)
        self.assertEqual([NOT_REGISTERED], harness.strip_frame(self, uninstall_entries(folder)),
                         'suite.ini was read: without it the run ends before its log')


if __name__ == '__main__':
    unittest.main()
