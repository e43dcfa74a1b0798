"""Real undo commands: an NSIS-built package installed and rolled back by its own uninstaller
after a later failure."""
import os
import unittest

import harness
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


if __name__ == '__main__':
    unittest.main()
