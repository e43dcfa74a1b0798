"""Silent setup runs from start to end: real msiexec, wixl-built MSIs and the test package."""
import os
import shutil
import unittest

import harness
from harness import package_ini, GOOD_PRODUCT_CODE

GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
FAIL_MSI = os.path.join(harness.FIXTURES, 'fail.msi')
PKG = harness.TEST_PACKAGE


def setup_section(names, extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Demo Product\nSETUP_PRODUCT_NAMES=%s\n'
            'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n%s' % (names, extra))


def command(folder, program, arguments):
    """The runner's command line for a program of the setup folder (its path holds a blank)."""
    path = harness.win_path(os.path.join(folder.path, program))
    return '  Command = "%s" %s\r\n' % (path, folder.fill(arguments))


def msi_command(folder, switch, msi, arguments):
    path = harness.win_path(os.path.join(folder.path, msi))
    return '  Command = msiexec %s "%s" %s\r\n' % (switch, path, arguments)


class InstallRunTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def run_folder(self, ini, packages, arguments='', extra_env=None):
        folder = harness.SetupFolder(self.prefix, ini, packages)
        result = folder.run(arguments, extra_env=extra_env)
        return folder, result, harness.normalize_errors(harness.strip_frame(self, result.entries()))

    def test_three_packages_install_in_order(self):
        ini = (setup_section('Tools, Main;Extras') +
               package_ini('Tools', 'Demo Tools', 'tools.exe', '/exit:0 /record:{record}') +
               package_ini('Main', 'Demo Main', 'good.msi', '/qn', INSTALL_UNDO_CMD='good.msi',
                           INSTALL_UNDO_CMD_ARGS='/qn', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE) +
               package_ini('Extras', 'Demo Extras', 'extras.exe', '/exit:3010 /record:{record}'))
        folder, result, lines = self.run_folder(
            ini, {'tools.exe': PKG, 'good.msi': GOOD_MSI, 'extras.exe': PKG})
        self.assertEqual(0, result.code, 'a restart request is still success')
        self.assertEqual([
            'Installation started: Demo Tools\r\n',
            command(folder, 'tools.exe', '/exit:0 /record:{record}'),
            'Installation succeeded: Demo Tools\r\n',
            'Installation started: Demo Main\r\n',
            msi_command(folder, '/i', 'good.msi', '/qn'),
            'Installation succeeded: Demo Main\r\n',
            'Installation started: Demo Extras\r\n',
            command(folder, 'extras.exe', '/exit:3010 /record:{record}'),
            'Installation succeeded: Demo Extras\r\n',
            '[Info] Reboot is required\r\n',
            # Silent: the restart question goes to the log, without a line end of its own.
            'You must restart your system for the configuration changes to take effect. Click '
            'Yes to restart now or No if you plan to manually restart later.',
        ], lines)
        self.assertTrue(self.prefix.product_installed(), 'the MSI product is installed')
        calls = folder.recorded_calls()
        self.assertEqual(2, len(calls))
        self.assertEqual(command(folder, 'tools.exe', '/exit:0 /record:{record}')[12:-2], calls[0],
                         'the child got the logged command line')

        # Now the product is installed: a package with its code is skipped.
        folder2, result2, lines2 = self.run_folder(
            setup_section('Main') + package_ini('Main', 'Demo Main', 'good.msi', '/qn',
                                                INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE),
            {'good.msi': GOOD_MSI})
        self.assertEqual(0, result2.code)
        self.assertEqual(['Installation skipped: Demo Main\r\n'], lines2)

        # And once removed, it runs again.
        self.assertEqual(0, self.prefix.msiexec('/x', os.path.join(folder.path, 'good.msi'), '/qn'))
        self.assertFalse(self.prefix.product_installed())
        folder3, result3, lines3 = self.run_folder(
            setup_section('Main') + package_ini('Main', 'Demo Main', 'good.msi', '/qn',
                                                INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE),
            {'good.msi': GOOD_MSI})
        self.assertEqual(0, result3.code)
        self.assertEqual('Installation started: Demo Main\r\n', lines3[0])

    def test_a_failure_rolls_back_what_this_run_installed(self):
        ini = (setup_section('P1,P2,P3,P4,P5') +
               package_ini('P1', 'Package One', 'good.msi', '/qn', INSTALL_UNDO_CMD='good.msi',
                           INSTALL_UNDO_CMD_ARGS='/qn') +
               package_ini('P2', 'Package Two', 'two.exe', '/exit:0 /record:{record}',
                           INSTALL_UNDO_CMD='two.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}') +
               package_ini('P3', 'Package Three', 'three.exe', '/exit:1603 /record:{record}',
                           INSTALL_UNDO_CMD='three.exe', INSTALL_UNDO_CMD_ARGS='/undo') +
               package_ini('P4', 'Package Four', 'four.exe', '/record:{record}',
                           INSTALL_UNDO_CMD='four.exe') +
               package_ini('P5', 'Package Five', 'five.exe', '/record:{record}',
                           INSTALL_UNDO_CMD='five.exe'))
        packages = {'good.msi': GOOD_MSI, 'two.exe': PKG, 'three.exe': PKG, 'four.exe': PKG,
                    'five.exe': PKG}
        folder, result, lines = self.run_folder(ini, packages)
        self.assertEqual(1603, result.code)
        self.assertEqual([
            'Installation started: Package One\r\n',
            msi_command(folder, '/i', 'good.msi', '/qn'),
            'Installation succeeded: Package One\r\n',
            'Installation started: Package Two\r\n',
            command(folder, 'two.exe', '/exit:0 /record:{record}'),
            'Installation succeeded: Package Two\r\n',
            'Installation started: Package Three\r\n',
            command(folder, 'three.exe', '/exit:1603 /record:{record}'),
            harness.error_line(1603) + '…',
            'Installation failed: Package Three\r\n',
            'Installation aborted\r\n',
            'Rollback started: Package Two\r\n',
            command(folder, 'two.exe', '/undo /record:{record}'),
            'Rollback succeeded: Package Two\r\n',
            'Rollback started: Package One\r\n',
            msi_command(folder, '/x', 'good.msi', '/qn'),
            'Rollback succeeded: Package One\r\n',
        ], lines)
        self.assertFalse(self.prefix.product_installed(), 'the MSI was removed again')
        self.assertEqual(3, len(folder.recorded_calls()), 'two, three, then two undone')

    def test_an_ignored_failure_and_a_failing_msi(self):
        ini = (setup_section('Bad,Good') +
               package_ini('Bad', 'Failing MSI', 'fail.msi', '/qn', INSTALL_IGNORE_FAILURE='YES') +
               package_ini('Good', 'Next Package', 'next.exe', '/record:{record}'))
        folder, result, lines = self.run_folder(ini, {'fail.msi': FAIL_MSI, 'next.exe': PKG})
        self.assertEqual(0, result.code)
        self.assertEqual([
            'Installation started: Failing MSI\r\n',
            msi_command(folder, '/i', 'fail.msi', '/qn'),
            harness.error_line(1603) + '…',
            'Installation failed: Failing MSI\r\n',
            '[Info] Failure is ignored\r\n',
            'Installation started: Next Package\r\n',
            command(folder, 'next.exe', '/record:{record}'),
            'Installation succeeded: Next Package\r\n',
        ], lines)

    def test_a_catalogue_that_cannot_be_read_ends_with_1603_and_an_empty_log(self):
        ini = setup_section('Main,Missing') + package_ini('Main', 'Main', 'main.exe', '/record:{record}')
        folder, result, lines = self.run_folder(ini, {'main.exe': PKG})
        self.assertEqual(1603, result.code)
        self.assertEqual([], lines, 'only the opening and the closing line')
        self.assertEqual([], folder.recorded_calls())

    def test_a_win32_only_package_on_64bit_windows_is_a_failure_unless_ignored(self):
        for ignore, code, tail in (
                ('NO', 1603, ['Installation aborted\r\n']),
                ('YES', 0, ['[Info] Failure is ignored\r\n', 'Installation started: After\r\n'])):
            with self.subTest(ignore=ignore):
                ini = (setup_section('Old,After') +
                       package_ini('Old', 'Old Tool', 'old.exe', '/record:{record}',
                                   INSTALL_PLATFORM='WIN32', INSTALL_IGNORE_FAILURE=ignore) +
                       package_ini('After', 'After', 'after.exe', '/record:{record}'))
                folder, result, lines = self.run_folder(ini, {'old.exe': PKG, 'after.exe': PKG})
                self.assertEqual(code, result.code)
                expected = ["Installation skipped: Old Tool can't be installed on Windows 64 bits\r\n"]
                self.assertEqual(expected + tail, lines[:len(expected) + len(tail)])
                self.assertFalse(any('old.exe' in c for c in folder.recorded_calls()))

    def test_the_reinstall_of_an_installed_msi_uses_the_repair_switches(self):
        # Wine's own msiexec cannot repair from a path; a stand-in takes its place in the
        # system folder of this prefix and records how it was started.
        self.assertEqual(0, self.prefix.msiexec('/i', GOOD_MSI, '/qn'))
        shutil.copy(PKG, os.path.join(self.prefix.system32_dir(), 'msiexec.exe'))
        ini = (setup_section('Main,Kept') +
               package_ini('Main', 'Demo Main', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE,
                           REINSTALL_IF_EXISTS='YES', INSTALL_UNDO_CMD='good.msi') +
               package_ini('Kept', 'Kept Main', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE,
                           REINSTALL_IF_EXISTS='NO'))
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI})
        result = folder.run(extra_env={'TESTPKG_RECORD': harness.win_path(folder.record)})
        self.assertEqual(0, result.code)
        self.assertEqual([
            'Installation started: Demo Main\r\n',
            '  Command = msiexec /foums "%s"\r\n' % harness.win_path(os.path.join(folder.path, 'good.msi')),
            'Installation succeeded: Demo Main\r\n',
            'Installation skipped: Kept Main\r\n',
        ], harness.strip_frame(self, result.log()))
        self.assertEqual(['msiexec /foums "%s"' % harness.win_path(os.path.join(folder.path, 'good.msi'))],
                         folder.recorded_calls())

    def test_a_msiexec_beside_the_setup_is_never_run(self):
        ini = (setup_section('Main') +
               package_ini('Main', 'Demo Main', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE))
        planted_record = os.path.join(self.prefix.root, 'planted.txt')
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI, 'msiexec.exe': PKG})
        # Also one in the current directory.
        shutil.copy(PKG, os.path.join(folder.root, 'msiexec.exe'))
        result = folder.run(extra_env={'TESTPKG_RECORD': harness.win_path(planted_record)})
        self.assertEqual(0, result.code)
        self.assertFalse(os.path.exists(planted_record), 'the planted msiexec.exe ran')
        self.assertTrue(self.prefix.product_installed(), 'the system msiexec installed it')


class ThirtyTwoBitWindowsTest(unittest.TestCase):
    def test_a_win32_only_package_runs_on_32bit_windows(self):
        prefix = harness.Prefix('win32')
        self.addCleanup(prefix.close)
        ini = (setup_section('Old') +
               package_ini('Old', 'Old Tool', 'old.exe', '/record:{record}', INSTALL_PLATFORM='WIN32'))
        folder = harness.SetupFolder(prefix, ini, {'old.exe': PKG})
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual([
            'Installation started: Old Tool\r\n',
            command(folder, 'old.exe', '/record:{record}'),
            'Installation succeeded: Old Tool\r\n',
        ], harness.strip_frame(self, result.log()))


if __name__ == '__main__':
    unittest.main()
