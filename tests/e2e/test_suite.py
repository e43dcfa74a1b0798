"""The suite's life under Wine with real packages: one entry in Programs and Features (Wine's own
`uninstaller` lists it), the kept copy it names, and the record of what the suite installed."""
import os
import re
import shutil
import unittest

import harness
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE
GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
NSIS_DEMO = os.path.join(harness.FIXTURES, 'nsis-demo.exe')
NSIS_DETECT = os.path.join(harness.FIXTURES, 'nsis-detect.exe')
SUITE_CODE = '{5A0B7C31-2D44-4E6F-8A19-3B2C1D0E9F87}'
UNINSTALL = r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
ENTRY = UNINSTALL + '\\' + SUITE_CODE
USER_ENTRY = ENTRY.replace('HKLM', 'HKCU')
NSIS_DIR = r'%ProgramFiles%\VantrelNsisDemo'
NSIS_DETECT_KEY = UNINSTALL + r'\VantrelNsisDetect'


def suite_settings(names, *packages, version='1.0.0.0', extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Suite Demo\nSETUP_PRODUCT_NAMES=%s\nSETUP_UI_MODE=SILENT\n'
            'SETUP_LOG={log}\nSETUP_RESULT_FILE={root}\\result.json\nSETUP_REGISTER=YES\n'
            'SETUP_SUITE_CODE=%s\nSETUP_SUITE_VERSION=%s\nSETUP_PUBLISHER=Vantrel Test\n%s'
            % (names, SUITE_CODE, version, extra) + ''.join(packages))


def msi_package(**keys):
    keys.setdefault('INSTALL_PRODUCT_CODE', harness.GOOD_PRODUCT_CODE)
    keys.setdefault('INSTALL_UNDO_CMD', 'good.msi')
    keys.setdefault('INSTALL_UNDO_CMD_ARGS', '/qn')
    return package_ini('Msi', 'Good MSI', 'good.msi', '/qn', **keys)


def nsis_package(**keys):
    keys.setdefault('INSTALL_UNDO_CMD', NSIS_DIR + r'\uninst.exe')
    keys.setdefault('INSTALL_UNDO_CMD_ARGS', '/S _?=' + NSIS_DIR)
    keys.setdefault('INSTALL_DETECT_FILE', NSIS_DIR + r'\payload.txt')
    return package_ini('Nsis', 'NSIS Demo', 'nsis-demo.exe', '/S', **keys)


def detect_package(**keys):
    keys.setdefault('INSTALL_DETECT_KEY', NSIS_DETECT_KEY)
    keys.setdefault('INSTALL_UNDO_CMD', r'%ProgramFiles%\VantrelNsisDetect\uninst.exe')
    keys.setdefault('INSTALL_UNDO_CMD_ARGS', r'/S _?=%ProgramFiles%\VantrelNsisDetect')
    return package_ini('Detect', 'NSIS Detect', 'nsis-detect.exe', '/S', **keys)


FILES = {'good.msi': GOOD_MSI, 'nsis-demo.exe': NSIS_DEMO, 'nsis-detect.exe': NSIS_DETECT, 'pkg.exe': PKG}


def reg_values(text):
    """The values of each key of a .reg export: {key: {name: value}}, strings unquoted, numbers
    as ints."""
    keys = {}
    current = None
    for line in text.splitlines():
        if line.startswith('[') and line.endswith(']'):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and '=' in line:
            name, value = line.split('=', 1)
            name = name.strip('"').replace('\\\\', '\\')
            if value.startswith('"'):
                current[name] = value[1:-1].replace('\\"', '"').replace('\\\\', '\\')
            elif value.startswith('dword:'):
                current[name] = int(value[6:], 16)
            else:
                current[name] = value
    return keys


class SuiteTestCase(unittest.TestCase):
    """Each case in a prefix of its own: what a suite registers is the machine's state."""

    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def entry(self, key=ENTRY):
        text = self.prefix.reg_export(key)
        return None if text is None else reg_values(text)

    def recorded(self, key=ENTRY):
        """The sections of the record in their order, with the file each keeps."""
        values = self.entry(key) or {}
        prefix = key.replace('HKLM', 'HKEY_LOCAL_MACHINE').replace('HKCU', 'HKEY_CURRENT_USER') + '\\Packages\\'
        found = sorted((k[len(prefix):], v) for k, v in values.items() if k.startswith(prefix))
        return [(v['Section'], v.get('KeptFile')) for _, v in found]

    def kept_folder(self, key=ENTRY):
        values = self.entry(key)
        top = [v for k, v in values.items() if '\\Packages' not in k][0]
        return top['KeptCopy'], self.prefix.unix_path(top['KeptCopy'], self.prefix.root)

    def listed(self):
        code, out = self.prefix.wine(['uninstaller', '--list'])
        self.assertEqual(0, code, out)
        return [line.strip() for line in out.splitlines() if line.strip()]

    def nsis_installed(self, folder='VantrelNsisDemo'):
        return os.path.exists(os.path.join(self.prefix.drive_c, 'Program Files (x86)', folder, 'payload.txt'))


