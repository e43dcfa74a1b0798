"""Programs that hold the files a package replaces: found by image name and folder before the
package's command (and before its undo), refused, waited for or closed when the run is silent,
and asked to close through a window of their own when a person is at the machine."""
import os
import shutil
import time
import unittest

import harness
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE
RESULT = 'SETUP_RESULT_FILE={root}\\result.json\n'


def setup_section(names, silent=True, extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Demo Product\nSETUP_PRODUCT_NAMES=%s\n%sSETUP_LOG={log}\n'
            % (names, 'SETUP_UI_MODE=SILENT\n' if silent else '') + RESULT + extra)


class AppsInUseCase:
    """Running programs in the test's prefix: copies of the test package under a folder of its
    drive C, each started through wine and stopped again at the end of the test."""

    def start_app(self, folder, name='app.exe', arguments='', record=None):
        """Starts a copy of the test package as folder\\name (a folder under drive C, written
        with backslashes); gives the Windows path of the copy."""
        unix_folder = os.path.join(self.prefix.drive_c, *folder.split('\\'))
        os.makedirs(unix_folder, exist_ok=True)
        path = os.path.join(unix_folder, name)
        if not os.path.exists(path):
            shutil.copy(PKG, path)
        record = record or os.path.join(self.prefix.root, 'apps.txt')
        before = self.app_records(record)
        process = self.prefix.start_wine(['C:\\%s\\%s' % (folder, name), '/record:%s'
                                          % harness.win_path(record)] + arguments.split())
        self.apps.append(process)
        # Started once it has written its record line.
        wait_for(lambda: len(self.app_records(record)) > len(before), what='%s to start' % name)
        return 'C:\\%s\\%s' % (folder, name)

    @staticmethod
    def app_records(path=None):
        if not os.path.exists(path):
            return []
        with open(path, encoding='utf-8') as f:
            return [line.rstrip('\n') for line in f]

    def stop_apps(self):
        for process in self.apps:
            if process.poll() is None:
                process.kill()
        for process in self.apps:
            try:
                process.wait(timeout=30)
            except Exception:
                pass
        self.prefix.kill_program('app.exe')
        self.prefix.kill_program('helper.exe')

    def running(self, name='app.exe'):
        return harness.find_process(self.prefix.path, name) is not None

    def result(self, folder):
        return harness.result_document(os.path.join(folder.root, 'result.json'))

    def messages(self, result):
        return harness.normalize_errors(harness.strip_frame(self, result.log()))

    @staticmethod
    def closed_apps(document, section='P1'):
        package = next(p for p in document['packages'] if p['section'] == section)
        return [(a['image'], a['action']) for a in package['closedApps']]

    @staticmethod
    def info_lines(messages, *starts):
        return [m for m in messages if m.startswith(starts)]


