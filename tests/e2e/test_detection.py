"""Packages of any kind detected as installed (INSTALL_DETECT_*), for real under Wine: an NSIS
installer and an Inno Setup 6 installer built by their own compilers, their Uninstall keys in
the 32-bit registry view, a value written only in the 64-bit view, a file with a version
resource, and a 32-bit prefix with its one view."""
import os
import shutil
import subprocess
import unittest

import harness
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE
NSIS = os.path.join(harness.FIXTURES, 'nsis-detect.exe')
ISCC = os.path.join(harness.BUILD, 'npm', 'node_modules', 'innosetup', 'bin', 'ISCC.exe')
UNINSTALL = r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
NSIS_KEY = UNINSTALL + r'\VantrelNsisDetect'
INNO_KEY = UNINSTALL + r'\{7B3C2A10-5D4E-4F61-9A8B-0C1D2E3F4A5B}_is1'
STANDIN = os.path.join(harness.TESTBIN, 'standin-2.71.90.0.dll')
CHECK = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')


def settings(names, *packages, extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Detect Demo\nSETUP_PRODUCT_NAMES=%s\nSETUP_UI_MODE=SILENT\n'
            'SETUP_LOG={log}\nSETUP_RESULT_FILE={root}\\result.json\n%s' % (names, extra) + ''.join(packages))


def verdicts(folder):
    document = harness.result_document(os.path.join(folder.root, 'result.json'))
    return [(p['section'], p['verdict']) for p in document['packages']]


