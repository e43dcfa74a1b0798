"""Inputs refused for their length: where the log is open, one line says what was refused and
why, and the run does what the refusal means."""
import getpass
import glob
import os
import unittest

import harness
from harness import package_ini

PKG = harness.TEST_PACKAGE
RUN_ONCE = r'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce'


def ini(extra='', args='/record:{record}', log='SETUP_LOG={log}\n'):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Refusal Demo\nSETUP_PRODUCT_NAMES=Pkg\nSETUP_UI_MODE=SILENT\n'
            + log + extra + package_ini('Pkg', 'Demo Package', 'pkg.exe', args))


class RefusalTest(harness.PrefixTestCase):
    def temporary_logs(self):
        return set(glob.glob(os.path.join(self.prefix.temp_dir, 'vts*.tmp')))

    def test_a_log_path_too_long_keeps_the_log_in_the_temporary_folder_at_once(self):
        for mode in ('', 'SETUP_MODE=DEPLOY\n'):
            with self.subTest(mode or 'normal'):
                before = self.temporary_logs()
                folder = harness.SetupFolder(
                    self.prefix, ini(mode, log='SETUP_LOG=C:\\%s\\setup.log\n' % ('x' * 300)),
                    {'pkg.exe': PKG})
                result = folder.run()
                self.assertEqual(0, result.code)
                new = self.temporary_logs() - before
                self.assertEqual(1, len(new), 'the log stays in the temporary folder')
                log = new.pop()
                entries = folder.log_entries(log)
                self.assertEqual('Refused: SETUP_LOG is too long for a path once expanded; this log '
                                 'stays in the temporary folder as %s\r\n'
                                 % ('C:\\users\\%s\\Temp\\%s' % (getpass.getuser(),
                                                                  os.path.basename(log))), entries[1])
                self.assertEqual('Installation started: Demo Package\r\n', entries[2])
                self.assertEqual(harness.FOOTER, entries[-1])

    def test_an_after_restart_command_too_long_is_logged_and_not_registered(self):
        self.prefix.wine(['reg', 'add', RUN_ONCE, '/f'])
        folder = harness.SetupFolder(self.prefix, ini(args='/exit:3010 /record:{record}'), {'pkg.exe': PKG})
        result = folder.run('/R ' + 'c' * 1024)
        self.assertEqual(0, result.code)
        entries = result.entries()
        self.assertEqual('Refused: the after-restart command (/R) is over 1023 characters; no command '
                         'is kept\r\n', entries[1])
        self.assertNotIn('Vantrel Setup', self.prefix.reg_export(RUN_ONCE) or '')

        # 1023 characters are kept whole and registered.
        fits = 'd' * 1023
        result = harness.SetupFolder(self.prefix, ini(args='/exit:3010 /record:{record}'),
                                     {'pkg.exe': PKG}).run('/R ' + fits)
        self.assertFalse(any(e.startswith('Refused') for e in result.entries()))
        self.assertIn(fits, self.prefix.reg_export(RUN_ONCE))

    def test_override_arguments_too_long_refuse_the_catalogue_with_a_line(self):
        folder = harness.SetupFolder(self.prefix, ini(), {'pkg.exe': PKG})
        result = folder.run('/C Pkg:' + 'a' * 1024)
        self.assertEqual(1603, result.code)
        self.assertEqual(['Refused: the arguments given with /C for Pkg are over 1023 characters; '
                          'the catalogue is not read\r\n', harness.FOOTER], result.entries()[1:])
        self.assertEqual([], folder.recorded_calls())

        folder = harness.SetupFolder(self.prefix, ini(), {'pkg.exe': PKG})
        arguments = folder.fill('/record:{record} ')
        result = folder.run('/C Pkg:' + arguments + 'a' * (1023 - len(arguments)))
        self.assertEqual(0, result.code, '1023 characters fit')
        self.assertEqual(1, len(folder.recorded_calls()))


if __name__ == '__main__':
    unittest.main()
