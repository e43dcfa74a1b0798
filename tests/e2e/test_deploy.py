"""What deployment tools read from a run: the exit codes that tell a pending restart
(SETUP_RESTART_EXIT_CODES) and the result file for scripts (SETUP_RESULT_FILE), with the real
Setup.exe under Wine."""
import glob
import json
import os
import unittest

import harness
import test_restart as restart
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE


def setup_section(names, extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Deploy Demo\nSETUP_PRODUCT_NAMES=%s\nSETUP_LOG={log}\n%s'
            % (names, extra))


def package(section, arguments, undo=None, **keys):
    if undo is not None:
        keys.update(INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS=undo + ' /record:{record}')
    return package_ini(section, section, 'pkg.exe', arguments + ' /record:{record}', **keys)


class RestartExitCodeTest(restart.RestartCase):
    def test_a_silent_run_that_needs_a_restart_tells_it_only_when_asked_to(self):
        needs = package('Needs', '/exit:3010')
        fine = package('Fine', '/exit:0')
        fails = package('Fails', '/exit:1603')
        cases = [
            # what, packages, extra SETUP keys, exit code
            ('without the key', 'Needs', needs, '', 0),
            ('the key on', 'Needs', needs, 'SETUP_RESTART_EXIT_CODES=YES\n', 3010),
            ('the key on in other letter case', 'Needs', needs, 'SETUP_RESTART_EXIT_CODES=yes\n', 3010),
            ('the key off', 'Needs', needs, 'SETUP_RESTART_EXIT_CODES=NO\n', 0),
            ('the key on, no restart needed', 'Fine', fine, 'SETUP_RESTART_EXIT_CODES=YES\n', 0),
            ('the key on, a failed run that needs a restart', 'Needs,Fails', needs + fails,
             'SETUP_RESTART_EXIT_CODES=YES\n', 1603),
            ('the key on, a refused run', 'Needs', needs,
             'SETUP_RESTART_EXIT_CODES=YES\nSETUP_OSMAJVER=99\n', 1603),
        ]
        logs = {}
        for what, names, packages, extra, code in cases:
            with self.subTest(what):
                folder = self.folder(setup_section(names, 'SETUP_UI_MODE=SILENT\n' + extra) + packages)
                result = folder.run()
                self.assertEqual(code, result.code, what)
                logs[what] = [e.replace(harness.win_path(folder.root), '{root}')
                              for e in result.entries()[1:]]
        self.assertEqual(logs['without the key'], logs['the key on'],
                         'the log is the same line for line: the question is logged')
        self.assertIn(restart.TEXT_115, logs['the key on'])

    def test_the_key_in_a_copy_of_the_settings_passed_as_the_settings_file(self):
        text = setup_section('Needs', 'SETUP_UI_MODE=SILENT\n') + package('Needs', '/exit:3010')
        folder = self.folder(text)
        folder.write_ini(text.replace('[SETUP]\n', '[SETUP]\nSETUP_RESTART_EXIT_CODES=YES\n'),
                         'deploy.ini')
        self.assertEqual(0, folder.run().code, "the vendor's file, unchanged")
        self.assertEqual(3010, folder.run('deploy.ini').code)


def setUpModule():
    global display
    display = harness.Display()
    restart.display = display


def tearDownModule():
    display.close()