class DetectionTest(harness.PrefixTestCase):
    def reg(self, *args):
        code, out = self.prefix.wine(['reg'] + list(args))
        self.assertEqual(0, code, out)

    def nsis(self, **keys):
        keys.setdefault('INSTALL_DETECT_KEY', NSIS_KEY)
        keys.setdefault('INSTALL_DETECT_VALUE', 'DisplayVersion')
        keys.setdefault('INSTALL_DETECT_VERSION', '2.5')
        return package_ini('Nsis', 'NSIS Detect', 'nsis-detect.exe', '/S', **keys)

    def test_an_nsis_installer_runs_once_and_is_found_after_it(self):
        self.addCleanup(self.reg, 'delete', NSIS_KEY, '/f')
        folder = harness.SetupFolder(self.prefix, settings('Nsis', self.nsis(INSTALL_DETECT_AFTER='YES')),
                                     {'nsis-detect.exe': NSIS})
        _, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual({'installedNow': False, 'by': None, 'after': True}, plan['packages'][0]['detection'])
        result = folder.run()
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, result.log())
        self.assertEqual(['Installation started: NSIS Detect\r\n',
                          '  Command = "%s" /S\r\n' % harness.win_path(os.path.join(folder.path, 'nsis-detect.exe')),
                          '[Info] Found after the install: NSIS Detect (32-bit registry view)\r\n',
                          'Installation succeeded: NSIS Detect\r\n'], lines)
        self.assertEqual([('Nsis', 'installed')], verdicts(folder))

        # Run again, as a deployment tool would: the package is found and skipped.
        _, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual({'installedNow': True, 'by': '32-bit registry view', 'after': True},
                         plan['packages'][0]['detection'])
        self.assertEqual('skipped', plan['packages'][0]['verdict'])
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(['[Info] Found installed: NSIS Detect (32-bit registry view)\r\n',
                          'Installation skipped: NSIS Detect\r\n'], harness.strip_frame(self, result.log()))
        self.assertEqual([('Nsis', 'skipped')], verdicts(folder))

        # Every rule given must hold; with REINSTALL_IF_EXISTS a found package is reinstalled.
        cases = [
            ('a newer version wanted', {'INSTALL_DETECT_VERSION': '2.6'}, 'installed'),
            ('only the 64-bit view', {'INSTALL_DETECT_VIEW': '64'}, 'installed'),
            ('only the 32-bit view', {'INSTALL_DETECT_VIEW': '32'}, 'skipped'),
            ('a value the key lacks', {'INSTALL_DETECT_VALUE': 'NoSuchValue'}, 'installed'),
            ('the long hive name', {'INSTALL_DETECT_KEY': NSIS_KEY.replace('HKLM', 'HKEY_LOCAL_MACHINE')}, 'skipped'),
            ('a file it did not install', {'INSTALL_DETECT_FILE': '%ProgramFiles(x86)%\\VantrelNsisDetect\\none.txt'}, 'installed'),
            # The version is asked of the file too, and a text file has none.
            ('the file it installed, at a version', {'INSTALL_DETECT_FILE': '%ProgramFiles(x86)%\\VantrelNsisDetect\\payload.txt'}, 'installed'),
            ('the file it installed', {'INSTALL_DETECT_FILE': '%ProgramFiles(x86)%\\VantrelNsisDetect\\payload.txt',
                                       'INSTALL_DETECT_VERSION': ''}, 'skipped'),
            ('reinstalled', {'REINSTALL_IF_EXISTS': 'YES', 'REINSTALL_CMD_ARGS': '/S'}, 'reinstalled'),
        ]
        for what, keys, verdict in cases:
            with self.subTest(what):
                folder.write_ini(settings('Nsis', self.nsis(**keys)))
                self.assertEqual(0, folder.run().code)
                self.assertEqual([('Nsis', verdict)], verdicts(folder))

    def test_an_install_that_installs_nothing_that_can_be_found_fails_and_rolls_back(self):
        first = package_ini('First', 'First', 'pkg.exe', '/record:{record}',
                            INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}')
        empty = package_ini('Empty', 'Empty Installer', 'pkg.exe', '/exit:0 /record:{record}',
                            INSTALL_DETECT_KEY=r'HKLM\Software\VantrelNothing', INSTALL_DETECT_AFTER='YES')
        folder = harness.SetupFolder(self.prefix, settings('First,Empty', first, empty), {'pkg.exe': PKG})
        result = folder.run()
        self.assertEqual(1603, result.code)
        lines = harness.strip_frame(self, result.log())
        at = lines.index('Installation started: Empty Installer\r\n')
        self.assertEqual(['Empty Installer installed nothing that can be found\r\n',
                          'Installation failed: Empty Installer\r\n',
                          'Installation aborted\r\n',
                          'Rollback started: First\r\n'], lines[at + 2:at + 6])
        self.assertEqual([('First', 'rolled back'), ('Empty', 'failed')], verdicts(folder))

        # Ignored, the run goes on; without INSTALL_DETECT_AFTER nothing is looked for.
        for keys, verdict in (({'INSTALL_IGNORE_FAILURE': 'YES'}, 'failure ignored'),
                              ({'INSTALL_DETECT_AFTER': 'NO'}, 'installed')):
            with self.subTest(keys=keys):
                empty = package_ini('Empty', 'Empty Installer', 'pkg.exe', '/exit:0 /record:{record}',
                                    INSTALL_DETECT_KEY=r'HKLM\Software\VantrelNothing',
                                    **dict({'INSTALL_DETECT_AFTER': 'YES'}, **keys))
                folder.write_ini(settings('First,Empty', first, empty))
                self.assertEqual(0, folder.run().code)
                self.assertEqual([('First', 'installed'), ('Empty', verdict)], verdicts(folder))

    def test_a_value_written_only_in_the_64_bit_view_and_a_file_with_a_version(self):
        key = r'HKLM\Software\VantrelDetect64'
        self.reg('add', key, '/v', 'Version', '/d', '5.1.2', '/reg:64', '/f')
        self.addCleanup(self.reg, 'delete', key, '/reg:64', '/f')
        dll = os.path.join(self.prefix.root, 'component.dll')
        shutil.copy(STANDIN, dll)
        cases = [
            ({'INSTALL_DETECT_KEY': key, 'INSTALL_DETECT_VALUE': 'Version'}, 'skipped', '64-bit registry view'),
            ({'INSTALL_DETECT_KEY': key, 'INSTALL_DETECT_VALUE': 'Version', 'INSTALL_DETECT_VIEW': '32'}, 'installed', None),
            ({'INSTALL_DETECT_KEY': key, 'INSTALL_DETECT_VALUE': 'Version', 'INSTALL_DETECT_VERSION': '5.1.2.0'}, 'skipped', '64-bit registry view'),
            ({'INSTALL_DETECT_KEY': key, 'INSTALL_DETECT_VALUE': 'Version', 'INSTALL_DETECT_VERSION': '5.1.3'}, 'installed', None),
            ({'INSTALL_DETECT_FILE': '%SETUP_TEST_DLL%', 'INSTALL_DETECT_VERSION': '2.71'}, 'skipped', 'file'),
            ({'INSTALL_DETECT_FILE': '%SETUP_TEST_DLL%', 'INSTALL_DETECT_VERSION': '2.71.90.1'}, 'installed', None),
            ({'INSTALL_DETECT_FILE': '%SETUP_TEST_DLL%.missing'}, 'installed', None),
            ({'INSTALL_DETECT_KEY': key, 'INSTALL_DETECT_FILE': '%SETUP_TEST_DLL%', 'INSTALL_DETECT_VERSION': '2.0'},
             'skipped', '64-bit registry view'),
        ]
        env = {'SETUP_TEST_DLL': harness.win_path(dll)}
        for keys, verdict, by in cases:
            with self.subTest(keys=keys):
                folder = harness.SetupFolder(self.prefix, settings('P', package_ini('P', 'P', 'pkg.exe', '/record:{record}', **keys)),
                                             {'pkg.exe': PKG})
                result = folder.run(extra_env=env)
                self.assertEqual(0, result.code)
                self.assertEqual([('P', verdict)], verdicts(folder))
                if by:
                    self.assertEqual('[Info] Found installed: P (%s)\r\n' % by, harness.strip_frame(self, result.log())[0])

    def test_versions_are_read_as_publishers_write_them(self):
        # Values as Uninstall keys hold them, each against a minimal version: the version the
        # text begins with (each part a 32-bit number, what follows ignored), a number as N.0.0.0.
        key = r'HKLM\Software\VantrelVersions'
        self.addCleanup(self.reg, 'delete', key, '/f')
        values = [
            ('Build', 'REG_SZ', '2.5.0.1234 (build 77 release)'),
            ('Wide', 'REG_SZ', '1.65536'),
            ('Minus', 'REG_SZ', '-1'),
            ('Big', 'REG_SZ', '4.4294967295'),
            ('Beyond', 'REG_SZ', '4.4294967296'),
            ('Letter', 'REG_SZ', 'v2.5'),
            ('Long', 'REG_SZ', '3.0 ' + 'x' * 600),
            ('Expand', 'REG_EXPAND_SZ', '5.1'),
            ('Dword', 'REG_DWORD', '65536'),
            ('Dword2', 'REG_DWORD', '65537'),
            ('Qword', 'REG_QWORD', '7'),
            ('QwordBig', 'REG_QWORD', '4294967296'),
        ]
        for name, kind, data in values:
            self.reg('add', key, '/v', name, '/t', kind, '/d', data, '/f')
        cases = [
            ('Build', '2.5', 'skipped'),
            ('Build', '2.5.0.1234', 'skipped'),
            ('Build', '2.5.0.1235', 'installed'),
            ('Wide', '2.0', 'installed'),
            ('Wide', '1.65535', 'skipped'),
            ('Minus', '99.0', 'installed'),
            ('Minus', '0', 'installed'),
            ('Big', '4.1', 'skipped'),
            ('Beyond', '0', 'installed'),
            ('Letter', '0', 'installed'),
            ('Long', '3.0', 'skipped'),
            ('Expand', '5.1', 'skipped'),
            ('Dword', '65535', 'skipped'),
            ('Dword', '65536.0.0.0', 'skipped'),
            ('Dword', '65536.0.0.1', 'installed'),
            ('Dword2', '65537', 'skipped'),
            ('Dword2', '65538', 'installed'),
            ('Qword', '7.0', 'skipped'),
            ('Qword', '7.0.0.1', 'installed'),
            ('QwordBig', '0', 'installed'),
            # A minimal version that is not one is met by nothing.
            ('Build', '2.5 beta', 'installed'),
            ('Build', 'abc', 'installed'),
        ]
        for value, minimal, verdict in cases:
            with self.subTest(value=value, minimal=minimal):
                folder = harness.SetupFolder(self.prefix, settings('P', package_ini(
                    'P', 'P', 'pkg.exe', '/record:{record}', INSTALL_DETECT_KEY=key,
                    INSTALL_DETECT_VALUE=value, INSTALL_DETECT_VERSION=minimal)), {'pkg.exe': PKG})
                # The checker asks the same rule and says the same thing.
                _, plan = harness.check_plan(self.prefix, folder)
                self.assertEqual(verdict == 'skipped', plan['packages'][0]['detection']['installedNow'])
                self.assertEqual(0, folder.run().code)
                self.assertEqual([('P', verdict)], verdicts(folder))

    def test_a_file_rule_looks_in_the_folders_its_view_names(self):
        # One file in each of the 64-bit places and one where a 32-bit program finds it.
        wide = os.path.join(self.prefix.drive_c, 'Program Files', 'VantrelWide')
        common = os.path.join(self.prefix.drive_c, 'Program Files', 'Common Files', 'VantrelWide')
        narrow = os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'VantrelNarrow')
        system64 = os.path.join(self.prefix.drive_c, 'windows', 'system32')
        system32 = os.path.join(self.prefix.drive_c, 'windows', 'syswow64')
        for folder in (wide, common, narrow):
            os.makedirs(folder, exist_ok=True)
        made = [os.path.join(wide, 'app.txt'), os.path.join(common, 'shared.txt'),
                os.path.join(narrow, 'app.txt'), os.path.join(system64, 'vantrel-64.txt'),
                os.path.join(system32, 'vantrel-32.txt')]
        for path in made:
            with open(path, 'w') as f:
                f.write('x')
        shutil.copy(STANDIN, os.path.join(system64, 'vantrel-standin.dll'))
        made.append(os.path.join(system64, 'vantrel-standin.dll'))
        for path in made:
            self.addCleanup(os.remove, path)
        app64 = r'%ProgramFiles%\VantrelWide\app.txt'
        cases = [
            # Without the key: where a 32-bit program finds it, as always.
            (app64, None, 'installed', None),
            (app64, '64', 'skipped', '64-bit folders'),
            (app64, 'BOTH', 'skipped', '64-bit folders'),
            (app64, 'both', 'skipped', '64-bit folders'),
            (app64, '32', 'installed', None),
            # A word the key does not take counts as no key.
            (app64, '128', 'installed', None),
            (r'%CommonProgramFiles%\VantrelWide\shared.txt', '64', 'skipped', '64-bit folders'),
            (r'%CommonProgramFiles%\VantrelWide\shared.txt', None, 'installed', None),
            (r'%ProgramFiles%\VantrelNarrow\app.txt', None, 'skipped', 'file'),
            (r'%ProgramFiles%\VantrelNarrow\app.txt', '64', 'installed', None),
            (r'%ProgramFiles%\VantrelNarrow\app.txt', 'BOTH', 'skipped', '32-bit folders'),
            (r'%ProgramFiles%\VantrelNarrow\app.txt', '32', 'skipped', '32-bit folders'),
            # System32 itself, or the 32-bit one a 32-bit program is redirected to.
            (r'%windir%\System32\vantrel-64.txt', None, 'installed', None),
            (r'%windir%\System32\vantrel-64.txt', '64', 'skipped', '64-bit folders'),
            (r'%windir%\System32\vantrel-64.txt', '32', 'installed', None),
            (r'%windir%\System32\vantrel-32.txt', None, 'skipped', 'file'),
            (r'%windir%\System32\vantrel-32.txt', '64', 'installed', None),
            (r'%windir%\System32\vantrel-32.txt', 'BOTH', 'skipped', '32-bit folders'),
        ]
        for file, view, verdict, by in cases:
            with self.subTest(file=file, view=view):
                keys = {'INSTALL_DETECT_FILE': file}
                if view is not None:
                    keys['INSTALL_DETECT_VIEW'] = view
                folder = harness.SetupFolder(self.prefix, settings('P', package_ini(
                    'P', 'P', 'pkg.exe', '/record:{record}', **keys)), {'pkg.exe': PKG})
                _, plan = harness.check_plan(self.prefix, folder)
                self.assertEqual((verdict == 'skipped', by), (plan['packages'][0]['detection']['installedNow'],
                                                              plan['packages'][0]['detection']['by']))
                result = folder.run()
                self.assertEqual(0, result.code)
                self.assertEqual([('P', verdict)], verdicts(folder))
                if by:
                    self.assertEqual('[Info] Found installed: P (%s)\r\n' % by,
                                     harness.strip_frame(self, result.log())[0])

        # A version read from a library in System32 itself, the version library loaded first.
        for minimal, verdict in (('2.71.90.0', 'skipped'), ('2.71.90.1', 'installed')):
            with self.subTest(minimal=minimal):
                folder = harness.SetupFolder(self.prefix, settings('P', package_ini(
                    'P', 'P', 'pkg.exe', '/record:{record}',
                    INSTALL_DETECT_FILE=r'%SystemRoot%\system32\vantrel-standin.dll',
                    INSTALL_DETECT_VERSION=minimal, INSTALL_DETECT_VIEW='64')), {'pkg.exe': PKG})
                self.assertEqual(0, folder.run().code)
                self.assertEqual([('P', verdict)], verdicts(folder))

        # The checker names the places the run looks in, in its order.
        folder = harness.SetupFolder(self.prefix, settings('P', package_ini(
            'P', 'P', 'pkg.exe', '/record:{record}', INSTALL_DETECT_FILE=app64, INSTALL_DETECT_VIEW='BOTH')),
            {'pkg.exe': PKG})
        _, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual([{'view': '64-bit folders', 'path': 'C:\\Program Files\\VantrelWide\\app.txt'},
                          {'view': '32-bit folders', 'path': 'C:\\Program Files (x86)\\VantrelWide\\app.txt'}],
                         plan['packages'][0]['detection']['files'])
        _, report = self.prefix.wine([CHECK, harness.win_path(os.path.join(folder.path, 'setup.ini'))])
        self.assertIn('        detect   installed now: yes (64-bit folders)\n'
                      '        detect   file C:\\Program Files\\VantrelWide\\app.txt (64-bit folders)\n'
                      '        detect   file C:\\Program Files (x86)\\VantrelWide\\app.txt (32-bit folders)\n',
                      report)
        for view, files in ((None, [{'view': None, 'path': 'C:\\Program Files (x86)\\VantrelWide\\app.txt'}]),
                            ('32', [{'view': '32-bit folders', 'path': 'C:\\Program Files (x86)\\VantrelWide\\app.txt'}])):
            with self.subTest(places=view):
                keys = {'INSTALL_DETECT_FILE': app64}
                if view:
                    keys['INSTALL_DETECT_VIEW'] = view
                folder.write_ini(settings('P', package_ini('P', 'P', 'pkg.exe', '/record:{record}', **keys)))
                _, plan = harness.check_plan(self.prefix, folder)
                self.assertEqual(files, plan['packages'][0]['detection']['files'])

    def test_a_windows_installer_package_with_both_rules_needs_both(self):
        self.addCleanup(self.prefix.msiexec, '/x', harness.GOOD_PRODUCT_CODE, '/qn')
        self.assertEqual(0, self.prefix.msiexec('/i', os.path.join(harness.FIXTURES, 'good.msi'), '/qn'))
        key = r'HKLM\Software\VantrelBoth'
        for present, verdict in ((False, 'installed'), (True, 'skipped')):
            with self.subTest(present=present):
                if present:
                    self.reg('add', key, '/f')
                    self.addCleanup(self.reg, 'delete', key, '/f')
                suite = package_ini('Suite', 'Suite', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=harness.GOOD_PRODUCT_CODE,
                                    INSTALL_DETECT_KEY=key)
                folder = harness.SetupFolder(self.prefix, settings('Suite', suite),
                                             {'good.msi': os.path.join(harness.FIXTURES, 'good.msi')})
                self.assertEqual(0, folder.run().code)
                self.assertEqual([('Suite', verdict)], verdicts(folder))


