"""The end of a run that needs a restart: text 115 logged in a silent run or asked in a real
box under Xvfb, the restart request (recorded by the stand-in program in place of the real
call, which would end every program of the prefix), and the after-restart command in the
prefix's real RunOnce key."""
import os
import unittest

import harness
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE
RUN_ONCE = r'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce'
TEXT_115 = ('You must restart your system for the configuration changes to take effect. Click Yes '
            'to restart now or No if you plan to manually restart later.')
AFTER = r'C:\Program Files\Demo\resume.exe /continue "phase 2"'


def ini(packages, silent=True):
    """packages: (section, arguments, undo arguments or None)."""
    text = ('[SETUP]\nSETUP_PRODUCT_NAME=Restart Demo\nSETUP_PRODUCT_NAMES=%s\nSETUP_LOG={log}\n%s'
            % (','.join(p[0] for p in packages), 'SETUP_UI_MODE=SILENT\n' if silent else ''))
    for section, arguments, undo in packages:
        keys = {}
        if undo is not None:
            keys = {'INSTALL_UNDO_CMD': 'pkg.exe', 'INSTALL_UNDO_CMD_ARGS': undo + ' /record:{record}'}
        text += package_ini(section, section, 'pkg.exe', arguments + ' /record:{record}', **keys)
    return text


def after_restart(command):
    # The launcher hands the command line over exactly; the value is quoted as one argument.
    return '/R "%s"' % command.replace('"', '\\"')