class AskedRestartExitCodeTest(restart.RestartCase):
    """The same answers as without the key: only the exit code tells what happened."""

    # The restart tests' own ways of finding and answering the question.
    def setUp(self):
        super().setUp()
        self.prefix.display = display.name
        self.create_run_once_key()
        self.record = os.path.join(self.prefix.root, 'restart.txt')

    question = restart.AskedRestartTest.question
    answer = restart.AskedRestartTest.answer
    requests = restart.AskedRestartTest.requests

    def start(self, packages, extra_env=None):
        text = restart.ini(packages, silent=False).replace(
            '[SETUP]\n', '[SETUP]\nSETUP_RESTART_EXIT_CODES=YES\n')
        folder = self.folder(text, program=harness.RESTART_STAND_IN)
        env = {'SETUP_RESTART_RECORD': harness.win_path(self.record)}
        env.update(extra_env or {})
        return folder, folder.start(restart.after_restart(restart.AFTER), extra_env=env)

    def test_each_answer_gives_its_exit_code(self):
        cases = [
            ('No', 'n', {}, 3010, []),
            ('Yes', 'y', {}, 1641, ['restart flags=0x2 reason=0x84040002 runonce=present']),
            ('Yes, refused by Windows', 'y', {'SETUP_RESTART_REFUSE': '1314'}, 3010,
             ['restart flags=0x2 reason=0x84040002 runonce=present']),
        ]
        for what, key, env, code, requests in cases:
            with self.subTest(what):
                if os.path.exists(self.record):
                    os.remove(self.record)
                _, running = self.start([('Needs', '/exit:3010', None)], extra_env=env)
                wait_for(self.question, what='the restart question')
                self.answer(key)
                self.assertEqual(code, running.wait(timeout=60).code, what)
                self.assertEqual(requests, self.requests(), what)
                self.assertEqual(restart.AFTER, self.run_once_value(), what)