class DetectionFindingsTest(harness.PrefixTestCase):
    def test_rules_setup_exe_cannot_look_for_are_findings(self):
        cases = [
            ({'INSTALL_DETECT_KEY': r'HKCR\Something'}, 'error', 'INSTALL_DETECT_KEY'),
            ({'INSTALL_DETECT_KEY': 'HKLM'}, 'error', 'INSTALL_DETECT_KEY'),
            ({'INSTALL_DETECT_VALUE': 'DisplayVersion'}, 'error', 'INSTALL_DETECT_VALUE'),
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VERSION': '2.5'}, 'error', 'INSTALL_DETECT_VERSION'),
            ({'INSTALL_DETECT_FILE': r'C:\x.dll', 'INSTALL_DETECT_VERSION': '1.99999999999'}, 'error', 'INSTALL_DETECT_VERSION'),
            # Versions Setup.exe cannot read: the rule never holds.
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VALUE': 'V', 'INSTALL_DETECT_VERSION': 'abc'}, 'error', 'INSTALL_DETECT_VERSION'),
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VALUE': 'V', 'INSTALL_DETECT_VERSION': 'v2.5'}, 'error', 'INSTALL_DETECT_VERSION'),
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VALUE': 'V', 'INSTALL_DETECT_VERSION': '-1'}, 'error', 'INSTALL_DETECT_VERSION'),
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VALUE': 'V', 'INSTALL_DETECT_VERSION': '2.5 beta'}, 'error', 'INSTALL_DETECT_VERSION'),
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VALUE': 'V', 'INSTALL_DETECT_VERSION': '4294967296'}, 'error', 'INSTALL_DETECT_VERSION'),
            # A registry value's parts are 32-bit numbers; a file's go up to 65535.
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VALUE': 'V', 'INSTALL_DETECT_VERSION': '1.65536'}, None, None),
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VALUE': 'V',
              'INSTALL_DETECT_VERSION': '4294967295.4294967295.4294967295.4294967295'}, None, None),
            ({'INSTALL_DETECT_FILE': r'C:\x.dll', 'INSTALL_DETECT_VERSION': '1.65536'}, 'warning', 'INSTALL_DETECT_VERSION'),
            ({'INSTALL_DETECT_FILE': r'C:\x.dll', 'INSTALL_DETECT_VERSION': '65536.1'}, 'error', 'INSTALL_DETECT_VERSION'),
            ({'INSTALL_DETECT_FILE': r'C:\x.dll', 'INSTALL_DETECT_VERSION': '65535.65535.65535.65535'}, None, None),
            ({'INSTALL_DETECT_KEY': r'HKLM\Software\X', 'INSTALL_DETECT_VIEW': '128'}, 'warning', 'INSTALL_DETECT_VIEW'),
            ({'INSTALL_DETECT_AFTER': 'YES'}, 'warning', 'INSTALL_DETECT_AFTER'),
            ({'INSTALL_DETECT_KEY': r'HKEY_CURRENT_USER\Software\X', 'INSTALL_DETECT_VALUE': 'V',
              'INSTALL_DETECT_VERSION': '1.0', 'INSTALL_DETECT_VIEW': 'both', 'INSTALL_DETECT_AFTER': 'YES',
              'REINSTALL_IF_EXISTS': 'YES'}, None, None),
        ]
        for keys, severity, key in cases:
            with self.subTest(keys=keys):
                folder = harness.SetupFolder(self.prefix, settings('P', package_ini('P', 'P', 'pkg.exe', '/exit:0', **keys)),
                                             {'pkg.exe': PKG})
                _, plan = harness.check_plan(self.prefix, folder)
                found = [(f['severity'], f['key']) for f in plan['findings'] if f['key'].startswith(('INSTALL_DETECT', 'REINSTALL'))]
                self.assertEqual([] if severity is None else [(severity, key)], found, plan['findings'])


