"""The entry's exit paths: which settings file a run opens, and the runs that end before the
log exists."""
import os
import unittest

import harness

# A settings file whose catalogue is empty: the run opens its log and ends with 0.
EMPTY_CATALOGUE = """[SETUP]
SETUP_PRODUCT_NAME=Entry Test
SETUP_PRODUCT_NAMES=;
SETUP_UI_MODE=SILENT
SETUP_LOG={log}
"""


def setUpModule():
    global prefix
    prefix = harness.Prefix()


def tearDownModule():
    prefix.close()


class EntryTest(unittest.TestCase):
    def temp_files(self):
        return sorted(os.listdir(prefix.temp_dir)) if os.path.isdir(prefix.temp_dir) else []

    def test_runs_that_end_with_1603_before_the_log_exists(self):
        cases = [
            ('no settings file', None, ''),
            ('an empty SETUP section', '[SETUP]\n[Other]\nKEY=1\n', ''),
            ('no SETUP section', '[Other]\nSETUP_LOG={log}\n', ''),
            ('a settings file name too long to hold', EMPTY_CATALOGUE, 'x' * 300 + '.ini'),
            ('a named settings file that is missing', EMPTY_CATALOGUE, 'missing.ini'),
        ]
        for what, ini, arguments in cases:
            with self.subTest(what):
                folder = harness.SetupFolder(prefix, ini)
                before_files = sorted(os.listdir(folder.path))
                temp_before = self.temp_files()
                result = folder.run(arguments)
                self.assertEqual(1603, result.code, what)
                self.assertEqual(temp_before, self.temp_files(), what + ': no temporary file')
                self.assertFalse(os.path.exists(folder.log_path), what + ': no log')
                self.assertEqual(before_files, sorted(os.listdir(folder.path)), what)

    def test_the_settings_file_named_on_the_command_line(self):
        folder = harness.SetupFolder(prefix, None)
        folder.write_ini(EMPTY_CATALOGUE, 'custom.ini')
        outside = os.path.join(folder.root, 'elsewhere')
        os.makedirs(outside)
        folder.write_ini(EMPTY_CATALOGUE.replace('{log}', '{root}\\outside.log'), 'conf.ini',
                         where=outside)
        cases = [
            ('another extension opens the .ini of that name', 'custom.cfg', folder.log_path),
            ('no extension gets .ini appended', 'custom', folder.log_path),
            ('the quiet switch before the name', '/q custom.ini', folder.log_path),
            ('a drive-letter path outside the setup folder',
             '"%s"' % harness.win_path(os.path.join(outside, 'conf.ini')),
             os.path.join(folder.root, 'outside.log')),
        ]
        for what, arguments, log in cases:
            with self.subTest(what):
                if os.path.exists(log):
                    os.remove(log)
                result = folder.run(arguments)
                self.assertEqual(0, result.code, what)
                messages = folder.log_messages(log)
                self.assertEqual([], harness.strip_frame(self, messages), what)

    def test_a_setup_folder_at_the_root_of_a_drive(self):
        # Drive S: of the prefix is the setup folder itself.
        folder = harness.SetupFolder(prefix, EMPTY_CATALOGUE.replace(
            'SETUP_PRODUCT_NAMES=;', 'SETUP_PRODUCT_NAMES=Tool') +
            harness.package_ini('Tool', 'Tool', 'tool.exe', '/record:{record}'),
            {'tool.exe': harness.TEST_PACKAGE})
        drive = os.path.join(prefix.path, 'dosdevices', 's:')
        os.symlink(folder.path, drive)
        self.addCleanup(os.remove, drive)
        result = folder.run(program=r'S:\Setup.exe')
        self.assertEqual(0, result.code)
        self.assertEqual(['Installation started: Tool\r\n',
                          '  Command = S:\\tool.exe %s\r\n' % folder.fill('/record:{record}'),
                          'Installation succeeded: Tool\r\n'],
                         harness.strip_frame(self, folder.log_messages()),
                         'the root keeps its backslash: S:\\setup.ini, S:\\tool.exe')

    def test_setup_ini_beside_the_program_by_default(self):
        folder = harness.SetupFolder(prefix, EMPTY_CATALOGUE)
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual([], harness.strip_frame(self, result.log()))


if __name__ == '__main__':
    unittest.main()
