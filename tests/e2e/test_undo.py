"""Real undo commands: an NSIS-built package installed and rolled back by its own uninstaller
after a later failure."""
import os
import unittest

import harness
import test_check
from harness import package_ini

PKG = harness.TEST_PACKAGE
NSIS_DEMO = os.path.join(harness.FIXTURES, 'nsis-demo.exe')
INSTALL_DIR = r'C:\Program Files (x86)\VantrelNsisDemo'


class NsisRollbackTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def installed(self, name):
        return os.path.exists(os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'VantrelNsisDemo', name))

    def test_an_nsis_package_is_removed_by_the_rollback(self):
        ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Undo Demo\nSETUP_PRODUCT_NAMES=Nsis,Fails\nSETUP_UI_MODE=SILENT\n'
               'SETUP_LOG={log}\n' +
               package_ini('Nsis', 'NSIS Demo', 'nsis-demo.exe', '/S',
                           INSTALL_UNDO_CMD=INSTALL_DIR + r'\uninst.exe',
                           INSTALL_UNDO_CMD_ARGS='/S _?=' + INSTALL_DIR) +
               package_ini('Fails', 'Failing Package', 'pkg.exe', '/exit:1603 /record:{record}'))
        # Installed by itself first: its file is there.
        alone = harness.SetupFolder(self.prefix, ini.replace('=Nsis,Fails', '=Nsis'),
                                    {'nsis-demo.exe': NSIS_DEMO, 'pkg.exe': PKG})
        self.assertEqual(0, alone.run().code)
        self.assertTrue(self.installed('payload.txt'), 'the package installs its file')

        folder = harness.SetupFolder(self.prefix, ini, {'nsis-demo.exe': NSIS_DEMO, 'pkg.exe': PKG})
        result = folder.run()
        self.assertEqual(1603, result.code)
        lines = harness.normalize_errors(harness.strip_frame(self, result.entries()))
        self.assertEqual([
            'Installation started: NSIS Demo\r\n',
            '  Command = "%s" /S\r\n' % harness.win_path(os.path.join(folder.path, 'nsis-demo.exe')),
            'Installation succeeded: NSIS Demo\r\n',
            'Installation started: Failing Package\r\n',
            '  Command = "%s" %s\r\n' % (harness.win_path(os.path.join(folder.path, 'pkg.exe')),
                                         folder.fill('/exit:1603 /record:{record}')),
            harness.error_line(1603) + '…',
            'Installation failed: Failing Package\r\n',
            'Installation aborted\r\n',
            'Rollback started: NSIS Demo\r\n',
            '  Command = "%s\\uninst.exe" /S _?=%s\r\n' % (INSTALL_DIR, INSTALL_DIR),
            'Rollback succeeded: NSIS Demo\r\n',
        ], lines)
        # Told its folder, the uninstaller ran in place and the rollback waited for it.
        self.assertFalse(self.installed('payload.txt'), 'the package\'s files are gone')

    def test_an_nsis_uninstaller_named_through_program_files_is_run_by_the_rollback(self):
        """%ProgramFiles% is the one way to name the uninstaller wherever Windows keeps the
        program files: it is expanded before the path is looked for."""
        undo_dir = r'%ProgramFiles%\VantrelNsisDemo'
        ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Undo Demo\nSETUP_PRODUCT_NAMES=Nsis,Fails\nSETUP_UI_MODE=SILENT\n'
               'SETUP_LOG={log}\n' +
               package_ini('Nsis', 'NSIS Demo', 'nsis-demo.exe', '/S',
                           INSTALL_UNDO_CMD=undo_dir + r'\uninst.exe',
                           INSTALL_UNDO_CMD_ARGS='/S _?=' + undo_dir) +
               package_ini('Fails', 'Failing Package', 'pkg.exe', '/exit:1603 /record:{record}'))
        files = {'nsis-demo.exe': NSIS_DEMO, 'pkg.exe': PKG}
        folder = harness.SetupFolder(self.prefix, ini, files)

        # Before anything is installed the checker sees an uninstaller still to be written:
        # a note, no error, and the rollback's command as it will be.
        code, plan = test_check.check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertEqual([('note', 'Nsis', 'INSTALL_UNDO_CMD')],
                         [(f['severity'], f['section'], f['key']) for f in plan['findings']
                          if f['section'] == 'Nsis'], plan['findings'])
        self.assertIn(INSTALL_DIR + r'\uninst.exe', plan['findings'][0]['message'])
        nsis = plan['packages'][0]
        self.assertEqual('"%s\\uninst.exe" /S _?=%s' % (INSTALL_DIR, INSTALL_DIR), nsis['undo'])
        self.assertEqual(INSTALL_DIR + r'\uninst.exe', nsis['undoFile'])
        self.assertTrue(nsis['undoFileLater'])
        # A note leaves the exit code alone (the failing package's code is its program's own,
        # which no checker foresees).
        self.assertEqual(0, code, plan['findings'])

        alone = harness.SetupFolder(self.prefix, ini.replace('=Nsis,Fails', '=Nsis'), files)
        self.assertEqual(0, alone.run().code)
        self.assertTrue(self.installed('payload.txt'), 'the package installs its file')
        self.assertTrue(self.installed('uninst.exe'), 'and its uninstaller')

        result = folder.run()
        self.assertEqual(1603, result.code)
        lines = harness.normalize_errors(harness.strip_frame(self, result.entries()))
        self.assertEqual([
            'Rollback started: NSIS Demo\r\n',
            '  Command = "%s\\uninst.exe" /S _?=%s\r\n' % (INSTALL_DIR, INSTALL_DIR),
            'Rollback succeeded: NSIS Demo\r\n',
        ], lines[-3:])
        self.assertEqual('Installation aborted\r\n', lines[-4])
        self.assertFalse(self.installed('payload.txt'), 'the package\'s files are gone')


if __name__ == '__main__':
    unittest.main()