class OneViewTest(unittest.TestCase):
    """32-bit Windows has one registry view: a value is found there whatever the view asked."""

    def test_the_only_view_of_32_bit_windows(self):
        prefix = harness.Prefix('win32')
        self.addCleanup(prefix.close)
        key = r'HKLM\Software\VantrelDetect32'
        code, out = prefix.wine(['reg', 'add', key, '/v', 'Version', '/d', '1.0', '/f'])
        self.assertEqual(0, code, out)
        for view in ('BOTH', '32', '64'):
            with self.subTest(view=view):
                folder = harness.SetupFolder(prefix, settings('P', package_ini(
                    'P', 'P', 'pkg.exe', '/record:{record}', INSTALL_DETECT_KEY=key,
                    INSTALL_DETECT_VALUE='Version', INSTALL_DETECT_VIEW=view)), {'pkg.exe': PKG})
                result = folder.run()
                self.assertEqual(0, result.code)
                self.assertEqual(['[Info] Found installed: P (registry)\r\n', 'Installation skipped: P\r\n'],
                                 harness.strip_frame(self, result.log()))
        # A file: every view is the one set of folders.
        os.makedirs(os.path.join(prefix.drive_c, 'Program Files', 'VantrelOne'))
        with open(os.path.join(prefix.drive_c, 'Program Files', 'VantrelOne', 'app.txt'), 'w') as f:
            f.write('x')
        for view in ('BOTH', '32', '64', None):
            with self.subTest(file_view=view):
                keys = {'INSTALL_DETECT_FILE': r'%ProgramFiles%\VantrelOne\app.txt'}
                if view:
                    keys['INSTALL_DETECT_VIEW'] = view
                folder = harness.SetupFolder(prefix, settings('P', package_ini(
                    'P', 'P', 'pkg.exe', '/record:{record}', **keys)), {'pkg.exe': PKG})
                _, plan = harness.check_plan(prefix, folder)
                self.assertEqual({'installedNow': True, 'by': 'file', 'after': False,
                                  'files': [{'view': None, 'path': 'C:\\Program Files\\VantrelOne\\app.txt'}]},
                                 plan['packages'][0]['detection'])
                result = folder.run()
                self.assertEqual(0, result.code)
                self.assertEqual(['[Info] Found installed: P (file)\r\n', 'Installation skipped: P\r\n'],
                                 harness.strip_frame(self, result.log()))