class SilentAppsInUseTest(AppsInUseCase, unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)
        self.apps = []
        self.addCleanup(self.stop_apps)

    def folder(self, extra='', keys=None, names='P1', more=''):
        keys = dict(keys or {})
        keys.setdefault('INSTALL_CLOSE_APPS', 'app.exe, My Helper.exe')
        ini = (setup_section(names, extra=extra) +
               package_ini('P1', 'Package One', 'one.exe', '/record:{record}', **keys) + more)
        return harness.SetupFolder(self.prefix, ini, {'one.exe': PKG, 'two.exe': PKG})

    def test_without_a_listed_program_running_the_package_runs_and_says_so(self):
        folder = self.folder()
        result = folder.run()
        self.assertEqual(0, result.code)
        messages = self.messages(result)
        self.assertEqual('[Info] None of the programs to close runs: app.exe, My Helper.exe\r\n',
                         messages[1])
        self.assertEqual(1, len(folder.recorded_calls()))
        self.assertEqual([], self.closed_apps(self.result(folder)))

    def test_refuse_is_the_default_and_ends_with_the_retry_code(self):
        self.start_app('Vendor\\App', arguments='/delay:300000')
        folder = self.folder()
        result = folder.run()
        self.assertEqual(1618, result.code, 'the code a deployment tool retries later')
        self.assertEqual([], folder.recorded_calls(), 'the package is not started')
        messages = self.messages(result)
        pid = self.result(folder)['packages'][0]['closedApps'][0]['processId']
        self.assertEqual([
            'Installation started: Package One\r\n',
            '[Info] Running: app.exe (process %d)\r\n' % pid,
            '[Info] Left running: app.exe (process %d)\r\n' % pid,
            'Refused: Package One is not installed while programs that hold its files run '
            '(SETUP_CLOSE_APPS_SILENT=REFUSE)\r\n',
            harness.error_line(32) + '…',
            'Installation failed: Package One\r\n',
            'Installation aborted\r\n',
        ], messages)
        document = self.result(folder)
        self.assertEqual(1618, document['exitCode'])
        package = document['packages'][0]
        self.assertEqual('failed', package['verdict'])
        self.assertIsNone(package['exitCode'], 'its command never ran')
        self.assertEqual([{'image': 'app.exe', 'processId': pid, 'action': 'left running'}],
                         package['closedApps'])
        self.assertTrue(self.running(), 'REFUSE never touches the program')

    def test_a_refused_package_whose_failure_is_ignored_stays_ignored(self):
        self.start_app('Vendor\\App', name='My Helper.exe', arguments='/delay:300000')
        folder = self.folder(names='P1,P2', keys={'INSTALL_IGNORE_FAILURE': 'YES'},
                             more=package_ini('P2', 'Package Two', 'two.exe', '/record:{record}'))
        result = folder.run()
        self.assertEqual(0, result.code)
        calls = folder.recorded_calls()
        self.assertEqual(1, len(calls))
        self.assertIn('two.exe', calls[0])
        document = self.result(folder)
        self.assertEqual('failure ignored', document['packages'][0]['verdict'])
        self.assertEqual([('My Helper.exe', 'left running')], self.closed_apps(document))

    def test_wait_lets_a_program_that_exits_by_itself_go_first(self):
        self.start_app('Vendor\\App', arguments='/delay:3000')
        folder = self.folder(extra='SETUP_CLOSE_APPS_SILENT=WAIT\nSETUP_CLOSE_APPS_WAIT=3600\n')
        # The wait allows an hour: only the program's end lets the run go on within the test's time.
        result = folder.run(timeout=600)
        self.assertEqual(0, result.code)
        self.assertEqual(1, len(folder.recorded_calls()), 'the package ran after it')
        messages = self.messages(result)
        self.assertIn('[Info] Waiting up to 3600 seconds for them to exit\r\n', messages)
        self.assertEqual([('app.exe', 'exited')], self.closed_apps(self.result(folder)))

    def test_wait_ends_as_refuse_when_the_time_is_up(self):
        self.start_app('Vendor\\App', arguments='/delay:300000')
        folder = self.folder(extra='SETUP_CLOSE_APPS_SILENT=wait\nSETUP_CLOSE_APPS_WAIT=2\n')
        result = folder.run()
        self.assertEqual(1618, result.code)
        self.assertEqual([], folder.recorded_calls())
        messages = self.messages(result)
        self.assertIn('[Info] Waiting up to 2 seconds for them to exit\r\n', messages)
        self.assertIn('Refused: Package One is not installed while programs that hold its files '
                      'run (SETUP_CLOSE_APPS_SILENT=WAIT)\r\n', messages)
        self.assertTrue(self.running(), 'WAIT never ends a program')

    def test_only_programs_started_from_under_the_folder_count(self):
        # The same file name in another folder is another program.
        self.start_app('Other\\Place', arguments='/delay:300000')
        folder = self.folder(keys={'INSTALL_CLOSE_APPS_IN': '%ProgramFiles%\\Vendor\\App'})
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(1, len(folder.recorded_calls()))
        # Without INSTALL_DETECT_VIEW either program folder counts: here the 64-bit one, which
        # this 32-bit program's %ProgramFiles% does not name.
        self.start_app('Program Files\\Vendor\\App\\bin', arguments='/delay:300000')
        result = folder.run()
        self.assertEqual(1618, result.code)
        document = self.result(folder)
        self.assertEqual([('app.exe', 'left running')], self.closed_apps(document))

    def test_the_view_of_the_detection_rule_narrows_the_folder(self):
        self.start_app('Program Files\\Vendor\\App', arguments='/delay:300000')
        folder = self.folder(keys={'INSTALL_CLOSE_APPS_IN': '%ProgramFiles%\\Vendor\\App',
                                   'INSTALL_DETECT_VIEW': '32'})
        self.assertEqual(0, folder.run().code, 'the 64-bit folder is not in the 32-bit view')
        folder = self.folder(keys={'INSTALL_CLOSE_APPS_IN': '%ProgramFiles%\\Vendor\\App',
                                   'INSTALL_DETECT_VIEW': '64'})
        self.assertEqual(1618, folder.run().code)

    def test_explorer_is_never_asked_nor_ended(self):
        # A program of that name is taken for the desktop wherever it runs from.
        self.start_app('Vendor\\App', name='explorer.exe', arguments='/window:Desktop /delay:300000')
        self.start_app('Vendor\\App', arguments='/delay:300000')
        folder = self.folder(keys={'INSTALL_CLOSE_APPS': 'explorer.exe;app.exe'},
                             extra='SETUP_CLOSE_APPS_SILENT=CLOSE\nSETUP_CLOSE_APPS_WAIT=1\n')
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual([('app.exe', 'ended')], self.closed_apps(self.result(folder)))
        self.assertTrue(self.running('explorer.exe'), 'never ended')
        self.assertFalse(any('WM_CLOSE' in r for r in
                             self.app_records(os.path.join(self.prefix.root, 'apps.txt'))))

    def test_the_checkers_plan_is_the_runs(self):
        self.start_app('Program Files (x86)\\Vendor\\App', arguments='/delay:300000')
        self.start_app('Elsewhere', arguments='/delay:300000')
        folder = self.folder(extra='SETUP_CLOSE_APPS_SILENT=WAIT\nSETUP_CLOSE_APPS_WAIT=2\n',
                             keys={'INSTALL_CLOSE_APPS_IN': '%ProgramFiles%\\Vendor'})
        code, plan = harness.check_plan(self.prefix, folder)
        close = plan['packages'][0]['closeApps']
        self.assertEqual('app.exe, My Helper.exe', close['names'])
        self.assertEqual([{'view': '64-bit folders', 'path': 'C:\\Program Files\\Vendor'},
                          {'view': '32-bit folders', 'path': 'C:\\Program Files (x86)\\Vendor'}],
                         close['folders'], 'either program folder counts without a view')
        self.assertEqual(1, len(close['runningNow']), 'the copy elsewhere does not count')
        self.assertEqual(('WAIT', 2), (close['silent'], close['waitSeconds']))
        self.assertEqual('waits up to 2 seconds for them to exit; if any still runs, the package '
                         'is not started and the run ends with 1618 (after its rollback)',
                         close['silentDoes'])
        self.assertIn('Close them', close['personDoes'])
        result = folder.run()
        self.assertEqual(1618, result.code)
        pid = self.result(folder)['packages'][0]['closedApps'][0]['processId']
        self.assertEqual(['app.exe (process %d)' % pid], close['runningNow'],
                         'the plan names the process the run found')

    def test_the_checker_warns_of_names_no_process_has(self):
        folder = self.folder(keys={'INSTALL_CLOSE_APPS':
                                   'C:\\Apps\\app.exe; *.exe, explorer.exe, helper, ok.exe'})
        _, plan = harness.check_plan(self.prefix, folder)
        warnings = [f['message'] for f in plan['findings'] if f['key'] == 'INSTALL_CLOSE_APPS']
        self.assertEqual(4, len(warnings), warnings)
        self.assertTrue(warnings[0].startswith('"C:\\Apps\\app.exe" is no program file name'))
        self.assertTrue(warnings[1].startswith('"*.exe" is no program file name'))
        self.assertTrue(warnings[2].startswith('explorer.exe is the user\'s desktop'))
        self.assertTrue(warnings[3].startswith('"helper" is no program file name'))

    def test_a_services_process_is_named_and_counted_as_running_never_ended(self):
        # Wine runs its Plug and Play service in a process of its own.
        self.prefix.wine(['cmd', '/c', 'exit'])
        self.assertTrue(self.running('plugplay.exe'))
        folder = self.folder(keys={'INSTALL_CLOSE_APPS': 'plugplay.exe'},
                             extra='SETUP_CLOSE_APPS_SILENT=CLOSE\nSETUP_CLOSE_APPS_WAIT=1\n')
        result = folder.run()
        self.assertEqual(1618, result.code)
        messages = self.messages(result)
        pid = self.result(folder)['packages'][0]['closedApps'][0]['processId']
        self.assertIn('[Info] Running: plugplay.exe (process %d); it belongs to a service and is '
                      'not closed\r\n' % pid, messages)
        self.assertFalse(any(m.startswith(('[Info] Asked', '[Info] Ended')) for m in messages))
        self.assertEqual([('plugplay.exe', 'left running')], self.closed_apps(self.result(folder)))
        self.assertTrue(self.running('plugplay.exe'))

    def test_the_suites_uninstall_looks_before_each_undo_and_ends_with_the_retry_code(self):
        ini = (setup_section('P1', extra='SETUP_REGISTER=YES\n'
                             'SETUP_SUITE_CODE={5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F88}\n'
                             'SETUP_SUITE_VERSION=1.0.0.0\n') +
               package_ini('P1', 'Package One', 'one.exe', '/record:{record}',
                           INSTALL_UNDO_CMD='one.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}',
                           INSTALL_CLOSE_APPS='app.exe',
                           INSTALL_CLOSE_APPS_IN='%ProgramFiles%\\Vendor'))
        folder = harness.SetupFolder(self.prefix, ini, {'one.exe': PKG})
        self.assertEqual(0, folder.run().code)
        self.start_app('Program Files (x86)\\Vendor\\App', arguments='/delay:300000')
        uninstall_log = os.path.join(folder.root, 'setup-uninstall.log')
        result = folder.run('/Uninstall /Silent')
        self.assertEqual(1618, result.code, 'a deployment tool retries the uninstall later')
        self.assertFalse(any('/undo' in c for c in folder.recorded_calls()))
        lines = harness.normalize_errors(harness.strip_frame(self, folder.log_messages(uninstall_log)))
        document = self.result(folder)
        pid = document['packages'][0]['closedApps'][0]['processId']
        self.assertEqual([
            '[Info] Running: app.exe (process %d)\r\n' % pid,
            '[Info] Left running: app.exe (process %d)\r\n' % pid,
            'Refused: Package One is not removed while programs that hold its files run '
            '(SETUP_CLOSE_APPS_SILENT=REFUSE)\r\n',
            harness.error_line(32) + '…',
            'Removal failed: Package One\r\n',
            'Uninstall failed: what remains of Demo Product stays registered\r\n',
        ], lines[1:])
        package = document['packages'][0]
        self.assertEqual(('removal failed', None), (package['verdict'], package['undoExitCode']))
        # Once the program has gone, the same command removes the package.
        self.stop_apps()
        self.assertEqual(0, folder.run('/Uninstall /Silent').code)
        self.assertTrue(folder.recorded_calls()[-1].endswith('/undo /record:' + folder.fill('{record}')))

    def test_a_listed_program_before_an_undo_keeps_the_undo_from_running(self):
        go = os.path.join(self.prefix.root, 'go')
        ini = (setup_section('P1,P2') +
               package_ini('P1', 'Package One', 'one.exe', '/record:{record}',
                           INSTALL_UNDO_CMD='one.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}',
                           INSTALL_CLOSE_APPS='app.exe') +
               package_ini('P2', 'Package Two', 'two.exe',
                           '/until:%s /exit:1603 /record:{record}' % harness.win_path(go)))
        folder = harness.SetupFolder(self.prefix, ini, {'one.exe': PKG, 'two.exe': PKG})
        running = folder.start()
        wait_for(lambda: len(folder.recorded_calls()) == 2, what='package two')
        self.start_app('Vendor\\App', arguments='/delay:300000')
        open(go, 'w').close()
        result = running.wait()
        self.assertEqual(1603, result.code, 'the failure of package two ended the run')
        self.assertFalse(any('/undo' in c for c in folder.recorded_calls()), 'no undo ran')
        messages = self.messages(result)
        package = self.result(folder)['packages'][0]
        pid = package['closedApps'][0]['processId']
        start = messages.index('Rollback started: Package One\r\n')
        self.assertEqual([
            'Rollback started: Package One\r\n',
            '[Info] Running: app.exe (process %d)\r\n' % pid,
            '[Info] Left running: app.exe (process %d)\r\n' % pid,
            'Refused: Package One is not removed while programs that hold its files run '
            '(SETUP_CLOSE_APPS_SILENT=REFUSE)\r\n',
            'Rollback failed: Package One\r\n',
            harness.error_line(32) + '…',
        ], messages[start:])
        self.assertEqual('rollback failed', package['verdict'])
        self.assertEqual(0, package['exitCode'], 'its install ran')
        self.assertIsNone(package['undoExitCode'], 'its undo did not')
        self.assertEqual([{'image': 'app.exe', 'processId': pid, 'action': 'left running'}],
                         package['closedApps'], 'nothing ran before the install')