class RestartCase(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def create_run_once_key(self):
        code, out = self.prefix.wine(['reg', 'add', RUN_ONCE, '/f'])
        self.assertEqual(0, code, out)

    def run_once_value(self):
        """The value "Vantrel Setup" as the registry holds it, None without it; False when the
        key itself is missing."""
        exported = self.prefix.reg_export(RUN_ONCE)
        if exported is None:
            return False
        for line in exported.splitlines():
            if line.startswith('"Vantrel Setup"='):
                value = line.split('=', 1)[1]
                self.assertTrue(value.startswith('"') and value.endswith('"'), 'a REG_SZ: %s' % value)
                return value[1:-1].replace('\\"', '"').replace('\\\\', '\\')
        return None

    def folder(self, text, program=harness.SETUP_EXE):
        return harness.SetupFolder(self.prefix, text, {'pkg.exe': PKG}, program=program)


class SilentRestartTest(RestartCase):
    def test_a_silent_run_logs_the_question_and_registers_the_command_where_the_key_exists(self):
        folder = self.folder(ini([('Needs', '/exit:3010', None)]))
        result = folder.run(after_restart(AFTER))
        self.assertEqual(0, result.code, 'a restart is still success')
        entries = result.entries()
        self.assertEqual(['Installation succeeded: Needs\r\n', '[Info] Reboot is required\r\n',
                          TEXT_115, harness.FOOTER], entries[-4:])
        self.assertRegex(result.log_text(), r'manually restart later\.\[[^\r\n]+\] =+ Installation ended')
        self.assertFalse(self.run_once_value(), 'the key is not created')

        self.create_run_once_key()
        result = self.folder(ini([('Needs', '/exit:3010', None)])).run(after_restart(AFTER))
        self.assertEqual(0, result.code)
        self.assertEqual(AFTER, self.run_once_value(), 'the command exactly as given')
        self.assertEqual(['Installation started: Needs\r\n'], [
            e for e in result.entries() if 'RunOnce' in e or e.startswith('Installation started')],
            'nothing logged about the value')

        # A second run replaces the first one's command.
        second = r'C:\Other\next.exe'
        self.assertEqual(0, self.folder(ini([('Needs', '/exit:3010', None)])).run(
            after_restart(second)).code)
        self.assertEqual(second, self.run_once_value())

    def test_no_restart_needed_or_no_command(self):
        self.create_run_once_key()
        result = self.folder(ini([('Fine', '/exit:0', None)])).run(after_restart(AFTER))
        self.assertEqual(0, result.code)
        self.assertNotIn(TEXT_115, result.log_text())
        self.assertIsNone(self.run_once_value(), 'no restart needed: no value')

        result = self.folder(ini([('Needs', '/exit:3010', None)])).run()
        self.assertEqual(0, result.code)
        self.assertIn(TEXT_115, result.entries())
        self.assertIsNone(self.run_once_value(), 'no command: no value')

    def test_a_failed_run_that_needs_a_restart_asks_after_the_rollback(self):
        cases = [
            ('a 3010 before the abort', [('First', '/exit:3010', '/undo'), ('Second', '/exit:1603', None)]),
            ('an undo command that returns 3010', [('First', '/exit:0', '/undo /exit:3010'),
                                                   ('Second', '/exit:1603', None)]),
        ]
        self.create_run_once_key()
        for what, packages in cases:
            with self.subTest(what):
                result = self.folder(ini(packages)).run(after_restart(AFTER))
                self.assertEqual(1603, result.code, 'the offer leaves the exit code')
                entries = result.entries()
                self.assertEqual(['Rollback started: First\r\n'],
                                 [e for e in entries if e.startswith('Rollback started')])
                self.assertEqual(['Rollback succeeded: First\r\n', TEXT_115, harness.FOOTER],
                                 entries[-3:], what)
                self.assertEqual(AFTER, self.run_once_value())


def setUpModule():
    global display
    display = harness.Display()


def tearDownModule():
    display.close()


class AskedRestartTest(RestartCase):
    def setUp(self):
        super().setUp()
        self.prefix.display = display.name
        self.create_run_once_key()
        self.record = os.path.join(self.prefix.root, 'restart.txt')

    def question(self):
        windows, _ = harness.window_info(self.prefix)
        for w in windows:
            if w['visible'] and any(c.get('text', '').startswith('You must restart') for c in w['controls']):
                return w
        return None

    def answer(self, key):
        code, found = display.xdotool('search', '--sync', '--onlyvisible', '--name', harness.CAPTION)
        self.assertEqual(0, code)
        for window in found.split():
            display.xdotool('windowfocus', '--sync', window)
        self.assertEqual(0, display.xdotool('key', key)[0])

    def requests(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def start(self, packages, extra_env=None):
        folder = self.folder(ini(packages, silent=False), program=harness.RESTART_STAND_IN)
        env = {'SETUP_RESTART_RECORD': harness.win_path(self.record)}
        env.update(extra_env or {})
        return folder, folder.start(after_restart(AFTER), extra_env=env)

    def test_the_question_comes_after_the_window_is_gone_and_no_does_not_restart(self):
        folder, running = self.start([('Needs', '/exit:3010', None)])
        box = wait_for(self.question, what='the restart question')
        windows, _ = harness.window_info(self.prefix)
        self.assertFalse(any(c['id'] == 1001 for w in windows for c in w['controls']),
                         'the progress window is destroyed before the question')
        self.assertEqual(['Yes', 'No'], [c['text'].replace('&', '') for c in box['controls']
                                         if c['class'] == 'Button'])
        display.screenshot('restart-question')
        self.answer('n')
        result = running.wait(timeout=60)
        self.assertEqual(0, result.code)
        self.assertEqual([], self.requests(), 'No: no restart')
        self.assertEqual(AFTER, self.run_once_value(), 'the command is registered all the same')
        self.assertNotIn(TEXT_115, result.log_text(), 'asked, not logged')

    def test_yes_registers_the_command_then_requests_the_restart(self):
        folder, running = self.start([('Needs', '/exit:3010', None)])
        wait_for(self.question, what='the restart question')
        self.answer('y')
        result = running.wait(timeout=60)
        self.assertEqual(0, result.code)
        self.assertEqual(['restart flags=0x2 reason=0x84040002 runonce=present'], self.requests(),
                         'EWX_REBOOT with the planned-installation reason, after the value: the '
                         'shutdown it starts cannot lose it')
        self.assertEqual(AFTER, self.run_once_value())
        self.assertEqual(['Installation succeeded: Needs\r\n', '[Info] Reboot is required\r\n',
                          harness.FOOTER], result.entries()[-3:])

    def test_a_refused_restart_is_logged_and_changes_nothing_else(self):
        folder, running = self.start([('Needs', '/exit:3010', None)],
                                     extra_env={'SETUP_RESTART_REFUSE': '1314'})
        wait_for(self.question, what='the restart question')
        self.answer('y')
        result = running.wait(timeout=60)
        self.assertEqual(0, result.code, 'the exit code stays')
        self.assertEqual(['restart flags=0x2 reason=0x84040002 runonce=present'], self.requests())
        self.assertEqual(['[Info] Reboot is required\r\n', harness.error_line(1314) + '…',
                          harness.FOOTER], harness.normalize_errors(result.entries()[-3:]))
        self.assertTrue(result.entries()[-2].endswith('\r\n'), 'the error line ends')
        self.assertEqual(AFTER, self.run_once_value())

    def test_a_failed_run_asks_after_the_abort_message_and_the_rollback(self):
        folder, running = self.start([('First', '/exit:3010', '/undo'), ('Second', '/exit:1603', None)])

        def abort_box():
            windows, _ = harness.window_info(self.prefix)
            return next((w for w in windows if w['visible'] and any(
                'installation is aborted' in c.get('text', '') for c in w['controls'])), None)

        wait_for(abort_box, what='the abort message')
        self.assertFalse(any('/undo' in c for c in folder.recorded_calls()), 'no rollback yet')
        self.answer('Return')
        wait_for(self.question, what='the restart question')
        self.assertTrue(any('/undo' in c for c in folder.recorded_calls()), 'the rollback ran first')
        self.answer('n')
        self.assertEqual(1603, running.wait(timeout=60).code)
        self.assertEqual([], self.requests())
        self.assertEqual(AFTER, self.run_once_value())


if __name__ == '__main__':
    unittest.main()