class RegistrationTest(SuiteTestCase):
    def test_a_registering_run_writes_one_entry_a_kept_copy_and_the_record_of_what_it_installed(self):
        # NSIS Detect is on the machine before the suite comes: the suite never records it.
        before = harness.SetupFolder(self.prefix, '[SETUP]\nSETUP_PRODUCT_NAME=Before\nSETUP_PRODUCT_NAMES=Detect\n'
                                     'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n' + detect_package(), FILES)
        self.assertEqual(0, before.run().code)
        folder = harness.SetupFolder(self.prefix, suite_settings('Msi,Nsis,Detect', msi_package(), nsis_package(),
                                                                 detect_package()), FILES)
        result = folder.run()
        self.assertEqual(0, result.code, result.log_text())
        lines = harness.strip_frame(self, result.log())
        self.assertIn('Installation skipped: NSIS Detect\r\n', lines)
        kept, kept_unix = self.kept_folder()
        self.assertEqual(r'C:\ProgramData\Vantrel Setup ' + SUITE_CODE, kept)
        self.assertEqual('[Info] Registered: Suite Demo 1.0.0.0 (2 packages recorded, kept in %s)\r\n' % kept,
                         lines[-1])

        values = self.entry()[ENTRY.replace('HKLM', 'HKEY_LOCAL_MACHINE')]
        self.assertRegex(values.pop('InstallDate'), r'^20\d{6}$')
        self.assertEqual({
            'DisplayName': 'Suite Demo', 'DisplayVersion': '1.0.0.0', 'Publisher': 'Vantrel Test',
            'DisplayIcon': kept + r'\Setup.exe',
            'UninstallString': '"%s\\Setup.exe" /Uninstall' % kept,
            'QuietUninstallString': '"%s\\Setup.exe" /Uninstall /Silent' % kept,
            'NoModify': 1, 'NoRepair': 1, 'KeptCopy': kept,
        }, values)
        # Only the MSI's undo needs a file of the setup folder; the NSIS uninstaller is the
        # one the package installed.
        self.assertEqual([('Msi', 'good.msi'), ('Nsis', None)], self.recorded())
        self.assertEqual({'good.msi', 'setup.ini', 'Setup.exe'}, set(os.listdir(kept_unix)))
        for name, source in (('good.msi', GOOD_MSI), ('Setup.exe', harness.SETUP_EXE),
                             ('setup.ini', os.path.join(folder.path, 'setup.ini'))):
            with open(os.path.join(kept_unix, name), 'rb') as a, open(source, 'rb') as b:
                self.assertEqual(b.read(), a.read(), name)
        document = harness.result_document(os.path.join(folder.root, 'result.json'))
        self.assertEqual('install', document['action'])
        self.assertEqual([('Msi', 'installed'), ('Nsis', 'installed'), ('Detect', 'skipped')],
                         [(p['section'], p['verdict']) for p in document['packages']])
        # Wine's own Programs and Features lists the suite as one entry.
        self.assertIn('%s|||Suite Demo' % SUITE_CODE, self.listed())

    def test_a_run_without_administrator_rights_registers_under_the_user(self):
        ini = suite_settings('Pkg', package_ini('Pkg', 'Test Package', 'pkg.exe', '/record:{record}',
                                                INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}'),
                             extra='SETUP_REQUIRES_ADMIN_PRIV=NO\n')
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        result = folder.run(extra_env={'SETUP_LAUNCH_RESTRICTED': '1'})
        self.assertEqual(0, result.code, result.log_text())
        self.assertIsNone(self.entry())
        kept, kept_unix = self.kept_folder(USER_ENTRY)
        self.assertRegex(kept, r'^C:\\users\\[^\\]+\\AppData\\Local\\Vantrel Setup \{')
        self.assertEqual([('Pkg', 'pkg.exe')], self.recorded(USER_ENTRY))
        self.assertEqual({'pkg.exe', 'setup.ini', 'Setup.exe'}, set(os.listdir(kept_unix)))
        # Wine 8's list reads the user's entries too (as Windows' does).
        self.assertIn('%s|||Suite Demo' % SUITE_CODE, self.listed())

    def test_a_folder_someone_made_first_is_passed_over_and_a_file_that_cannot_be_kept_fails_the_registration(self):
        # Anyone may make folders under ProgramData first; Wine reads every folder back as the
        # user's, so this one is never trusted: the copy goes to the next name.
        planted = os.path.join(self.prefix.drive_c, 'ProgramData', 'Vantrel Setup ' + SUITE_CODE)
        os.makedirs(planted)
        with open(os.path.join(planted, 'Setup.exe'), 'w') as f:
            f.write('planted')
        folder = harness.SetupFolder(self.prefix, suite_settings('Msi', msi_package()), FILES)
        result = folder.run()
        self.assertEqual(0, result.code)
        kept, kept_unix = self.kept_folder()
        self.assertEqual(r'C:\ProgramData\Vantrel Setup %s.2' % SUITE_CODE, kept)
        self.assertIn('[Info] Not used for the kept copy: C:\\ProgramData\\Vantrel Setup %s (others may write it)\r\n'
                      % SUITE_CODE, result.log())
        with open(os.path.join(planted, 'Setup.exe')) as f:
            self.assertEqual('planted', f.read(), 'a folder not trusted is left as it is')
        self.prefix.wine(['reg', 'delete', ENTRY, '/f'])
        shutil.rmtree(kept_unix)

        # An undo program the setup folder lacks cannot be kept: the install stands with its
        # exit code, nothing is registered, and nothing of the failed copy is left.
        ini = suite_settings('Pkg', package_ini('Pkg', 'Test Package', 'pkg.exe', '/record:{record}',
                                                INSTALL_UNDO_CMD='gone.exe'))
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        result = folder.run()
        self.assertEqual(0, result.code)
        lines = harness.normalize_errors(harness.strip_frame(self, result.log()))
        at = lines.index('Installation succeeded: Test Package\r\n')
        self.assertEqual(['[Info] Not used for the kept copy: C:\\ProgramData\\Vantrel Setup %s (others may write it)\r\n'
                          % SUITE_CODE,
                          'Cannot be kept: %s\\gone.exe\r\n' % harness.win_path(folder.path),
                          harness.error_line(2) + '…',
                          'Registration failed: the kept copy cannot be made\r\n'],
                         [l for l in lines[at + 1:] if not l.startswith('[Info] Kept: ')])
        self.assertIsNone(self.entry())
        self.assertEqual(['Vantrel Setup ' + SUITE_CODE], [n for n in os.listdir(os.path.join(self.prefix.drive_c, 'ProgramData'))
                                                          if n.startswith('Vantrel Setup')])

    def test_a_failed_run_that_rolls_back_registers_nothing(self):
        ini = suite_settings('Nsis,Fails', nsis_package(),
                             package_ini('Fails', 'Failing Package', 'pkg.exe', '/exit:1603 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        result = folder.run()
        self.assertEqual(1603, result.code)
        self.assertIsNone(self.entry())
        self.assertFalse(os.path.exists(os.path.join(self.prefix.drive_c, 'ProgramData',
                                                     'Vantrel Setup ' + SUITE_CODE)))

    def test_a_later_run_adds_to_the_record_and_a_newer_version_replaces_the_entry(self):
        folder = harness.SetupFolder(self.prefix, suite_settings('Msi', msi_package()), FILES)
        self.assertEqual(0, folder.run().code)
        first, first_unix = self.kept_folder()
        self.assertEqual([('Msi', 'good.msi')], self.recorded())

        # Version 2 drops the MSI from its settings and adds NSIS: the MSI stays recorded
        # (the suite installed it), its kept file moves into the new copy.
        folder.write_ini(suite_settings('Nsis', nsis_package(), version='2.0'))
        self.assertEqual(0, folder.run().code)
        second, second_unix = self.kept_folder()
        self.assertNotEqual(first, second)
        self.assertFalse(os.path.exists(first_unix), 'the former kept copy is removed')
        self.assertEqual([('Msi', 'good.msi'), ('Nsis', None)], self.recorded())
        self.assertEqual({'good.msi', 'setup.ini', 'Setup.exe'}, set(os.listdir(second_unix)))
        values = self.entry()[ENTRY.replace('HKLM', 'HKEY_LOCAL_MACHINE')]
        self.assertEqual('2.0', values['DisplayVersion'])

        # A lower version refuses before it installs anything: 1638, as Windows Installer does.
        folder.write_ini(suite_settings('Nsis', nsis_package(), version='1.5'))
        result = folder.run()
        self.assertEqual(1638, result.code)
        self.assertEqual(['Suite Demo 2.0 is installed already, a newer version than this setup\'s.\r\n'
                          'To install this version, remove that one first with Add/Remove Programs on the Control Panel.\r\n'],
                         harness.strip_frame(self, result.entries()))
        self.assertEqual('2.0', self.entry()[ENTRY.replace('HKLM', 'HKEY_LOCAL_MACHINE')]['DisplayVersion'])


class CheckerTest(SuiteTestCase):
    def findings(self, plan):
        return sorted((f['severity'], f['section'], f['key']) for f in plan['findings']
                      if f['section'] in ('SETUP', 'Msi', 'Nsis', 'Pkg', 'Undetected', 'Missing', 'Stays'))

    def test_the_checker_finds_what_keeps_a_suite_from_being_removed_as_one(self):
        ini = suite_settings(
            'Msi,Pkg,Undetected,Missing,Stays', msi_package(),
            package_ini('Pkg', 'No Undo', 'pkg.exe', '/record:{record}', INSTALL_PRODUCT_CODE=harness.GOOD_PRODUCT_CODE),
            package_ini('Undetected', 'Undetected', 'pkg.exe', '', INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo'),
            package_ini('Missing', 'Missing Undo', 'pkg.exe', '', INSTALL_UNDO_CMD='gone.exe',
                        INSTALL_DETECT_KEY=r'HKLM\Software\VantrelNothing'),
            package_ini('Stays', 'Runtime', 'pkg.exe', '', INSTALL_PERMANENT='YES'),
            version='1.2.3.4.5')
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        from test_check import check
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertEqual(2, code)
        # The program's own review finds the missing undo program and the missing undo command;
        # the suite's review adds what they mean for the registration and its uninstall.
        self.assertEqual([('error', 'Missing', 'INSTALL_UNDO_CMD'),
                          ('error', 'Missing', 'INSTALL_UNDO_CMD'),
                          ('error', 'SETUP', 'SETUP_SUITE_VERSION'),
                          ('warning', 'Pkg', 'INSTALL_UNDO_CMD'),
                          ('warning', 'Pkg', 'INSTALL_UNDO_CMD'),
                          ('warning', 'Undetected', 'INSTALL_UNDO_CMD')], self.findings(plan))
        messages = [(f['section'], f['message']) for f in plan['findings']]
        self.assertIn(('Missing', 'The kept copy cannot hold "%s\\gone.exe": it is not in the setup folder, so the '
                                  'registration would fail.' % harness.win_path(folder.path)), messages)
        self.assertIn(('Pkg', 'The suite\'s uninstall cannot remove No Undo: without an undo command it is not '
                              'recorded and stays. Give INSTALL_UNDO_CMD, or INSTALL_PERMANENT=YES when it is meant '
                              'to stay.'), messages)
        self.assertIsNone(plan['suite']['entryKey'])

        # Without a version at all, the suite's review says what is missing.
        folder.write_ini(ini.replace('SETUP_SUITE_VERSION=1.2.3.4.5\n', ''))
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertIn(('error', 'SETUP', 'SETUP_SUITE_VERSION'), self.findings(plan))
        self.assertIn('needs the suite\'s version', [f['message'] for f in plan['findings'] if f['section'] == 'SETUP'][0])
        # Without SETUP_REGISTER=YES none of this is asked.
        folder.write_ini(ini.replace('SETUP_REGISTER=YES\n', ''))
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertNotIn('suite', plan)
        self.assertNotIn(('error', 'SETUP', 'SETUP_SUITE_VERSION'), self.findings(plan))
        self.assertEqual(1, len([f for f in plan['findings'] if f['section'] == 'Pkg']))

    def test_the_checker_prints_what_a_deployment_tool_asks_for_and_plans_the_uninstall(self):
        folder = harness.SetupFolder(self.prefix, suite_settings('Msi,Nsis', msi_package(), nsis_package()), FILES)
        from test_check import check
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertEqual(0, code, plan['findings'])
        suite = plan['suite']
        self.assertEqual({
            'code': SUITE_CODE, 'version': '1.0.0.0', 'perMachine': True,
            'entryKey': 'HKEY_LOCAL_MACHINE\\' + ENTRY[5:],
            'keptFolder': r'C:\ProgramData\Vantrel Setup ' + SUITE_CODE,
            'installCommand': 'Setup.exe /Silent', 'uninstallCommand': 'Setup.exe /Uninstall /Silent',
            'detection': 'registry key HKEY_LOCAL_MACHINE\\%s, value DisplayVersion, version at least 1.0.0.0, '
                         'in the 32-bit registry view (a 32-bit app on 64-bit clients)' % ENTRY[5:],
            'registeredVersion': None, 'recordRead': True, 'uninstall': [],
        }, suite)
        code, text = check(self.prefix, os.path.join(folder.path, 'setup.ini'), json_output=False)
        self.assertIn('\nDeployment tool, ready to paste\n'
                      '  install command         Setup.exe /Silent\n'
                      '  uninstall command       Setup.exe /Uninstall /Silent\n'
                      '  detection rule          ' + suite['detection'] + '\n', text)

        self.assertEqual(0, folder.run().code)
        # Someone removed the NSIS package's file by hand: the uninstall would find it gone.
        os.remove(os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'VantrelNsisDemo', 'payload.txt'))
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertEqual('1.0.0.0', plan['suite']['registeredVersion'])
        self.assertEqual([{'section': 'Nsis', 'name': 'NSIS Demo', 'verdict': 'not present'},
                          {'section': 'Msi', 'name': 'Good MSI', 'verdict': 'removed'}], plan['suite']['uninstall'])


def permanent_package():
    return package_ini('Runtime', 'Shared Runtime', 'pkg.exe', '/record:{record}', INSTALL_PERMANENT='YES',
                       INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}')


class UninstallTest(SuiteTestCase):
    def uninstall_log(self, folder):
        return harness.strip_frame(self, folder.log_messages(os.path.join(folder.root, 'setup-uninstall.log')))

    def msi_installed(self):
        return self.prefix.product_installed()

    def test_removed_through_wines_programs_and_features_once_the_setup_folder_is_gone(self):
        before = harness.SetupFolder(self.prefix, '[SETUP]\nSETUP_PRODUCT_NAME=Before\nSETUP_PRODUCT_NAMES=Detect\n'
                                     'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n' + detect_package(), FILES)
        self.assertEqual(0, before.run().code)
        folder = harness.SetupFolder(self.prefix, suite_settings('Msi,Nsis,Detect,Runtime', msi_package(), nsis_package(),
                                                                 detect_package(), permanent_package()), FILES)
        self.assertEqual(0, folder.run().code)
        self.assertTrue(self.msi_installed() and self.nsis_installed())
        kept, kept_unix = self.kept_folder()
        self.assertEqual([('Msi', 'good.msi'), ('Nsis', None), ('Runtime', None)], self.recorded())
        calls = len(folder.recorded_calls())
        shutil.rmtree(folder.path)

        code, out = self.prefix.wine(['uninstaller', '--remove', SUITE_CODE])
        self.assertEqual(0, code, out)
        wait_for(lambda: self.entry() is None, timeout=120, what='the entry to go')
        log_path = os.path.join(folder.root, 'setup-uninstall.log')
        wait_for(lambda: os.path.exists(log_path) and 'Uninstall completed' in folder.log_text(log_path),
                 timeout=60, what='the uninstall to end')
        self.assertEqual([
            '[Info] Uninstall of Suite Demo 1.0.0.0\r\n',
            'Kept: Shared Runtime (permanent)\r\n',
            '  Command = "C:\\Program Files (x86)\\VantrelNsisDemo\\uninst.exe" /S _?=C:\\Program Files (x86)\\VantrelNsisDemo\r\n',
            'Removed: NSIS Demo\r\n',
            '  Command = msiexec /x "%s\\good.msi" /qn\r\n' % kept,
            'Removed: Good MSI\r\n',
            '[Info] Removed at the next restart: %s\r\n' % kept,
            '[Info] Uninstall completed: Suite Demo is removed\r\n',
        ], self.uninstall_log(folder))
        self.assertFalse(self.msi_installed())
        self.assertFalse(self.nsis_installed())
        self.assertTrue(os.path.exists(os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'VantrelNsisDetect')),
                        'the package present before the suite stays')
        self.assertEqual(calls, len(folder.recorded_calls()), 'the permanent package is not undone')
        self.assertNotIn('%s|||Suite Demo' % SUITE_CODE, self.listed())
        # Nothing of the suite's own is left but what the restart removes: the running program.
        self.assertEqual(['Setup.exe'], os.listdir(kept_unix))
        self.prefix.restart()
        self.assertFalse(os.path.exists(kept_unix))
        document = harness.result_document(os.path.join(folder.root, 'result.json'))
        self.assertEqual(('uninstall', 0), (document['action'], document['exitCode']))
        self.assertEqual([('Msi', 'removed'), ('Nsis', 'removed'), ('Runtime', 'kept')],
                         [(p['section'], p['verdict']) for p in document['packages']])

    def test_an_undo_that_fails_keeps_what_remains_and_a_second_run_of_the_quiet_string_completes(self):
        ini = suite_settings('Pkg,Nsis', package_ini('Pkg', 'Test Package', 'pkg.exe', '/record:{record}',
                                                     INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}'),
                             nsis_package())
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        self.assertEqual(0, folder.run().code)
        top = self.entry()[ENTRY.replace('HKLM', 'HKEY_LOCAL_MACHINE')]
        quiet = top['QuietUninstallString']
        program, arguments = quiet.rsplit('" ', 1)
        # As a deployment tool runs it: from a folder of its own, the code read whole.
        tool = os.path.join(folder.root, 'tool')
        os.makedirs(tool)
        result = folder.run(arguments, program=program + '"', cwd=tool, extra_env={'TESTPKG_EXIT_CODE': '1603'})
        self.assertEqual(1603, result.code)
        lines = harness.normalize_errors(self.uninstall_log(folder))
        self.assertEqual(['[Info] Uninstall of Suite Demo 1.0.0.0\r\n'], lines[:1])
        self.assertEqual(['Removed: NSIS Demo\r\n'], [l for l in lines if l.startswith('Removed')])
        self.assertEqual([harness.error_line(1603) + '…', 'Removal failed: Test Package\r\n',
                          'Uninstall failed: what remains of Suite Demo stays registered\r\n'], lines[-3:])
        self.assertEqual([('Pkg', 'pkg.exe')], self.recorded(), 'the entry lists what remains')
        document = harness.result_document(os.path.join(folder.root, 'result.json'))
        self.assertEqual([('Pkg', 'removal failed', 1603), ('Nsis', 'removed', 0)],
                         [(p['section'], p['verdict'], p['undoExitCode']) for p in document['packages']])
        self.assertIn('%s|||Suite Demo' % SUITE_CODE, self.listed())

        # The cause mended, the same command finishes the job.
        result = folder.run(arguments, program=program + '"', cwd=tool)
        self.assertEqual(0, result.code)
        self.assertEqual(['[Info] Uninstall of Suite Demo 1.0.0.0\r\n',
                          '  Command = "%s\\pkg.exe" /undo /record:%s\r\n' % (top['KeptCopy'], folder.fill('{record}')),
                          'Removed: Test Package\r\n'], self.uninstall_log(folder)[:3])
        self.assertIsNone(self.entry())
        self.assertTrue(folder.recorded_calls()[-1].endswith('/undo /record:' + folder.fill('{record}')))
        # Again, as a deployment tool retries: nothing registered, 0 and one line.
        result = folder.run('/Uninstall /Silent')
        self.assertEqual(0, result.code)
        self.assertEqual(['[Info] Suite Demo is not registered: there is nothing to remove\r\n'],
                         self.uninstall_log(folder))
        # The install's own log is the install's.
        self.assertIn('Installation started: Test Package\r\n', folder.log_messages())

    def test_an_upgrade_merges_and_the_uninstall_removes_what_both_versions_installed(self):
        folder = harness.SetupFolder(self.prefix, suite_settings('Msi', msi_package()), FILES)
        self.assertEqual(0, folder.run().code)
        folder.write_ini(suite_settings('Nsis', nsis_package(), version='2.0'))
        self.assertEqual(0, folder.run().code)
        kept, kept_unix = self.kept_folder()
        self.assertTrue(kept.endswith('.2'))
        # From the original folder, whose settings no longer name the MSI.
        result = folder.run('/Uninstall')
        self.assertEqual(0, result.code)
        self.assertEqual(['Removed: NSIS Demo\r\n', 'Removed: Good MSI\r\n'],
                         [l for l in self.uninstall_log(folder) if l.startswith('Removed')])
        self.assertFalse(self.msi_installed())
        self.assertIsNone(self.entry())
        self.assertFalse(os.path.exists(kept_unix), 'run from elsewhere, the kept copy goes at once')

    def test_a_package_found_still_installed_after_its_undo_is_a_failure(self):
        ini = suite_settings('Nsis', nsis_package(INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        self.assertEqual(0, folder.run().code)
        result = folder.run('/Uninstall')
        self.assertEqual(1603, result.code)
        self.assertEqual('Removal failed: NSIS Demo removed nothing that can be found\r\n', self.uninstall_log(folder)[-2])
        self.assertEqual([('Nsis', 'pkg.exe')], self.recorded())

    def test_an_entry_that_cannot_be_removed_is_no_success_and_keeps_the_kept_copy_it_names(self):
        ini = suite_settings('Pkg', package_ini('Pkg', 'Test Package', 'pkg.exe', '/record:{record}',
                                                INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        self.assertEqual(0, folder.run().code)
        kept, kept_unix = self.kept_folder()
        # A key someone added under the entry: the registry deletes no key that has keys under it.
        code, out = self.prefix.wine(['reg', 'add', ENTRY + r'\Extra', '/f'])
        self.assertEqual(0, code, out)
        result = folder.run('/Uninstall')
        self.assertEqual(1603, result.code, 'the entry a deployment tool detects the suite by stays')
        self.assertEqual(['Removed: Test Package\r\n', '[Info] The entry of Suite Demo could not be removed\r\n',
                          'Uninstall failed: what remains of Suite Demo stays registered\r\n'],
                         self.uninstall_log(folder)[-3:])
        self.assertIsNotNone(self.entry())
        self.assertEqual({'pkg.exe', 'setup.ini', 'Setup.exe'}, set(os.listdir(kept_unix)))
        calls = len(folder.recorded_calls())

        # The key gone, the same command finishes the job without undoing the package again.
        code, out = self.prefix.wine(['reg', 'delete', ENTRY + r'\Extra', '/f'])
        self.assertEqual(0, code, out)
        result = folder.run('/Uninstall')
        self.assertEqual(0, result.code)
        self.assertEqual('[Info] Uninstall completed: Suite Demo is removed\r\n', self.uninstall_log(folder)[-1])
        self.assertIsNone(self.entry())
        self.assertFalse(os.path.exists(kept_unix))
        self.assertEqual(calls, len(folder.recorded_calls()))

    def test_a_per_user_entry_is_removed_by_its_own_strings(self):
        ini = suite_settings('Pkg', package_ini('Pkg', 'Test Package', 'pkg.exe', '/record:{record}',
                                                INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}'),
                             extra='SETUP_REQUIRES_ADMIN_PRIV=NO\n')
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        user = {'SETUP_LAUNCH_RESTRICTED': '1'}
        self.assertEqual(0, folder.run(extra_env=user).code)
        top = self.entry(USER_ENTRY)[USER_ENTRY.replace('HKCU', 'HKEY_CURRENT_USER')]
        kept_unix = self.prefix.unix_path(top['KeptCopy'], self.prefix.root)
        program, arguments = top['UninstallString'].rsplit('" ', 1)
        result = folder.run(arguments, program=program + '"', extra_env=user)
        self.assertEqual(0, result.code)
        self.assertIsNone(self.entry(USER_ENTRY))
        lines = self.uninstall_log(folder)
        self.assertIn('Removed: Test Package\r\n', lines)
        # No right to a removal at the restart: the running program is moved aside instead.
        self.assertRegex(lines[-2], r'^\[Info\] The kept copy is removed; the running program was moved into the '
                                    r'temporary folder: C:\\users\\[^\\]+\\Temp\\vts\d+\.tmp\r\n$')
        self.assertFalse(os.path.exists(kept_unix))


ISCC = os.path.join(harness.BUILD, 'npm', 'node_modules', 'innosetup', 'bin', 'ISCC.exe')
INNO_KEY = UNINSTALL + r'\{7B3C2A10-5D4E-4F61-9A8B-0C1D2E3F4A5B}_is1'


class InteractiveUninstallTest(harness.DisplayPrefixTestCase):
    """An Inno Setup 6 installer needs a display even when very silent; so do the question and
    the progress window of an interactive uninstall."""

    def boxes(self, text):
        windows, _ = harness.window_info(self.prefix)
        return [w for w in windows if w['visible'] and any(text in c.get('text', '') for c in w['controls'])]

    def click(self, rect):
        x, y = (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2
        self.assertEqual(0, self.display.xdotool('mousemove', '--sync', str(x), str(y), 'click', '1')[0])

    def test_an_interactive_uninstall_asks_shows_its_progress_and_stops_after_the_package_that_runs_on_cancel(self):
        self.assertTrue(os.path.exists(ISCC), 'tools/install-deps.sh installs Inno Setup\'s compiler')
        source = os.path.join(self.prefix.root, 'inno')
        os.makedirs(source)
        for name in ('inno-detect.iss', 'payload.txt'):
            shutil.copy(os.path.join(harness.SOURCE, 'tests', 'fixtures', name), source)
        code, out = self.prefix.wine([ISCC, '/Q', harness.win_path(os.path.join(source, 'inno-detect.iss'))])
        self.assertEqual(0, code, out)
        inno = package_ini('Inno', 'Inno Detect', 'inno-detect.exe', '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART',
                           INSTALL_DETECT_KEY=INNO_KEY, INSTALL_DETECT_VALUE='DisplayVersion',
                           INSTALL_UNDO_CMD=r'%ProgramFiles%\VantrelInnoDetect\unins000.exe',
                           INSTALL_UNDO_CMD_ARGS='/VERYSILENT /SUPPRESSMSGBOXES /NORESTART')
        slow = package_ini('Slow', 'Slow Package', 'pkg.exe', '/record:{record}',
                           INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /delay:6000 /record:{record}')
        ini = suite_settings('Inno,Slow', inno, slow)
        folder = harness.SetupFolder(self.prefix, ini, dict(FILES, **{'inno-detect.exe': os.path.join(source, 'inno-detect.exe')}))
        self.assertEqual(0, folder.run().code)
        self.assertEqual([('Inno', None), ('Slow', 'pkg.exe')], self.recorded_here())

        # Interactive: without SETUP_UI_MODE=SILENT the run asks first.
        folder.write_ini(ini.replace('SETUP_UI_MODE=SILENT\n', ''))
        running = folder.start('/Uninstall')
        box = harness.wait_for(lambda: (self.boxes('Remove Suite Demo and its components?') or [None])[0],
                               what='the question')
        yes = [c for c in box['controls'] if c.get('class') == 'Button'][0]
        self.click(yes['rect'])
        harness.wait_for(lambda: any('/undo' in c for c in folder.recorded_calls()), what='the slow undo')
        window = harness.wait_for(lambda: ([w for w in harness.window_info(self.prefix)[0]
                                            if any(c['id'] == 1001 for c in w['controls'])] or [None])[0],
                                  what='the progress window')
        self.assertEqual('Removing Slow Package ...', [c for c in window['controls'] if c['id'] == 1002][0]['text'])
        self.click([c for c in window['controls'] if c['id'] == 2][0]['rect'])
        result = running.wait()
        self.assertEqual(1603, result.code)
        lines = harness.strip_frame(self, folder.log_messages(os.path.join(folder.root, 'setup-uninstall.log')))
        self.assertEqual(['Removed: Slow Package\r\n', 'User cancelled the uninstall\r\n',
                          'Uninstall failed: what remains of Suite Demo stays registered\r\n'], lines[-3:])
        self.assertEqual([('Inno', None)], self.recorded_here())
        self.assertTrue(os.path.exists(os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'VantrelInnoDetect', 'payload.txt')))

        # The rest, silent: Inno's own uninstaller removes it; the entry and the kept copy go.
        result = folder.run('/Uninstall /Silent')
        self.assertEqual(0, result.code)
        self.assertIn('Removed: Inno Detect\r\n',
                      folder.log_messages(os.path.join(folder.root, 'setup-uninstall.log')))
        self.assertFalse(os.path.exists(os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'VantrelInnoDetect', 'payload.txt')))
        self.assertIsNone(self.prefix.reg_export(ENTRY))

    def recorded_here(self):
        return SuiteTestCase.recorded(self)

    def entry(self, key=ENTRY):
        return SuiteTestCase.entry(self, key)


class SuspendedChainTest(SuiteTestCase):
    def test_a_suspended_chain_records_what_it_completed_and_an_uninstall_meanwhile_removes_its_state(self):
        import test_chain
        ini = test_chain.settings().replace('[SETUP]\n', '[SETUP]\nSETUP_REGISTER=YES\nSETUP_SUITE_CODE=%s\n'
                                            'SETUP_SUITE_VERSION=1.0\n' % SUITE_CODE)
        folder = harness.SetupFolder(self.prefix, ini, FILES)
        result = folder.run()
        self.assertEqual(1604, result.code)
        # The last package waits for the restart: not recorded. One file serves both undos.
        self.assertEqual([('First', 'pkg.exe'), ('Runtime', 'pkg.exe')], self.recorded())
        self.assertEqual({'pkg.exe', 'setup.ini', 'Setup.exe'}, set(os.listdir(self.kept_folder()[1])))
        key, name = test_chain.chain_key(self.prefix)
        self.assertIsNotNone(key)
        self.assertTrue(any(name in value_name for value_name in test_chain.run_once_values(self.prefix)))

        result = folder.run('/Uninstall')
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, folder.log_messages(os.path.join(folder.root, 'setup-uninstall.log')))
        self.assertEqual(['Removed: Runtime\r\n', 'Removed: First\r\n'], [l for l in lines if l.startswith('Removed')])
        self.assertIn('[Info] The chain suspended for a restart is removed with the suite\r\n', lines)
        self.assertEqual((None, None), test_chain.chain_key(self.prefix))
        self.assertFalse(any(name in value_name for value_name in test_chain.run_once_values(self.prefix)))
        self.assertIsNone(self.entry())


if __name__ == '__main__':
    unittest.main()