def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


class WindowedAppsInUseTest(AppsInUseCase, unittest.TestCase):
    """Programs with windows, and the window that asks a person to close them, under a private
    X server."""

    @classmethod
    def setUpClass(cls):
        cls.display = harness.Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.prefix = harness.Prefix()
        self.prefix.display = self.display.name
        self.addCleanup(self.prefix.close)
        self.apps = []
        self.addCleanup(self.stop_apps)
        self.records = os.path.join(self.prefix.root, 'apps.txt')

    def folder(self, silent, extra='', names='app.exe, My Helper.exe', program=harness.SETUP_EXE):
        ini = (setup_section('P1', silent=silent, extra=extra) +
               package_ini('P1', 'Package One', 'one.exe', '/record:{record}',
                           INSTALL_CLOSE_APPS=names,
                           INSTALL_CLOSE_APPS_IN='%ProgramFiles%\\Vendor'))
        return harness.SetupFolder(self.prefix, ini, {'one.exe': PKG}, program=program)

    def dialog(self):
        windows, _ = harness.window_info(self.prefix)
        for w in windows:
            if w['visible'] and any(c['id'] == 1201 for c in w['controls']):
                return w
        return None

    def message_box(self):
        windows, _ = harness.window_info(self.prefix)
        for w in windows:
            if w['visible'] and any('installation is aborted' in c.get('text', '')
                                    for c in w['controls']):
                return w
        return None

    @staticmethod
    def control(window, number):
        return next(c for c in window['controls'] if c['id'] == number)

    def click(self, rect):
        x, y = centre(rect)
        code, _ = self.display.xdotool('mousemove', '--sync', str(x), str(y), 'click', '1')
        self.assertEqual(0, code)

    def program_file_folder(self):
        return 'Program Files (x86)\\Vendor'

    def test_close_asks_each_copy_and_ends_only_the_one_that_will_not_close(self):
        base = self.program_file_folder()
        self.start_app(base + '\\App', arguments='/window:First')
        self.start_app(base + '\\App\\Copy', arguments='/window:Second')
        self.start_app(base + '\\Tools', name='My Helper.exe',
                       arguments='/window:Stubborn /ignoreclose /delay:300000')
        folder = self.folder(True, 'SETUP_CLOSE_APPS_SILENT=CLOSE\nSETUP_CLOSE_APPS_WAIT=3\n')
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(1, len(folder.recorded_calls()), 'the package ran once they had gone')
        self.assertEqual(sorted([('app.exe', 'closed'), ('app.exe', 'closed'),
                                 ('My Helper.exe', 'ended')]),
                         sorted(self.closed_apps(self.result(folder))))
        records = self.app_records(self.records)
        self.assertEqual(2, records.count('WM_CLOSE'), 'each copy was asked through its window')
        self.assertEqual(1, records.count('WM_CLOSE ignored'))
        messages = self.messages(result)
        helper = next(a for a in self.result(folder)['packages'][0]['closedApps']
                      if a['image'] == 'My Helper.exe')['processId']
        self.assertIn('[Info] Asked to close: My Helper.exe (process %d, 1 windows)\r\n' % helper,
                      messages)
        self.assertIn('[Info] Ended: My Helper.exe (process %d), still running after 3 seconds\r\n'
                      % helper, messages)
        self.assertFalse(self.running('app.exe') or self.running('My Helper.exe'))

    def test_close_them_asks_the_programs_and_the_package_runs(self):
        self.start_app(self.program_file_folder() + '\\App', arguments='/window:Report.txt')
        folder = self.folder(False)
        running = folder.start()
        dialog = wait_for(self.dialog, what='the window that lists the programs')
        self.assertEqual('Close these programs before Package One is installed:',
                         self.control(dialog, 1004)['text'])
        self.assertEqual('Report.txt|', self.control(dialog, 1201)['text'], 'listed by its title')
        self.assertEqual(['Close them', 'Retry', 'Cancel'],
                         [self.control(dialog, n)['text'] for n in (1203, 1204, 2)])
        self.assertEqual([], folder.recorded_calls(), 'the package waits')
        self.display.screenshot('close-apps')
        self.click(self.control(dialog, 1203)['rect'])
        result = running.wait()
        self.assertEqual(0, result.code)
        self.assertEqual(['WM_CLOSE'], [r for r in self.app_records(self.records) if 'WM_' in r])
        self.assertEqual([('app.exe', 'closed')], self.closed_apps(self.result(folder)))
        self.assertEqual(1, len(folder.recorded_calls()))

    def test_retry_and_a_program_that_will_not_close_is_offered_again_never_ended(self):
        self.start_app(self.program_file_folder() + '\\App', arguments='/window:Stubborn '
                       '/ignoreclose /delay:300000')
        folder = self.folder(False, 'SETUP_CLOSE_APPS_WAIT=8\n')
        running = folder.start()
        dialog = wait_for(self.dialog, what='the window that lists the programs')
        self.click(self.control(dialog, 1204)['rect'])
        wait_for(lambda: self.control(self.dialog(), 1202)['text'] ==
                 'These programs are still running. Close them, then click Retry.',
                 what='Retry to say they still run')
        self.click(self.control(dialog, 1203)['rect'])
        wait_for(lambda: self.control(self.dialog(), 1203)['enabled'] == '0', what='the wait')
        self.assertEqual('Asking the programs to close; waiting up to 8 seconds ...',
                         self.control(self.dialog(), 1202)['text'])
        again = wait_for(lambda: self.control(self.dialog(), 1203)['enabled'] == '1' and self.dialog(),
                         what='the programs offered again')
        self.assertEqual('Some programs did not close. Save your work in them and close them, then '
                         'click Retry.', self.control(again, 1202)['text'])
        self.assertEqual('Stubborn|', self.control(again, 1201)['text'])
        self.assertTrue(self.running(), 'a person\'s run never ends a program')
        # The person closes it: the list follows, and the run goes on by itself.
        self.prefix.kill_program('app.exe')
        result = running.wait()
        self.assertEqual(0, result.code)
        self.assertEqual([('app.exe', 'closed')], self.closed_apps(self.result(folder)))

    def test_cancel_aborts_the_run_as_the_progress_window_does(self):
        self.start_app(self.program_file_folder() + '\\App', arguments='/window:Open '
                       '/delay:300000')
        folder = self.folder(False)
        running = folder.start()
        dialog = wait_for(self.dialog, what='the window that lists the programs')
        self.click(self.control(dialog, 2)['rect'])
        box = wait_for(self.message_box, what='the abort message')
        self.click(next(c for c in box['controls'] if c['class'] == 'Button')['rect'])
        result = running.wait()
        self.assertEqual(1603, result.code)
        self.assertEqual([], folder.recorded_calls())
        messages = self.messages(result)
        pid = self.result(folder)['packages'][0]['closedApps'][0]['processId']
        self.assertEqual([
            'Installation started: Package One\r\n',
            '[Info] Running: app.exe (process %d)\r\n' % pid,
            '[Info] Left running: app.exe (process %d)\r\n' % pid,
            'User cancelled while programs that hold the files of Package One ran\r\n',
            'User cancelled installation\r\n',
        ], messages)
        self.assertTrue(self.running())

    def test_the_progress_windows_cancel_ends_a_silent_wait(self):
        self.start_app(self.program_file_folder() + '\\App', arguments='/delay:300000')
        folder = self.folder(True, 'SETUP_CLOSE_APPS_SILENT=WAIT\nSETUP_CLOSE_APPS_WAIT=3600\n')
        running = folder.start()
        progress = wait_for(lambda: next((w for w in harness.window_info(self.prefix)[0]
                                          if w['visible'] and any(c['id'] == 1001
                                                                  for c in w['controls'])), None),
                            what='the progress window')
        wait_for(lambda: os.path.exists(folder.log_path) or
                 harness.temporary_logs_holding(self.prefix, 'Waiting up to 3600 seconds'),
                 what='the wait')
        self.click(self.control(progress, 2)['rect'])
        # An hour's wait and a program that runs on: only the Cancel ends the run.
        result = running.wait(timeout=600)
        self.assertEqual(1603, result.code, 'a cancel, not programs in use')
        messages = self.messages(result)
        self.assertIn('[Info] The wait for the programs was cancelled\r\n', messages)
        self.assertEqual('User cancelled installation\r\n', messages[-1])
        self.assertEqual([], folder.recorded_calls())
        self.assertEqual([('app.exe', 'left running')], self.closed_apps(self.result(folder)))

    def test_a_run_in_session_0_follows_the_silent_rule_and_shows_no_window(self):
        self.start_app(self.program_file_folder() + '\\App', arguments='/window:Open '
                       '/delay:300000')
        folder = self.folder(False, program=harness.SESSION_STAND_IN)
        running = folder.start(extra_env={'SETUP_TEST_SESSION0': '1'})
        box = wait_for(self.message_box, what='the abort message')
        self.assertIsNone(self.dialog(), 'nobody would see it')
        self.click(next(c for c in box['controls'] if c['class'] == 'Button')['rect'])
        result = running.wait()
        self.assertEqual(1618, result.code)
        self.assertIn('Refused: Package One is not installed while programs that hold its files '
                      'run (SETUP_CLOSE_APPS_SILENT=REFUSE)\r\n', self.messages(result))

    def test_a_process_the_run_cannot_open_is_named_and_counted_as_running(self):
        self.start_app(self.program_file_folder() + '\\App', arguments='/window:Open '
                       '/delay:300000')
        folder = self.folder(True, 'SETUP_CLOSE_APPS_SILENT=CLOSE\nSETUP_CLOSE_APPS_WAIT=1\n',
                             program=harness.SESSION_STAND_IN)
        result = folder.run(extra_env={'SETUP_TEST_UNOPENABLE': 'APP.EXE'})
        self.assertEqual(1618, result.code)
        messages = self.messages(result)
        pid = self.result(folder)['packages'][0]['closedApps'][0]['processId']
        self.assertIn('[Info] Running: app.exe (process %d); it cannot be opened and is not '
                      'closed\r\n' % pid, messages)
        self.assertFalse(any(m.startswith(('[Info] Asked', '[Info] Ended')) for m in messages))
        self.assertEqual([('app.exe', 'left running')], self.closed_apps(self.result(folder)))
        self.assertTrue(self.running(), 'neither asked nor ended')


if __name__ == '__main__':
    unittest.main()