class ResultFileTest(harness.PrefixTestCase):
    def folder(self, text, extra_files=None):
        files = {'pkg.exe': PKG}
        files.update(extra_files or {})
        folder = harness.SetupFolder(self.prefix, text, files)
        self.result_path = os.path.join(folder.root, 'result.json')
        return folder

    def document(self):
        with open(self.result_path, 'rb') as f:
            data = f.read()
        self.assertFalse(data.startswith(b'\xef\xbb\xbf'), 'no byte-order mark')
        return json.loads(data.decode('utf-8'))

    def leftovers(self, folder):
        return glob.glob(os.path.join(folder.root, 'vts*.tmp'))

    def result_key(self):
        return 'SETUP_RESULT_FILE={root}\\result.json\n'

    def entry(self, section, verdict, code, undo=None, restart_=False):
        return {'section': section, 'name': section, 'verdict': verdict, 'exitCode': code,
                'undoExitCode': undo, 'restart': restart_, 'msiLog': None}

    def test_a_successful_run(self):
        text = (setup_section('Done,Skip,Needs', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                package('Done', '/exit:0') +
                package('Skip', '', INSTALL_UPGRADE='MSI', INSTALL_MINIMAL_VERSION='1.0') +
                package('Needs', '/exit:3010'))
        folder = self.folder(text)
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual({
            'state': 'ended', 'exitCode': 0, 'restartRequired': True, 'restartRequested': False,
            'refusal': None, 'log': harness.win_path(folder.log_path),
            'packages': [self.entry('Done', 'installed', 0), self.entry('Skip', 'skipped', None),
                         self.entry('Needs', 'installed', 3010, restart_=True)],
        }, self.document())
        self.assertEqual([], self.leftovers(folder))

    def test_a_failed_run_and_its_rollback(self):
        text = (setup_section('Kept,Broken,Ignored,Fails,Later', 'SETUP_UI_MODE=SILENT\n' +
                              'SETUP_RESTART_EXIT_CODES=YES\n' + self.result_key()) +
                package('Kept', '/exit:0', undo='/exit:0') +
                package('Broken', '/exit:0', undo='/exit:5') +
                package('Ignored', '/exit:2', INSTALL_IGNORE_FAILURE='YES') +
                package('Fails', '/exit:1603') +
                package('Later', '/exit:0'))
        folder = self.folder(text)
        result = folder.run()
        self.assertEqual(1603, result.code)
        document = self.document()
        self.assertEqual([
            self.entry('Kept', 'rolled back', 0, undo=0),
            self.entry('Broken', 'rollback failed', 0, undo=5),
            self.entry('Ignored', 'failure ignored', 2),
            self.entry('Fails', 'failed', 1603),
            self.entry('Later', 'not run', None),
        ], document['packages'])
        self.assertEqual((1603, 'ended', None), (document['exitCode'], document['state'], document['refusal']))

    def test_a_windows_installer_package_names_its_verbose_log(self):
        text = (setup_section('Suite,Tool', 'SETUP_UI_MODE=SILENT\nSETUP_MSI_LOG_FOLDER={root}\\msi\n' +
                              self.result_key()) +
                package_ini('Suite', 'Suite', 'good.msi', '/qn') + package('Tool', '/exit:0'))
        folder = self.folder(text, {'good.msi': os.path.join(harness.FIXTURES, 'good.msi')})
        self.addCleanup(self.prefix.msiexec, '/x', harness.GOOD_PRODUCT_CODE, '/qn')
        self.assertEqual(0, folder.run().code)
        suite, tool = self.document()['packages']
        self.assertEqual(harness.win_path(os.path.join(folder.root, 'msi', 'Suite-install.log')), suite['msiLog'])
        self.assertTrue(os.path.exists(os.path.join(folder.root, 'msi', 'Suite-install.log')))
        self.assertEqual(('installed', 0), (suite['verdict'], suite['exitCode']))
        self.assertIsNone(tool['msiLog'], 'a program has none')

    def test_a_refused_run(self):
        text = (setup_section('One,Two', 'SETUP_UI_MODE=SILENT\nSETUP_OSMAJVER=99\n' + self.result_key()) +
                package('One', '/exit:0') + package('Two', '/exit:0'))
        folder = self.folder(text)
        result = folder.run()
        self.assertEqual(1603, result.code)
        document = self.document()
        refusal = harness.strip_frame(self, result.entries())[0]
        self.assertEqual(refusal, document['refusal'], 'the refusal as logged')
        self.assertIn('minimal system requirements', document['refusal'])
        self.assertEqual([self.entry('One', 'not run', None), self.entry('Two', 'not run', None)],
                         document['packages'])
        self.assertEqual([], folder.recorded_calls())

    def test_a_running_run_replaces_an_older_result_at_once(self):
        text = (setup_section('Slow', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                package('Slow', '/delay:4000'))
        folder = self.folder(text)
        with open(self.result_path, 'w') as f:
            f.write('{"state": "ended", "exitCode": 0, "older": true}')
        running = folder.start()
        wait_for(lambda: folder.recorded_calls(), what='the package')
        document = self.document()
        self.assertEqual(('running', None), (document['state'], document['exitCode']))
        self.assertNotIn('older', document)
        self.assertEqual([self.entry('Slow', 'not run', None)], document['packages'])
        self.assertEqual(0, running.wait().code)
        self.assertEqual(('ended', 0), (self.document()['state'], self.document()['exitCode']))

    def test_names_with_quotes_backslashes_and_accents_are_kept(self):
        name = 'Caf\u00e9 "Tools" C:\\Path'
        text = (setup_section('One', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                package('One', '/exit:0').replace('PRODUCT_NAME=One', 'PRODUCT_NAME=' + name))
        folder = self.folder(text)
        self.assertEqual(0, folder.run().code)
        self.assertEqual(name, self.document()['packages'][0]['name'])

    def test_a_path_that_cannot_be_written_is_logged_and_changes_no_exit_code(self):
        text = (setup_section('One', 'SETUP_UI_MODE=SILENT\nSETUP_RESULT_FILE={root}\\missing\\result.json\n') +
                package('One', '/exit:0'))
        folder = self.folder(text)
        result = folder.run()
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, result.log())
        self.assertEqual('The result file cannot be written: %s\r\n'
                         % harness.win_path(os.path.join(folder.root, 'missing', 'result.json')),
                         lines[0], 'logged once, at once')
        self.assertRegex(lines[1], r'^\[Error: \d+\] ', 'with the reason')
        self.assertEqual(['Installation started: One\r\n', '  Command = "%s" /exit:0 /record:%s\r\n'
                          % (harness.win_path(os.path.join(folder.path, 'pkg.exe')),
                             harness.win_path(folder.record)),
                          'Installation succeeded: One\r\n'], lines[2:])

    def test_the_path_may_name_environment_references(self):
        text = (setup_section('One', 'SETUP_UI_MODE=SILENT\n'
                              'SETUP_RESULT_FILE=%SETUP_TEST_RESULTS%\\result.json\n') +
                package('One', '/exit:0'))
        folder = self.folder(text)
        self.assertEqual(0, folder.run(extra_env={'SETUP_TEST_RESULTS': harness.win_path(folder.root)}).code)
        self.assertEqual('ended', self.document()['state'])


if __name__ == '__main__':
    unittest.main()
