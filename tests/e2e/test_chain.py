"""A chain that survives a restart (INSTALL_RESTART_BEFORE_NEXT): the run suspends after a
package that asks for a restart, a run started again before the restart refuses with 350, and
after the machine's restart (the prefix's wineserver stopped; `wineboot -r` alone is none) the
same command, or the one registered in RunOnce, goes on with the next package."""
import os
import unittest

import harness
from harness import package_ini

PKG = harness.TEST_PACKAGE
RUN_ONCE = r'HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
QUESTION = ('You must restart your system for the configuration changes to take effect. Click Yes '
            'to restart now or No if you plan to manually restart later.')


def settings(last='/record:{record}'):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Chain Demo\nSETUP_PRODUCT_NAMES=First,Runtime,Last\n'
            'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\nSETUP_RESULT_FILE={root}\\result.json\n' +
            package_ini('First', 'First', 'pkg.exe', '/exit:0 /record:{record}',
                        INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /exit:0 /record:{record}') +
            package_ini('Runtime', 'Runtime', 'pkg.exe', '/exit:3010 /runtime /record:{record}',
                        INSTALL_RESTART_BEFORE_NEXT='YES',
                        INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /exit:0 /runtime /record:{record}') +
            package_ini('Last', 'Last', 'pkg.exe', last))


class ChainTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)
        self.folder = harness.SetupFolder(self.prefix, settings(), {'pkg.exe': PKG})

    def document(self):
        return harness.result_document(os.path.join(self.folder.root, 'result.json'))

    def verdicts(self):
        return [p['verdict'] for p in self.document()['packages']]

    def run_once_value(self):
        text = self.prefix.reg_export(RUN_ONCE)
        if text is None or '"Vantrel Setup"=' not in text:
            return None
        value = text.split('"Vantrel Setup"="', 1)[1].split('"\r\n', 1)[0]
        return value.replace('\\\\', '\\').replace('\\"', '"')

    def suspend(self):
        result = self.folder.run()
        self.assertEqual(1604, result.code)
        lines = harness.strip_frame(self, result.entries())
        self.assertIn('[Info] Runtime needs the restart before the next package: the chain goes on '
                      'after the restart\r\n', lines)
        self.assertEqual(QUESTION, lines[-1][:len(QUESTION)], 'the restart offered, silent: logged')
        self.assertNotIn('Installation started: Last\r\n', lines)
        document = self.document()
        self.assertEqual((1604, True, False), (document['exitCode'], document['suspended'], document['resumed']))
        self.assertEqual(['installed', 'installed', 'waiting for restart'], self.verdicts())
        self.assertEqual(2, len(self.folder.recorded_calls()))
        return result

    def test_the_same_command_run_again_refuses_until_the_restart_then_goes_on(self):
        self.suspend()
        # Started again before any restart, and after a `wineboot -r` that is none.
        for before in ('again', 'wineboot -r'):
            with self.subTest(before):
                if before != 'again':
                    self.prefix.wine(['wineboot', '-r'])
                result = self.folder.run()
                self.assertEqual(350, result.code)
                lines = harness.strip_frame(self, result.entries())
                self.assertEqual('[Info] The chain of this setup waits for a restart of the computer; it '
                                 'goes on after the restart\r\n', lines[0])
                self.assertEqual(2, len(self.folder.recorded_calls()), 'nothing installed')
                self.assertEqual(350, self.document()['exitCode'])
        _, plan = harness.check_plan(self.prefix, self.folder)
        self.assertEqual(({'state': 'waiting for restart', 'next': 2}, 350),
                         (plan['chain'], plan['plannedExitCode']))
        self.assertEqual([('error', 'INSTALL_RESTART_BEFORE_NEXT')],
                         [(f['severity'], f['key']) for f in plan['findings']])
        self.prefix.restart()
        _, plan = harness.check_plan(self.prefix, self.folder)
        self.assertEqual(({'state': 'goes on after the restart', 'next': 2}, 0),
                         (plan['chain'], plan['plannedExitCode']))
        self.assertEqual(['Installation completed before the restart: First\r\n'], plan['packages'][0]['log'])
        self.assertEqual([False, True, False], [p['restartBeforeNext'] for p in plan['packages']])
        result = self.folder.run()
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, result.log())
        self.assertEqual(['Installation completed before the restart: First\r\n',
                          'Installation completed before the restart: Runtime\r\n',
                          'Installation started: Last\r\n'], lines[:3])
        self.assertEqual(3, len(self.folder.recorded_calls()), 'only the next package ran')
        document = self.document()
        self.assertEqual((0, False, True), (document['exitCode'], document['suspended'], document['resumed']))
        self.assertEqual(['installed before restart', 'installed before restart', 'installed'], self.verdicts())
        self.assertEqual([3010], [p['exitCode'] for p in document['packages'] if p['section'] == 'Runtime'])
        # The chain has ended and its state is gone: the next run is a new chain.
        self.assertEqual(1604, self.folder.run().code)
        self.assertEqual(5, len(self.folder.recorded_calls()))

    def test_the_run_once_command_goes_on_at_the_next_logon(self):
        self.suspend()
        command = self.run_once_value()
        self.assertEqual('"%s"' % harness.win_path(os.path.join(self.folder.path, 'Setup.exe')), command)
        self.prefix.restart()
        # Wine never runs HKCU's RunOnce: the value's command is run as the shell would, from
        # another current directory.
        result = self.folder.run(program=command, cwd=self.prefix.root)
        self.assertEqual(0, result.code)
        self.assertEqual(['installed before restart', 'installed before restart', 'installed'], self.verdicts())

    def test_a_failure_after_the_restart_rolls_back_what_the_chain_installed(self):
        self.suspend()
        self.prefix.restart()
        # The same settings; the last package fails this time (its code from the environment).
        result = self.folder.run(extra_env={'TESTPKG_EXIT_CODE': '1603'})
        self.assertEqual(1603, result.code)
        lines = harness.strip_frame(self, result.log())
        self.assertIn('Rollback started: Runtime\r\n', lines)
        self.assertIn('Rollback started: First\r\n', lines)
        undone = [c for c in self.folder.recorded_calls() if '/undo' in c]
        self.assertEqual(2, len(undone))
        self.assertIn('/runtime', undone[0], 'newest first')
        self.assertEqual(['rolled back', 'rolled back', 'failed'], self.verdicts())
        # Failed, the chain has ended too.
        self.assertEqual(1604, self.folder.run().code, 'a new chain')

    def test_a_command_longer_than_run_once_runs_is_logged_not_cut(self):
        # An override for the first package long enough to make the command too long.
        long_arguments = '/C First:/exit:0_' + 'x' * 250
        result = self.folder.run(long_arguments)
        self.assertEqual(1604, result.code)
        lines = harness.strip_frame(self, result.entries())
        told = [l for l in lines if l.startswith('[Info] The command that goes on with the chain is over 259')]
        self.assertEqual(1, len(told), lines)
        self.assertTrue(told[0].rstrip().endswith('x' * 250), 'the whole command, to run by hand')
        self.assertIsNone(self.run_once_value(), 'nothing cut registered')

    def test_an_administrators_run_trusts_no_state_in_the_users_own_hive(self):
        """A state under HKCU, which any program of the user may write, is not read by a run
        with administrator rights: the chain starts afresh."""
        self.suspend()
        machine = r'HKLM\Software\Wow6432Node\Vantrel Setup'
        exported = os.path.join(self.prefix.root, 'chain.reg')
        code, out = self.prefix.wine(['reg', 'export', machine, harness.win_path(exported), '/y'])
        self.assertEqual(0, code, out)
        with open(exported, 'rb') as f:
            text = f.read().decode('utf-16')
        self.assertIn('Chains', text)
        with open(exported, 'wb') as f:
            f.write(text.replace('HKEY_LOCAL_MACHINE\\Software\\Wow6432Node', 'HKEY_CURRENT_USER\\Software')
                    .replace('HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node', 'HKEY_CURRENT_USER\\Software')
                    .encode('utf-16'))
        self.assertEqual(0, self.prefix.wine(['regedit', '/S', harness.win_path(exported)])[0])
        self.assertIsNotNone(self.prefix.reg_export(r'HKCU\Software\Vantrel Setup\Chains'))
        self.assertEqual(0, self.prefix.wine(['reg', 'delete', machine, '/f'])[0])
        self.prefix.restart()
        self.assertEqual(1604, self.folder.run().code, 'started afresh, suspended again')
        self.assertEqual(4, len(self.folder.recorded_calls()), 'First and Runtime ran again')

    def test_a_changed_settings_file_starts_afresh(self):
        self.suspend()
        self.prefix.restart()
        self.folder.write_ini(settings() + '; changed\n')
        result = self.folder.run()
        self.assertEqual(1604, result.code)
        lines = harness.strip_frame(self, result.entries())
        self.assertEqual('[Info] The settings file changed since its chain was suspended for a restart: '
                         'the chain starts afresh\r\n', lines[0])
        self.assertEqual(4, len(self.folder.recorded_calls()), 'First and Runtime again')


