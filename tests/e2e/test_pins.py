"""Package files pinned by their SHA-256 (INSTALL_SHA256, INSTALL_UNDO_SHA256), for real under
Wine: a pinned program and a pinned Windows Installer package run, a file that is not the pinned
one is never started, the check happens at the moment of use, the file cannot be changed while
its package uses it, and the checker's --pin lines pasted into the settings pass the checker."""
import hashlib
import os
import re
import shutil
import unittest

import harness
from harness import package_ini

PKG = harness.TEST_PACKAGE
GOOD = os.path.join(harness.FIXTURES, 'good.msi')
TAMPER = os.path.join(harness.FIXTURES, 'tamper.msi')
TAMPER_CODE = '{3E9A7C21-6B4D-4F02-8E15-A7C9D0B1E2F3}'
CHECK = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')


def sha256(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def settings(names, *packages):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Pin Demo\nSETUP_PRODUCT_NAMES=%s\nSETUP_UI_MODE=SILENT\n'
            'SETUP_LOG={log}\nSETUP_RESULT_FILE={root}\\result.json\n' % names + ''.join(packages))


def result_packages(folder):
    document = harness.result_document(os.path.join(folder.root, 'result.json'))
    return {p['section']: p for p in document['packages']}


def recorded(folder):
    if not os.path.exists(folder.record):
        return []
    with open(folder.record, encoding='utf-8', errors='replace') as f:
        return f.read().splitlines()


def changed_copy(source, target, append=b''):
    """A copy of a program with one byte more at its end: it still runs, and its SHA-256 differs."""
    shutil.copy(source, target)
    with open(target, 'ab') as f:
        f.write(append or b'\0')
    return target


def merge_pins(ini_text, pin_output):
    """Pastes each pin line under the section header it follows, as a deployment engineer does."""
    pins, section = {}, None
    for line in pin_output.splitlines():
        line = line.strip()
        if line.startswith('[') and line.endswith(']'):
            section = line[1:-1]
        elif line.startswith('INSTALL_') and section is not None:
            pins.setdefault(section, []).append(line)
    out = []
    for line in ini_text.splitlines():
        out.append(line)
        match = re.match(r'^\[(.*)\]$', line.strip())
        if match:
            out.extend(pins.get(match.group(1), []))
    return '\n'.join(out) + '\n'


