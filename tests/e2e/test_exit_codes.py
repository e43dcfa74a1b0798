"""A package's own exit codes (INSTALL_SUCCESS_CODES, INSTALL_RESTART_CODES), in real silent runs
of Setup.exe: the test package exits with the vendor codes, for the install, the reinstall and
the undo command, and another package's code counts for nothing."""
import os
import unittest

import harness
from harness import package_ini, GOOD_PRODUCT_CODE

PKG = harness.TEST_PACKAGE
GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
TEXT_115 = ('You must restart your system for the configuration changes to take effect. Click Yes '
            'to restart now or No if you plan to manually restart later.')


def setup_section(names):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Codes Demo\nSETUP_PRODUCT_NAMES=%s\nSETUP_UI_MODE=SILENT\n'
            'SETUP_LOG={log}\n' % names)


def command(folder, arguments):
    path = harness.win_path(os.path.join(folder.path, 'pkg.exe'))
    return '  Command = "%s" %s\r\n' % (path, folder.fill(arguments))


class ExitCodesTest(harness.PrefixTestCase):
    def run_folder(self, ini, files=None):
        folder = harness.SetupFolder(self.prefix, ini, files or {'pkg.exe': PKG})
        result = folder.run()
        return folder, result, harness.normalize_errors(harness.strip_frame(self, result.entries()))

    def test_the_codes_count_for_the_package_that_lists_them_and_for_no_other(self):
        ini = (setup_section('Listed,Restart,Plain') +
               package_ini('Listed', 'Listed', 'pkg.exe', '/exit:1 /record:{record}',
                           INSTALL_SUCCESS_CODES='1', INSTALL_UNDO_CMD='pkg.exe',
                           INSTALL_UNDO_CMD_ARGS='/undo /exit:1 /record:{record}') +
               package_ini('Restart', 'Restart', 'pkg.exe', '/exit:1641 /record:{record}',
                           INSTALL_RESTART_CODES='0x669', INSTALL_UNDO_CMD='pkg.exe',
                           INSTALL_UNDO_CMD_ARGS='/undo /exit:1641 /record:{record}') +
               package_ini('Plain', 'Plain', 'pkg.exe', '/exit:1 /record:{record}',
                           INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}'))
        folder, result, lines = self.run_folder(ini)
        self.assertEqual(1603, result.code)
        self.assertEqual([
            'Installation started: Listed\r\n',
            command(folder, '/exit:1 /record:{record}'),
            'Installation succeeded: Listed\r\n',
            'Installation started: Restart\r\n',
            command(folder, '/exit:1641 /record:{record}'),
            'Installation succeeded: Restart\r\n',
            '[Info] Reboot is required\r\n',
            'Installation started: Plain\r\n',
            command(folder, '/exit:1 /record:{record}'),
            harness.error_line(1) + '…',
            'Installation failed: Plain\r\n',
            'Installation aborted\r\n',
            # Both were marked as installed by this run; each undo's listed code is a success.
            'Rollback started: Restart\r\n',
            command(folder, '/undo /exit:1641 /record:{record}'),
            'Rollback succeeded: Restart\r\n',
            'Rollback started: Listed\r\n',
            command(folder, '/undo /exit:1 /record:{record}'),
            'Rollback succeeded: Listed\r\n',
            TEXT_115,
        ], lines)
        self.assertEqual(5, len(folder.recorded_calls()), 'three installs, two undos')

    def test_a_restart_code_of_the_undo_alone_asks_for_the_restart(self):
        ini = (setup_section('Undone,Fails') +
               package_ini('Undone', 'Undone', 'pkg.exe', '/record:{record}',
                           INSTALL_RESTART_CODES='1641', INSTALL_UNDO_CMD='pkg.exe',
                           INSTALL_UNDO_CMD_ARGS='/undo /exit:1641 /record:{record}') +
               package_ini('Fails', 'Fails', 'pkg.exe', '/exit:1641 /record:{record}'))
        folder, result, lines = self.run_folder(ini)
        self.assertEqual(1603, result.code)
        self.assertEqual([
            'Installation started: Undone\r\n',
            command(folder, '/record:{record}'),
            'Installation succeeded: Undone\r\n',
            'Installation started: Fails\r\n',
            command(folder, '/exit:1641 /record:{record}'),
            harness.error_line(1641) + '…',
            'Installation failed: Fails\r\n',
            'Installation aborted\r\n',
            'Rollback started: Undone\r\n',
            command(folder, '/undo /exit:1641 /record:{record}'),
            'Rollback succeeded: Undone\r\n',
            TEXT_115,
        ], lines)

    def test_a_restart_code_in_a_run_that_succeeds_and_a_reinstall_with_its_own_code(self):
        self.assertEqual(0, self.prefix.msiexec('/i', GOOD_MSI, '/qn'))
        self.addCleanup(self.prefix.msiexec, '/x', GOOD_PRODUCT_CODE, '/qn')
        ini = (setup_section('Again,Restart') +
               package_ini('Again', 'Again', 'pkg.exe', '/exit:1603 /record:{record}',
                           INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE, REINSTALL_IF_EXISTS='YES',
                           REINSTALL_CMD_ARGS='/exit:2 /record:{record}',
                           INSTALL_SUCCESS_CODES='1; 2, 3') +
               package_ini('Restart', 'Restart', 'pkg.exe', '/exit:4294967295 /record:{record}',
                           INSTALL_SUCCESS_CODES='7', INSTALL_RESTART_CODES='-1'))
        folder, result, lines = self.run_folder(ini)
        self.assertEqual(0, result.code, 'a restart requested by a listed code is still success')
        self.assertEqual([
            'Installation started: Again\r\n',
            command(folder, '/exit:2 /record:{record}'),
            'Installation succeeded: Again\r\n',
            'Installation started: Restart\r\n',
            command(folder, '/exit:4294967295 /record:{record}'),
            'Installation succeeded: Restart\r\n',
            '[Info] Reboot is required\r\n',
            TEXT_115,
        ], lines)

    def test_an_unreadable_list_leaves_only_the_shared_codes(self):
        seventeen = ' '.join(str(code) for code in range(1, 18))
        cases = [
            ('a word among the codes', 'INSTALL_SUCCESS_CODES', '1;two', 1),
            ('seventeen codes', 'INSTALL_SUCCESS_CODES', seventeen, 1),
            ('beyond 32 bits: not taken as 1', 'INSTALL_SUCCESS_CODES', '4294967297', 1),
            ('hexadecimal beyond 32 bits', 'INSTALL_SUCCESS_CODES', '0x100000001', 1),
            ('a restart list with a bad entry', 'INSTALL_RESTART_CODES', '1641 0x', 1641),
        ]
        for what, key, value, code in cases:
            with self.subTest(what):
                ini = (setup_section('Bad,Next') +
                       package_ini('Bad', 'Bad', 'pkg.exe', '/exit:%d /record:{record}' % code,
                                   INSTALL_IGNORE_FAILURE='YES', **{key: value}) +
                       package_ini('Next', 'Next', 'pkg.exe', '/record:{record}'))
                folder, result, lines = self.run_folder(ini)
                self.assertEqual(0, result.code, what)
                self.assertEqual([
                    'Installation started: Bad\r\n',
                    command(folder, '/exit:%d /record:{record}' % code),
                    harness.error_line(code) + '…',
                    'Installation failed: Bad\r\n',
                    '[Info] Failure is ignored\r\n',
                    'Installation started: Next\r\n',
                    command(folder, '/record:{record}'),
                    'Installation succeeded: Next\r\n',
                ], lines, what)

    def test_a_listed_code_is_no_success_for_a_program_that_cannot_start(self):
        ini = (setup_section('Missing') +
               package_ini('Missing', 'Missing', 'missing.exe', '/a', INSTALL_SUCCESS_CODES='2 3'))
        folder, result, lines = self.run_folder(ini)
        self.assertEqual(1603, result.code)
        self.assertEqual(5, len(lines), lines)
        # Wine says 2 or 3 for a program that is not there; either is listed, neither counts.
        self.assertIn(lines[2], (harness.error_line(2) + '…', harness.error_line(3) + '…'))
        self.assertEqual([
            'Installation started: Missing\r\n',
            '  Command = "%s" /a\r\n' % harness.win_path(os.path.join(folder.path, 'missing.exe')),
            'Installation failed: Missing\r\n',
            'Installation aborted\r\n',
        ], lines[:2] + lines[3:])

if __name__ == '__main__':
    unittest.main()