class AnsweredRestartTest(harness.DisplayPrefixTestCase):
    """The restart question of a suspended run answered under Xvfb; the restart stand-in (the
    same program with the restart request recorded) takes the Yes."""

    def question(self):
        windows, _ = harness.window_info(self.prefix)
        return any(w['visible'] and any(c.get('text', '').startswith('You must restart') for c in w['controls'])
                   for w in windows)

    def answer(self, key):
        code, found = self.display.xdotool('search', '--sync', '--onlyvisible', '--name', harness.CAPTION)
        self.assertEqual(0, code)
        for window in found.split():
            self.display.xdotool('windowfocus', '--sync', window)
        self.assertEqual(0, self.display.xdotool('key', key)[0])

    def test_yes_ends_the_suspended_run_with_1641_and_no_with_1604(self):
        for key, code, requested in (('n', 1604, False), ('y', 1641, True)):
            with self.subTest(key=key):
                folder = harness.SetupFolder(self.prefix, settings().replace('SETUP_UI_MODE=SILENT\n', ''),
                                             {'pkg.exe': PKG}, program=harness.RESTART_STAND_IN)
                record = os.path.join(folder.root, 'restart.txt')
                running = folder.start(extra_env={'SETUP_RESTART_RECORD': harness.win_path(record)})
                harness.wait_for(self.question, what='the restart question')
                self.answer(key)
                self.assertEqual(code, running.wait(timeout=60).code)
                self.assertEqual(requested, os.path.exists(record), 'the restart requested')
                document = harness.result_document(os.path.join(folder.root, 'result.json'))
                self.assertEqual((code, True, requested), (document['exitCode'], document['suspended'],
                                                           document['restartRequested']))


if __name__ == '__main__':
    unittest.main()
