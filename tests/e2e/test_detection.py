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
