"""A restart Windows already waits for, noticed before anything is installed
(SETUP_PENDING_RESTART): each place where Windows records one, written into the test prefix's
own registry, with the real Setup.exe and SetupCheck.exe under Wine."""
import os
import unittest

import harness
from harness import package_ini

PKG = harness.TEST_PACKAGE
SOFTWARE = r'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion'
SESSION = r'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager'
NEXT_NAME = r'HKLM\SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName'


def settings(mode):
    key = 'SETUP_PENDING_RESTART=%s\n' % mode if mode else ''
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Pending Demo\nSETUP_PRODUCT_NAMES=P\nSETUP_UI_MODE=SILENT\n'
            'SETUP_LOG={log}\nSETUP_RESULT_FILE={root}\\result.json\n' + key +
            package_ini('P', 'Package', 'pkg.exe', '/record:{record}'))


def multi_string(*strings):
    """REG_MULTI_SZ data as a .reg file writes it: UTF-16LE, each string ended, the list ended."""
    data = ''.join(s + '\0' for s in strings) + '\0'
    return 'hex(7):' + ','.join('%02x' % b for b in data.encode('utf-16-le'))


class PendingRestartTest(harness.PrefixTestCase):
    def reg(self, *args):
        code, out = self.prefix.wine(['reg'] + list(args))
        self.assertEqual(0, code, out)

    def import_reg(self, text):
        path = os.path.join(self.prefix.root, 'pending.reg')
        with open(path, 'w', encoding='utf-16', newline='\r\n') as f:
            f.write('Windows Registry Editor Version 5.00\n\n' + text + '\n')
        code, out = self.prefix.wine(['regedit', '/S', harness.win_path(path)])
        self.assertEqual(0, code, out)

    def renames(self, *strings):
        self.import_reg('[%s]\n"PendingFileRenameOperations"=%s\n' % (SESSION.replace('HKLM', 'HKEY_LOCAL_MACHINE'),
                                                                       multi_string(*strings)))
        self.addCleanup(self.reg, 'delete', SESSION, '/v', 'PendingFileRenameOperations', '/f')

    def run_setup(self, mode):
        folder = harness.SetupFolder(self.prefix, settings(mode), {'pkg.exe': PKG})
        result = folder.run()
        document = harness.result_document(os.path.join(folder.root, 'result.json'))
        return folder, result, document

    def test_each_source_refuses_with_350_and_warns_when_asked_to(self):
        sources = [
            ('the servicing stack', "the servicing stack's RebootPending key",
             lambda: (self.reg('add', SOFTWARE + r'\Component Based Servicing\RebootPending', '/reg:64', '/f'),
                      self.addCleanup(self.reg, 'delete', SOFTWARE + r'\Component Based Servicing\RebootPending',
                                      '/reg:64', '/f'))),
            ('Windows Update', "Windows Update's RebootRequired key",
             lambda: (self.reg('add', SOFTWARE + r'\WindowsUpdate\Auto Update\RebootRequired', '/reg:64', '/f'),
                      self.addCleanup(self.reg, 'delete', SOFTWARE + r'\WindowsUpdate\Auto Update\RebootRequired',
                                      '/reg:64', '/f'))),
            ('a rename and a deletion', '1 file rename',
             lambda: self.renames(r'\??\C:\setup-test\old.dll', r'!\??\C:\setup-test\new.dll',
                                  r'\??\C:\setup-test\gone.tmp', '')),
            ('a computer rename', 'a computer rename not yet active',
             lambda: (self.reg('add', NEXT_NAME, '/v', 'ComputerName', '/d', 'NEWNAME', '/f'),
                      self.addCleanup(self.reg, 'add', NEXT_NAME, '/v', 'ComputerName', '/d',
                                      self.active_name(), '/f'))),
        ]
        for what, found, write in sources:
            with self.subTest(what):
                write()
                # Without the key nothing is looked at: the run is as it always was.
                folder, result, document = self.run_setup(None)
                self.assertEqual(0, result.code)
                self.assertNotIn('pendingRestart', document)
                self.assertEqual(1, len(folder.recorded_calls()))

                folder, result, document = self.run_setup('REFUSE')
                self.assertEqual(350, result.code)
                message = ('Pending Demo cannot be installed now: Windows waits for a restart (%s).\r\n'
                           'Restart the computer, then start the setup again.\r\n' % found)
                self.assertEqual([message], harness.strip_frame(self, result.entries()))
                self.assertEqual([], folder.recorded_calls(), 'nothing installed')
                self.assertEqual((found, 350, message[:-2]),
                                 (document['pendingRestart'], document['exitCode'], document['refusal']))
                _, plan = harness.check_plan(self.prefix, folder)
                self.assertEqual({'mode': 'REFUSE', 'found': found}, plan['preflight']['pendingRestart'])
                self.assertEqual(350, plan['plannedExitCode'])
                self.assertEqual([('error', 'SETUP_PENDING_RESTART')],
                                 [(f['severity'], f['key']) for f in plan['findings']])

                folder, result, document = self.run_setup('WARN')
                self.assertEqual(0, result.code)
                self.assertEqual('[Info] Windows waits for a restart: %s\r\n' % found,
                                 harness.strip_frame(self, result.log())[0])
                self.assertEqual(1, len(folder.recorded_calls()))
                self.assertEqual(found, document['pendingRestart'])
                self.doCleanups()

    def active_name(self):
        text = self.prefix.reg_export(r'HKLM\SYSTEM\CurrentControlSet\Control\ComputerName\ActiveComputerName')
        return text.split('"ComputerName"="', 1)[1].split('"', 1)[0]

    def test_deletions_alone_and_a_clean_machine_are_no_pending_restart(self):
        folder, result, document = self.run_setup('REFUSE')
        self.assertEqual(0, result.code)
        self.assertIsNone(document['pendingRestart'])
        self.renames(r'\??\C:\setup-test\gone.tmp', '', r'\??\C:\setup-test\gone2.tmp', '')
        folder, result, document = self.run_setup('REFUSE')
        self.assertEqual(0, result.code, 'deletions are no reason to restart first')
        self.assertIsNone(document['pendingRestart'])
        _, plan = harness.check_plan(self.prefix, folder)
        self.assertEqual({'mode': 'REFUSE', 'found': None}, plan['preflight']['pendingRestart'])


if __name__ == '__main__':
    unittest.main()