class InnoSetupTest(harness.DisplayPrefixTestCase):
    """An Inno Setup 6 installer, built by its compiler under Wine; it needs a display even
    when very silent."""

    def test_an_inno_setup_installer_runs_once_and_is_skipped_after(self):
        self.assertTrue(os.path.exists(ISCC), 'tools/install-deps.sh installs Inno Setup\'s compiler')
        source = os.path.join(self.prefix.root, 'inno')
        os.makedirs(source)
        for name in ('inno-detect.iss', 'payload.txt'):
            shutil.copy(os.path.join(harness.SOURCE, 'tests', 'fixtures', name), source)
        code, out = self.prefix.wine([ISCC, '/Q', harness.win_path(os.path.join(source, 'inno-detect.iss'))])
        self.assertEqual(0, code, out)
        ini = settings('Inno', package_ini(
            'Inno', 'Inno Detect', 'inno-detect.exe', '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART',
            INSTALL_DETECT_KEY=INNO_KEY, INSTALL_DETECT_VALUE='DisplayVersion', INSTALL_DETECT_VERSION='3.1',
            INSTALL_DETECT_AFTER='YES'))
        folder = harness.SetupFolder(self.prefix, ini, {'inno-detect.exe': os.path.join(source, 'inno-detect.exe')})
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertIn('[Info] Found after the install: Inno Detect (32-bit registry view)\r\n',
                      harness.strip_frame(self, result.log()))
        self.assertTrue(os.path.exists(os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'VantrelInnoDetect', 'payload.txt')))
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(['[Info] Found installed: Inno Detect (32-bit registry view)\r\n',
                          'Installation skipped: Inno Detect\r\n'], harness.strip_frame(self, result.log()))


if __name__ == '__main__':
    unittest.main()