class PinTest(harness.PrefixTestCase):
    def check_pins(self, folder):
        """SetupCheck --pin of the folder's settings: its exit code and its output."""
        code, output = self.prefix.wine([CHECK, '--pin', harness.win_path(os.path.join(folder.path, 'setup.ini'))])
        lines = [l for l in output.replace('\r\n', '\n').split('\n') if l.startswith(('[', 'INSTALL_', ';'))]
        return code, '\n'.join(lines)

    def test_a_pinned_program_and_a_pinned_windows_installer_package_run(self):
        self.addCleanup(self.prefix.msiexec, '/x', harness.GOOD_PRODUCT_CODE, '/qn')
        tool = package_ini('Tool', 'Pinned Tool', 'pkg.exe', '/record:{record}', INSTALL_SHA256=sha256(PKG).upper(),
                           INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo')
        suite = package_ini('Suite', 'Pinned Suite', 'good.msi', '/qn', INSTALL_SHA256=sha256(GOOD),
                            INSTALL_PRODUCT_CODE=harness.GOOD_PRODUCT_CODE)
        folder = harness.SetupFolder(self.prefix, settings('Tool,Suite', tool, suite), {'pkg.exe': PKG, 'good.msi': GOOD})
        code, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual(0, code, plan['findings'])
        self.assertEqual([('matches', sha256(PKG)), ('matches', sha256(GOOD))],
                         [(p['installPin']['state'], p['installPin']['found']) for p in plan['packages']])
        self.assertEqual([None, None], [p['undoPin'] for p in plan['packages']])

        result = folder.run()
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, result.log())
        program = harness.win_path(os.path.join(folder.path, 'pkg.exe'))
        msi = harness.win_path(os.path.join(folder.path, 'good.msi'))
        # Checked first, then the command is made of the path that was checked.
        self.assertEqual(['Installation started: Pinned Tool\r\n',
                          '[Info] The pinned file matches: %s  SHA-256 = %s\r\n' % (program, sha256(PKG)),
                          '  Command = "%s" /record:%s\r\n' % (program, harness.win_path(folder.record))], lines[:3])
        self.assertIn('[Info] The pinned file matches: %s  SHA-256 = %s\r\n' % (msi, sha256(GOOD)), lines)
        self.assertEqual(1, len(recorded(folder)))
        self.assertTrue(self.prefix.product_installed())
        packages = result_packages(folder)
        self.assertEqual([('installed', sha256(PKG), 'matches'), ('installed', sha256(GOOD), 'matches')],
                         [(packages[s]['verdict'], packages[s]['sha256'], packages[s]['pin']) for s in ('Tool', 'Suite')])
        # Without the keys the document has no pin fields at all.
        folder.write_ini(settings('Tool', package_ini('Tool', 'Tool', 'pkg.exe', '/record:{record}')))
        self.assertEqual(0, folder.run().code)
        self.assertNotIn('sha256', result_packages(folder)['Tool'])

    def test_a_file_that_is_not_the_pinned_one_is_never_started(self):
        good = sha256(PKG)
        cases = [
            # what, the pin, the folder's pkg.exe (None: none), the log line's start, code, verdict, found
            ('a changed byte', good, 'changed', 'The pinned file differs: ', 13, 'differs', True),
            ('a wrong pin', '0' * 64, 'same', 'The pinned file differs: ', 13, 'differs', True),
            ('a missing file', good, None, 'The pinned file cannot be read: ', 2, 'cannot be read', False),
            ('a pin of 63 digits', good[:63], 'same', 'The SHA-256 pin is not 64 hexadecimal digits: ', 13,
             'not a sha-256', False),
            ('a pin with a blank inside', good[:32] + ' ' + good[32:63], 'same',
             'The SHA-256 pin is not 64 hexadecimal digits: ', 13, 'not a sha-256', False),
            # A value lost in a template must not turn the check off.
            ('an empty pin', '', 'same', 'The SHA-256 pin is not 64 hexadecimal digits: ', 13, 'not a sha-256', False),
            ('a pin of two quotes', '""', 'same', 'The SHA-256 pin is not 64 hexadecimal digits: ', 13,
             'not a sha-256', False),
        ]
        for what, pin, file, line, error, verdict, found in cases:
            with self.subTest(what):
                folder = harness.SetupFolder(self.prefix, settings('Tool', package_ini(
                    'Tool', 'Pinned Tool', 'pkg.exe', '/record:{record}', INSTALL_SHA256=pin)))
                program = os.path.join(folder.path, 'pkg.exe')
                if file == 'same':
                    shutil.copy(PKG, program)
                elif file == 'changed':
                    changed_copy(PKG, program)
                result = folder.run()
                self.assertEqual(1603, result.code)
                self.assertEqual([], recorded(folder), 'the file was never started')
                lines = harness.strip_frame(self, result.log())
                at = [i for i, l in enumerate(lines) if l.startswith(line)]
                self.assertEqual(1, len(at), lines)
                if verdict == 'differs':
                    self.assertEqual('%s%s  SHA-256 = %s  Pinned = %s\r\n' % (
                        line, harness.win_path(program), sha256(program), pin.lower()), lines[at[0]])
                self.assertEqual(harness.error_line(error), lines[at[0] + 1][:len(harness.error_line(error))])
                self.assertEqual(['Installation failed: Pinned Tool\r\n', 'Installation aborted\r\n'], lines[at[0] + 2:])
                package = result_packages(folder)['Tool']
                self.assertEqual(('failed', error, verdict), (package['verdict'], package['exitCode'], package['pin']))
                self.assertEqual(sha256(program) if found else None, package['sha256'])

                code, plan = harness.check_plan(self.prefix, folder)
                self.assertEqual(2, code)
                self.assertEqual(verdict, plan['packages'][0]['installPin']['state'])
                self.assertIn(('error', 'INSTALL_SHA256'),
                              [(f['severity'], f['key']) for f in plan['findings']], plan['findings'])
                self.assertEqual('fails here, aborts the run', plan['packages'][0]['verdict'])

    def test_the_pin_is_checked_when_the_file_is_used_and_a_failure_rolls_back(self):
        # The first package puts another program in the second's place, as a compromised or
        # careless package could: the second's pin is checked when it is about to start.
        folder = harness.SetupFolder(self.prefix, None, {'pkg.exe': PKG, 'second.exe': PKG})
        changed_copy(PKG, os.path.join(folder.path, 'other.exe'), b'swapped')
        swap = '/replace:"{folder}\\other.exe*{folder}\\second.exe" /record:{record}'
        first = package_ini('First', 'First', 'pkg.exe', swap,
                            INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}')
        cases = [
            ('pinned as it was at the start', sha256(PKG), 1603, 'rolled back', 'differs'),
            ('pinned as the first package leaves it', sha256(os.path.join(folder.path, 'other.exe')), 0,
             'installed', 'matches'),
        ]
        for what, pin, code, first_verdict, verdict in cases:
            with self.subTest(what):
                shutil.copy(PKG, os.path.join(folder.path, 'second.exe'))
                second = package_ini('Second', 'Second', 'second.exe', '/record:{record}', INSTALL_SHA256=pin)
                folder.write_ini(settings('First,Second', first, second))
                if os.path.exists(folder.record):
                    os.remove(folder.record)
                result = folder.run()
                self.assertEqual(code, result.code)
                packages = result_packages(folder)
                self.assertEqual([first_verdict, verdict],
                                 [packages['First']['verdict'], packages['Second']['pin']])
                calls = recorded(folder)
                started = [c.split('"')[1] for c in calls if c.startswith('"')]
                self.assertEqual(code == 0, any(p.endswith('second.exe') for p in started), calls)
                self.assertEqual(code != 0, any('/undo' in c for c in calls), calls)

    def test_a_pinned_undo_program_that_differs_is_not_run_by_the_rollback(self):
        changed = '/record:{record}'
        first = package_ini('First', 'First', 'pkg.exe', changed, INSTALL_UNDO_CMD='undo.exe',
                            INSTALL_UNDO_CMD_ARGS='/undo /record:{record}', INSTALL_UNDO_SHA256='f' * 64)
        failing = package_ini('Failing', 'Failing', 'pkg.exe', '/exit:5 /record:{record}')
        folder = harness.SetupFolder(self.prefix, settings('First,Failing', first, failing),
                                     {'pkg.exe': PKG, 'undo.exe': PKG})
        result = folder.run()
        self.assertEqual(1603, result.code)
        lines = harness.strip_frame(self, result.log())
        self.assertTrue(any(l.startswith('The pinned file differs: %s' % harness.win_path(
            os.path.join(folder.path, 'undo.exe'))) for l in lines), lines)
        self.assertIn('Rollback failed: First\r\n', lines)
        packages = result_packages(folder)
        self.assertEqual(('rollback failed', 'differs', sha256(PKG)),
                         (packages['First']['verdict'], packages['First']['undoPin'], packages['First']['undoSha256']))
        self.assertFalse(any('/undo' in c for c in recorded(folder)))

    def test_a_pinned_file_cannot_be_changed_while_its_package_uses_it(self):
        self.addCleanup(self.prefix.msiexec, '/x', TAMPER_CODE, '/qn')
        msi_args = '/qn TAMPER_RECORD="{record}"'
        for pinned in (True, False):
            with self.subTest(pinned=pinned):
                self.prefix.msiexec('/x', TAMPER_CODE, '/qn')
                keys = {'INSTALL_SHA256': sha256(TAMPER)} if pinned else {}
                folder = harness.SetupFolder(self.prefix, settings('Suite', package_ini(
                    'Suite', 'Suite', 'tamper.msi', msi_args, **keys)), {'tamper.msi': TAMPER})
                result = folder.run()
                self.assertEqual(0, result.code, result.log_text())
                package = os.path.join(folder.path, 'tamper.msi')
                tamper = [c for c in recorded(folder) if c.startswith('tamper ')]
                if pinned:
                    # Its own custom action, running inside msiexec, may neither write, rename
                    # nor delete the package msiexec reads: the run holds it with a share mode
                    # that denies all three.
                    self.assertEqual(['tamper %s write 32 rename 32 delete 32' % harness.win_path(package)], tamper)
                    self.assertEqual(sha256(TAMPER), sha256(package))
                else:
                    # Unpinned, nothing is held: this is what the pin protects against.
                    self.assertEqual(['tamper %s write 0 rename 0 delete 0' % harness.win_path(package)], tamper)
                    self.assertFalse(os.path.exists(package))

        # A running program's image cannot be written or deleted, but it can be renamed and
        # another file put in its place, from which an installer would read its payload: a
        # pinned program is held until it has ended.
        for pinned, expected in ((True, 'write 32 rename 32 delete 32'), (False, 'write 32 rename 0 delete 5')):
            with self.subTest(program_pinned=pinned):
                keys = {'INSTALL_SHA256': sha256(PKG)} if pinned else {}
                folder = harness.SetupFolder(self.prefix, settings('Tool', package_ini(
                    'Tool', 'Tool', 'pkg.exe', '/record:{record} /tamper:"{folder}\\pkg.exe"', **keys)),
                    {'pkg.exe': PKG})
                self.assertEqual(0, folder.run().code)
                self.assertEqual(['tamper %s %s' % (harness.win_path(os.path.join(folder.path, 'pkg.exe')), expected)],
                                 [c for c in recorded(folder) if c.startswith('tamper ')])

        # The command interpreter reads a batch file while it runs, so a pinned one is held
        # until it has ended: the interpreter still reads it, and a program it calls cannot
        # change the lines still to come. (Wine's interpreter keeps its batch file from change
        # by itself, measured without the hold too; Windows' reads it line by line, sharing it.)
        batch = os.path.join(self.prefix.root, 'install.cmd')
        with open(batch, 'w', newline='') as f:
            f.write('@echo off\r\n"%~dp0pkg.exe" /tamper:"%~f0" /record:%1\r\nexit /b 0\r\n')
        folder = harness.SetupFolder(self.prefix, settings('Batch', package_ini(
            'Batch', 'Batch', 'install.cmd', '{record}', INSTALL_SHA256=sha256(batch))),
            {'install.cmd': batch, 'pkg.exe': PKG})
        self.assertEqual(0, folder.run().code)
        self.assertEqual(['tamper %s write 32 rename 32 delete 32' % harness.win_path(os.path.join(folder.path, 'install.cmd'))],
                         [c for c in recorded(folder) if c.startswith('tamper ')])
        self.assertEqual(sha256(batch), sha256(os.path.join(folder.path, 'install.cmd')))

    def test_a_pinned_batch_file_runs_as_the_copy_that_was_checked(self):
        # The command interpreter looks a batch file's name up again, in the current directory
        # first: a pinned one is named by the path that was checked, so another copy in the
        # caller's current directory never runs in its place.
        def batch(where, text):
            path = os.path.join(where, 'install.cmd')
            with open(path, 'w', newline='') as f:
                f.write('@echo off\r\necho %s>> %%1\r\nexit /b 0\r\n' % text)
            return path
        for pinned, ran in ((True, 'the setup folder'), (False, 'the current directory')):
            with self.subTest(pinned=pinned):
                folder = harness.SetupFolder(self.prefix, None)
                checked = batch(folder.path, 'the setup folder')
                current = os.path.join(folder.root, 'caller')
                os.makedirs(current)
                batch(current, 'the current directory')
                keys = {'INSTALL_SHA256': sha256(checked)} if pinned else {}
                folder.write_ini(settings('Batch', package_ini('Batch', 'Batch', 'install.cmd', '{record}', **keys)))
                self.assertEqual(0, folder.run(cwd=current).code)
                self.assertEqual([ran], [l.strip() for l in recorded(folder)])
                if pinned:
                    self.assertEqual('matches', result_packages(folder)['Batch']['pin'])

    def beside_a_folder_its_name_expands_to(self, packages):
        """A setup folder "disk %RVX% x" beside "disk evil x", each holding the given files
        (name: (the checked folder's copy, the other folder's copy)); RVX=evil is in the run's
        environment, so an expansion of the checked path names the other folder's copy."""
        folder = harness.SetupFolder(self.prefix, None, {n: files[0] for n, files in packages.items()},
                                     name='disk %RVX% x')
        evil = os.path.join(folder.root, 'disk evil x')
        os.makedirs(evil)
        for name, files in packages.items():
            shutil.copy(files[1], os.path.join(evil, name))
        return folder, evil

    def check_plan_with(self, folder, env):
        """SetupCheck's --json plan, with these variables in its environment as in the run's."""
        code, output = self.prefix.wine([CHECK, '--json', harness.win_path(os.path.join(folder.path, 'setup.ini'))],
                                        extra_env=env)
        return code, harness.check_document(output)

    def batch_file(self, path, text):
        with open(path, 'w', newline='') as f:
            f.write('@echo off\r\necho %s>> %%1\r\nexit /b 0\r\n' % text)
        return path

    def test_a_pinned_file_whose_path_holds_a_reference_runs_as_the_path_that_was_checked(self):
        # Nothing after the check expands the checked path again: neither the line's own
        # expansion nor the program path's.
        self.addCleanup(self.prefix.msiexec, '/x', harness.GOOD_PRODUCT_CODE, '/qn')
        env = {'RVX': 'evil'}
        other = changed_copy(PKG, os.path.join(self.prefix.root, 'other.exe'), b'other')
        folder, evil = self.beside_a_folder_its_name_expands_to({
            'pkg.exe': (PKG, other), 'good.msi': (GOOD, os.path.join(harness.FIXTURES, 'fail.msi'))})
        program = harness.win_path(os.path.join(folder.path, 'pkg.exe'))
        msi = harness.win_path(os.path.join(folder.path, 'good.msi'))
        self.assertIn('%RVX%', program)
        tool = package_ini('Tool', 'Tool', 'pkg.exe', '/record:{record}', INSTALL_SHA256=sha256(PKG),
                           INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}',
                           INSTALL_UNDO_SHA256=sha256(PKG))
        suite = package_ini('Suite', 'Suite', 'good.msi', '/qn', INSTALL_SHA256=sha256(GOOD),
                            INSTALL_PRODUCT_CODE=harness.GOOD_PRODUCT_CODE)
        folder.write_ini(settings('Tool,Suite', tool, suite))
        code, plan = self.check_plan_with(folder, env)
        self.assertEqual(0, code, plan['findings'])
        self.assertEqual(['"%s" /record:%s' % (program, harness.win_path(folder.record)), 'msiexec /i "%s" /qn' % msi],
                         [p['install'] for p in plan['packages']])
        self.assertEqual([program, msi], [p['installFile'] for p in plan['packages']])
        self.assertEqual([('matches', program), ('matches', msi)],
                         [(p['installPin']['state'], p['installPin']['file']) for p in plan['packages']])
        result = folder.run(extra_env=env)
        self.assertEqual(0, result.code, result.log_text())
        lines = harness.strip_frame(self, result.log())
        self.assertEqual(['[Info] The pinned file matches: %s  SHA-256 = %s\r\n' % (program, sha256(PKG)),
                          '  Command = "%s" /record:%s\r\n' % (program, harness.win_path(folder.record))],
                         lines[1:3])
        at = lines.index('[Info] The pinned file matches: %s  SHA-256 = %s\r\n' % (msi, sha256(GOOD)))
        self.assertEqual('  Command = msiexec /i "%s" /qn\r\n' % msi, lines[at + 1])
        # The program that ran was started by the checked path, and msiexec installed the
        # checked package (the other one fails).
        self.assertEqual(['"%s" /record:%s' % (program, harness.win_path(folder.record))], recorded(folder))
        self.assertTrue(self.prefix.product_installed())
        packages = result_packages(folder)
        self.assertEqual([('installed', 'matches', sha256(PKG)), ('installed', 'matches', sha256(GOOD))],
                         [(packages[s]['verdict'], packages[s]['pin'], packages[s]['sha256']) for s in ('Tool', 'Suite')])

        # The rollback's undo command is made the same way.
        self.prefix.msiexec('/x', harness.GOOD_PRODUCT_CODE, '/qn')
        os.remove(folder.record)
        failing = package_ini('Failing', 'Failing', 'pkg.exe', '/exit:5')
        folder.write_ini(settings('Tool,Failing', tool, failing))
        result = folder.run(extra_env=env)
        self.assertEqual(1603, result.code)
        self.assertIn('  Command = "%s" /undo /record:%s\r\n' % (program, harness.win_path(folder.record)),
                      result.log())
        self.assertEqual('"%s" /undo /record:%s' % (program, harness.win_path(folder.record)), recorded(folder)[-1])
        self.assertEqual(('rolled back', 'matches'), (result_packages(folder)['Tool']['verdict'],
                                                      result_packages(folder)['Tool']['undoPin']))

    def test_a_batch_file_whose_path_the_command_interpreter_would_expand_is_not_started(self):
        # The command interpreter expands the references of its own command line, quoted paths
        # too, and has no way to keep it from that: it would run the other folder's copy.
        checked = self.batch_file(os.path.join(self.prefix.root, 'checked.cmd'), 'checked')
        folder, evil = self.beside_a_folder_its_name_expands_to({
            'run.cmd': (checked, self.batch_file(os.path.join(self.prefix.root, 'evil.cmd'), 'evil'))})
        batch = harness.win_path(os.path.join(folder.path, 'run.cmd'))
        for pinned in (True, False):
            with self.subTest(pinned=pinned):
                if os.path.exists(folder.record):
                    os.remove(folder.record)
                keys = {'INSTALL_SHA256': sha256(checked)} if pinned else {}
                folder.write_ini(settings('Batch', package_ini('Batch', 'Batch', 'run.cmd', '{record}', **keys)))
                result = folder.run(extra_env={'RVX': 'evil'})
                self.assertEqual(1603, result.code)
                self.assertEqual([], recorded(folder), 'neither copy ran')
                lines = harness.strip_frame(self, result.log())
                refused = lines.index('The command interpreter would expand the references in the batch '
                                      "file's path: %s is not started\r\n" % batch)
                self.assertEqual(harness.error_line(161), lines[refused + 1][:len(harness.error_line(161))])
                self.assertEqual('Installation failed: Batch\r\n', lines[refused + 2])
                self.assertFalse(any(l.startswith('  Command = ') for l in lines), lines)
                package = result_packages(folder)['Batch']
                self.assertEqual(('failed', 161), (package['verdict'], package['exitCode']))
                if pinned:
                    self.assertEqual('matches', package['pin'])
                code, plan = self.check_plan_with(folder, {'RVX': 'evil'})
                self.assertEqual(2, code)
                self.assertEqual('fails here, aborts the run', plan['packages'][0]['verdict'])
                self.assertIn('command interpreter', plan['packages'][0]['failure'])
                self.assertIn(('error', 'INSTALL_CMD'), [(f['severity'], f['key']) for f in plan['findings']
                                                         if 'command interpreter' in f['message']])
        # Without the variable the same folder runs it as it stands.
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(['checked'], [l.strip() for l in recorded(folder)])

    def test_an_unpinned_program_path_is_expanded_once_and_the_setup_folder_never(self):
        other = changed_copy(PKG, os.path.join(self.prefix.root, 'other.exe'), b'other')
        folder, evil = self.beside_a_folder_its_name_expands_to({'pkg.exe': (PKG, other)})
        tools = os.path.join(folder.root, 'tools')
        os.makedirs(tools)
        shutil.copy(PKG, os.path.join(tools, 'pkg.exe'))
        record = harness.win_path(folder.record)
        cases = [
            # what, INSTALL_CMD, the environment, the program the command names and runs
            ('a name in the setup folder, whose own name holds a reference', 'pkg.exe', {},
             os.path.join(folder.path, 'pkg.exe')),
            ('a reference, expanded once', '%RVX_TOOLS%\\pkg.exe', {'RVX_TOOLS': harness.win_path(tools)},
             os.path.join(tools, 'pkg.exe')),
            ('a reference whose value holds another, not expanded again', '%RVX_SETUP%\\pkg.exe',
             {'RVX_SETUP': harness.win_path(folder.path)}, os.path.join(folder.path, 'pkg.exe')),
        ]
        for what, command, env, runs in cases:
            with self.subTest(what):
                if os.path.exists(folder.record):
                    os.remove(folder.record)
                folder.write_ini(settings('Tool', package_ini('Tool', 'Tool', command, '/record:{record} /a:%RVX%')))
                result = folder.run(extra_env=dict(env, RVX='evil'))
                self.assertEqual(0, result.code, result.log_text())
                path = harness.win_path(runs)
                line = '%s /record:%s /a:evil' % ('"%s"' % path if ' ' in path else path, record)
                self.assertIn('  Command = %s\r\n' % line, result.log())
                self.assertEqual([line], recorded(folder))

    def test_the_pin_lines_pasted_into_the_settings_pass_the_checker(self):
        tool = package_ini('Tool', 'Tool', 'pkg.exe', '/exit:0', INSTALL_UNDO_CMD='remove.exe', INSTALL_UNDO_CMD_ARGS='/quiet')
        vendor = package_ini('Vendor', 'Vendor', 'sub\\vendor.exe', '/exit:0',
                             INSTALL_UNDO_CMD='%ProgramFiles%\\Vendor\\remove.exe')
        suite = package_ini('Suite', 'Suite', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=harness.GOOD_PRODUCT_CODE,
                            INSTALL_UNDO_CMD='good.msi')
        ini = settings('Tool,Vendor,Suite', tool, vendor, suite)
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG, 'remove.exe': changed_copy(
            PKG, os.path.join(self.prefix.root, 'remove.exe')), 'good.msi': GOOD})
        os.makedirs(os.path.join(folder.path, 'sub'))
        shutil.copy(PKG, os.path.join(folder.path, 'sub', 'vendor.exe'))

        code, pins = self.check_pins(folder)
        self.assertEqual(0, code, pins)
        self.assertEqual(['[Tool]', 'INSTALL_SHA256=' + sha256(PKG),
                          'INSTALL_UNDO_SHA256=' + sha256(os.path.join(folder.path, 'remove.exe')),
                          '[Vendor]', 'INSTALL_SHA256=' + sha256(PKG),
                          '[Suite]', 'INSTALL_SHA256=' + sha256(GOOD), 'INSTALL_UNDO_SHA256=' + sha256(GOOD)],
                         [l for l in pins.splitlines() if not l.startswith(';')])

        folder.write_ini(merge_pins(folder.fill(ini), pins))
        code, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual(0, code, plan['findings'])
        self.assertEqual(['matches', 'matches', 'matches'], [p['installPin']['state'] for p in plan['packages']])
        self.assertEqual(['matches', None, 'matches'],
                         [p['undoPin'] and p['undoPin']['state'] for p in plan['packages']])
        # The uninstaller that the install writes cannot be known in advance: it stays unpinned.
        self.assertEqual(1, len([f for f in plan['findings'] if f['severity'] == 'note' and f['section'] == 'Vendor'
                                 and 'cannot be known in advance' in f['message']]), plan['findings'])

        # A file changed after pinning is an error before it ships, with both hashes named.
        changed_copy(PKG, os.path.join(folder.path, 'sub', 'vendor.exe'))
        code, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual(2, code)
        changed = sha256(os.path.join(folder.path, 'sub', 'vendor.exe'))
        errors = [f for f in plan['findings'] if f['severity'] == 'error' and changed in f['message']]
        self.assertEqual([('Vendor', 'INSTALL_SHA256')], [(f['section'], f['key']) for f in errors], plan['findings'])
        self.assertIn(sha256(PKG), errors[0]['message'])

        # A package whose file is missing cannot be pinned: said in a comment, exit code 2.
        os.remove(os.path.join(folder.path, 'good.msi'))
        code, pins = self.check_pins(folder)
        self.assertEqual(2, code)
        self.assertIn('[Suite]\n; not pinned: ', pins)


if __name__ == '__main__':
    unittest.main()
