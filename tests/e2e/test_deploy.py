"""What deployment tools read from a run: the exit codes that tell a pending restart
(SETUP_RESTART_EXIT_CODES) and the result file for scripts (SETUP_RESULT_FILE), with the real
Setup.exe under Wine."""
import ctypes
import ctypes.util
import fnmatch
import glob
import json
import os
import select
import struct
import threading
import time
import unittest

import harness
import test_restart as restart
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE


class LinkPlanter:
    """Replaces each new file of the folder whose name matches by a link to the target the
    moment it appears (inotify), as anyone who may write the folder could."""

    IN_CREATE = 0x100

    def __init__(self, folder, patterns, target):
        self.folder, self.patterns, self.target = folder, patterns, target
        libc = ctypes.CDLL(ctypes.util.find_library('c'), use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), 'inotify')
        self.stop_read, self.stop_write = os.pipe()
        self.planted = []
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while True:
            ready, _, _ = select.select([self.fd, self.stop_read], [], [])
            if self.stop_read in ready:
                return
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                continue
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from('iIII', data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b'\0').decode('utf-8', 'replace')
                offset += 16 + length
                path = os.path.join(self.folder, name)
                if not any(fnmatch.fnmatch(name, p) for p in self.patterns) or os.path.islink(path):
                    continue
                try:
                    os.remove(path)
                    os.symlink(self.target, path)
                    self.planted.append(name)
                except OSError:
                    pass

    def close(self):
        os.write(self.stop_write, b'x')
        self.thread.join(10)
        for fd in (self.fd, self.stop_read, self.stop_write):
            os.close(fd)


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
        return harness.result_document(self.result_path)

    def leftovers(self, folder):
        return (glob.glob(os.path.join(folder.root, 'vts*.tmp')) +
                glob.glob(os.path.join(folder.root, 'result.json.*.tmp')))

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
        self.assertTrue(refusal.endswith('\r\n'), 'logged with its line end')
        self.assertEqual(refusal[:-2], document['refusal'], 'the refusal as logged, without the line end')
        self.assertIn('minimal system requirements', document['refusal'])
        self.assertEqual([self.entry('One', 'not run', None), self.entry('Two', 'not run', None)],
                         document['packages'])
        self.assertEqual([], folder.recorded_calls())

    def test_a_catalogue_that_cannot_be_read_is_named_while_the_log_stays_as_it_was(self):
        settings = ('[SETUP]\nSETUP_PRODUCT_NAME=Deploy Demo\nSETUP_LOG={log}\nSETUP_UI_MODE=SILENT\n'
                    + self.result_key())
        runtime = package('Runtime', '/exit:0')
        refused = ('Refused: the arguments given with /C for Runtime are over 1023 characters; the '
                   'catalogue is not read\r\n')
        cases = (
            ('a listed section that does not exist', 'Runtime, Suit',
             runtime + package('Suite', '/exit:0'), '',
             {'cause': 'missing section', 'section': 'Suit', 'key': None}, []),
            ('a listed section without entries', 'Runtime,Suite', runtime + '[Suite]\n', '',
             {'cause': 'missing section', 'section': 'Suite', 'key': None}, []),
            ('a section without PRODUCT_NAME', 'Runtime,Suite',
             runtime + '[Suite]\nINSTALL_CMD=pkg.exe\n', '',
             {'cause': 'missing key', 'section': 'Suite', 'key': 'PRODUCT_NAME'}, []),
            ('a section whose INSTALL_CMD is empty', 'Runtime,Suite',
             runtime + '[Suite]\nPRODUCT_NAME=Suite\nINSTALL_CMD=\n', '',
             {'cause': 'missing key', 'section': 'Suite', 'key': 'INSTALL_CMD'}, []),
            ('no SETUP_PRODUCT_NAMES', None, runtime, '',
             {'cause': 'missing key', 'section': 'SETUP', 'key': 'SETUP_PRODUCT_NAMES'}, []),
            ('arguments given with /C too long for their field', 'Runtime', runtime,
             '/C Runtime:' + 'a' * 1024,
             {'cause': 'override too long', 'section': 'Runtime', 'key': None}, [refused]),
            ('31 names', ','.join(['Runtime'] * 31), runtime, '',
             {'cause': 'too many packages', 'section': 'Runtime', 'key': None}, []),
        )
        for what, names, sections, arguments, cause, lines in cases:
            with self.subTest(what):
                listed = 'SETUP_PRODUCT_NAMES=%s\n' % names if names is not None else ''
                folder = self.folder(settings + listed + sections)
                result = folder.run(arguments)
                self.assertEqual(1603, result.code)
                self.assertEqual(lines, harness.strip_frame(self, result.log()),
                                 'the log is what it always was')
                document = self.document()
                self.assertEqual(cause, document['catalogueError'])
                self.assertEqual(('ended', 1603, None, False),
                                 (document['state'], document['exitCode'], document['refusal'],
                                  document['restartRequired']))
                self.assertTrue(all(p['verdict'] == 'not run' for p in document['packages']))
                self.assertEqual([], folder.recorded_calls())

    def test_a_running_run_replaces_an_older_result_at_once(self):
        folder = self.folder(None)
        release = harness.Release(folder.root)
        self.addCleanup(release)
        folder.write_ini(setup_section('Slow', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                         package('Slow', release.argument))
        with open(self.result_path, 'w') as f:
            f.write('{"state": "ended", "exitCode": 0, "older": true}')
        running = folder.start()
        wait_for(lambda: folder.recorded_calls(), what='the package')
        document = self.document()
        release()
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
        # A file where its folder would be: the folder cannot be made.
        text = (setup_section('One', 'SETUP_UI_MODE=SILENT\nSETUP_RESULT_FILE={root}\\missing\\result.json\n') +
                package('One', '/exit:0'))
        folder = self.folder(text)
        with open(os.path.join(folder.root, 'missing'), 'w') as f:
            f.write('a file, not a folder\n')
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

    def test_a_second_setup_refused_by_the_lock_leaves_the_running_runs_result_alone(self):
        folder = self.folder(None)
        release = harness.Release(folder.root)
        self.addCleanup(release)
        folder.write_ini(setup_section('Slow,Other', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                         package('Slow', release.argument) + package('Other', '/exit:0'))
        running = folder.start()
        wait_for(lambda: folder.recorded_calls(), what='the first run\'s package')
        before = self.document()
        self.assertEqual('running', before['state'])
        self.assertEqual(1618, folder.run().code)
        self.assertEqual(before, self.document(), 'the refused run wrote nothing')
        release()
        self.assertEqual(0, running.wait().code)
        document = self.document()
        self.assertEqual(('ended', 0), (document['state'], document['exitCode']))
        self.assertEqual(['installed', 'installed'], [p['verdict'] for p in document['packages']])

    def test_every_exit_code_is_written_as_it_is_and_a_command_not_run_as_null(self):
        text = (setup_section('Odd,Fails', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                package('Odd', '/exit:4294967295', undo='/exit:4294967295',
                        INSTALL_SUCCESS_CODES='-1') +
                package('Fails', '/exit:1603'))
        folder = self.folder(text)
        self.assertEqual(1603, folder.run().code)
        odd, fails = self.document()['packages']
        self.assertEqual(('rolled back', 4294967295, 4294967295),
                         (odd['verdict'], odd['exitCode'], odd['undoExitCode']))
        self.assertEqual(('failed', 1603, None), (fails['verdict'], fails['exitCode'], fails['undoExitCode']))

    def test_a_folder_that_does_not_exist_yet_is_made_with_its_levels(self):
        text = (setup_section('One', 'SETUP_UI_MODE=SILENT\n'
                              'SETUP_RESULT_FILE={root}\\Logs\\Software\\Vendor\\suite.json\n') +
                package('One', '/exit:0'))
        folder = self.folder(text)
        path = os.path.join(folder.root, 'Logs', 'Software', 'Vendor', 'suite.json')
        _, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual(harness.win_path(path), plan['resultFile'])
        self.assertEqual('its folder is missing: the run makes it', plan['resultFolderState'])
        self.assertFalse(os.path.exists(os.path.join(folder.root, 'Logs')), 'the checker made nothing')
        self.assertEqual(0, folder.run().code)
        self.result_path = path
        self.assertEqual(('ended', 0), (self.document()['state'], self.document()['exitCode']))

        with open(os.path.join(folder.root, 'blocked'), 'w') as f:
            f.write('a file where the folder would be\n')
        folder.write_ini(text.replace('Logs\\Software\\Vendor', 'blocked\\Vendor'))
        _, plan = harness.check_plan(self.prefix, folder)
        self.assertIn('cannot be made', plan['resultFolderState'])

    def test_a_reader_that_holds_the_file_at_the_end_is_waited_for(self):
        for held_past_the_attempts in (False, True):
            with self.subTest(held_past_the_attempts=held_past_the_attempts):
                folder = self.folder(None)
                go = harness.Release(folder.root, 'package')
                self.addCleanup(go)
                folder.write_ini(setup_section('One', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                                 package('One', go.argument))
                running = folder.start()
                wait_for(lambda: folder.recorded_calls(), what='the package')
                self.assertEqual('running', self.document()['state'])
                # A reader such as .NET's File.ReadAllText: open for reading, sharing reading.
                flag = os.path.join(folder.root, 'reader.txt')
                done_reading = harness.Release(folder.root, 'reader')
                self.addCleanup(done_reading)
                reader = self.prefix.start_wine([PKG, '/hold:' + harness.win_path(self.result_path),
                                                 done_reading.argument, '/record:' + harness.win_path(flag)])
                wait_for(lambda: os.path.exists(flag), what='the reader')
                go()
                if not held_past_the_attempts:
                    wait_for(lambda: glob.glob(self.result_path + '.*.tmp'), what='the next document')
                    time.sleep(2)
                    done_reading()
                result = running.wait()
                done_reading()
                reader.wait(60)
                self.assertEqual(0, result.code)
                lines = harness.strip_frame(self, result.log())
                if held_past_the_attempts:
                    self.assertEqual('running', self.document()['state'])
                    self.assertEqual('The result file cannot be written: %s\r\n'
                                     % harness.win_path(self.result_path), lines[-2])
                    self.assertRegex(lines[-1], r'^\[Error: (5|32)\] ')
                else:
                    self.assertEqual(('ended', 0), (self.document()['state'], self.document()['exitCode']))
                    self.assertEqual('Installation succeeded: One\r\n', lines[-1])
                self.assertEqual([], self.leftovers(folder))

    def test_names_planted_beside_the_file_are_never_written_through(self):
        names = ','.join('P%d' % i for i in range(10))
        text = (setup_section(names, 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                ''.join(package('P%d' % i, '/exit:0') for i in range(10)))
        folder = self.folder(text)
        precious = os.path.join(folder.root, 'precious.txt')
        with open(precious, 'w') as f:
            f.write('not the result file\n')
        planter = LinkPlanter(folder.root, ['vts*.tmp', 'result.json.*.tmp'], precious)
        try:
            codes = [folder.run().code for _ in range(3)]
        finally:
            planter.close()
        self.assertEqual([0, 0, 0], codes)
        self.assertTrue(planter.planted, 'the planter saw the run\'s new files')
        with open(precious) as f:
            self.assertEqual('not the result file\n', f.read(), 'never written, moved or deleted')
        # The document is renamed through its own handle, so on Windows it is the document
        # that takes the name. Wine renames by the name the handle was opened with: a swap in
        # the moment between the check and the rename puts the link there, its target intact.
        # A document swapped away before its move is told, with its own error.
        lines = harness.strip_frame(self, folder.log_messages())
        failures = [l for l in lines if l.startswith('The result file cannot be written')]
        self.assertLessEqual(len(failures), 1, lines)
        if failures:
            self.assertTrue(lines[lines.index(failures[0]) + 1].startswith(harness.error_line(1006)))

    def test_a_killed_runs_leftovers_are_removed_and_nothing_else(self):
        text = (setup_section('One', 'SETUP_UI_MODE=SILENT\n' + self.result_key()) +
                package('One', '/exit:0'))
        folder = self.folder(text)
        # What a run killed between writing its next document and moving it leaves.
        leftovers = [self.result_path + '.1234.tmp', self.result_path + '.1234-99.tmp']
        others = [self.result_path + '.notmine.tmp', self.result_path + '.12.bak',
                  os.path.join(folder.root, 'other.json.1234.tmp')]
        for path in leftovers + others:
            with open(path, 'w') as f:
                f.write('{"state":"running","exitCode":null')
        # The right name, but not what the run writes (a planted link, say): left alone.
        foreign = self.result_path + '.77.tmp'
        with open(foreign, 'w') as f:
            f.write('a file of someone else\n')
        others.append(foreign)
        self.assertEqual(0, folder.run().code)
        self.assertEqual(('ended', 0), (self.document()['state'], self.document()['exitCode']))
        self.assertEqual([], [p for p in leftovers if os.path.exists(p)])
        self.assertEqual(others, [p for p in others if os.path.exists(p)], 'other names are left alone')

    def test_the_path_may_name_environment_references(self):
        text = (setup_section('One', 'SETUP_UI_MODE=SILENT\n'
                              'SETUP_RESULT_FILE=%SETUP_TEST_RESULTS%\\result.json\n') +
                package('One', '/exit:0'))
        folder = self.folder(text)
        self.assertEqual(0, folder.run(extra_env={'SETUP_TEST_RESULTS': harness.win_path(folder.root)}).code)
        self.assertEqual('ended', self.document()['state'])


if __name__ == '__main__':
    unittest.main()
