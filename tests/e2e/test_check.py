"""SetupCheck.exe under Wine: the mistakes it names, the plan it shows against the real runs of
Setup.exe in the same prefix, and that it changes nothing."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import unittest

import harness
from harness import package_ini, wait_for, GOOD_PRODUCT_CODE

CHECK_EXE = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')
PKG = harness.TEST_PACKAGE
GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
EXAMPLES = os.path.join(harness.SOURCE, 'examples')


def check(prefix, settings_path, *arguments, json_output=True, cwd=None, extra_env=None):
    """Runs the checker on a settings file; gives its exit code and its parsed output."""
    args = [CHECK_EXE] + (['--json'] if json_output else []) + [harness.win_path(settings_path)]
    code, output = prefix.wine(args + list(arguments), cwd=cwd, extra_env=extra_env)
    if not json_output:
        return code, output
    start, end = output.find('{'), output.rfind('}')
    if start < 0:
        raise AssertionError('no JSON from the checker: %r' % output)
    return code, json.loads(output[start:end + 1])


def setup_section(names, extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Checked Product\nSETUP_PRODUCT_NAMES=%s\n'
            'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n%s' % (names, extra))


def clean_package(section, **keys):
    keys.setdefault('INSTALL_UNDO_CMD', 'pkg.exe')
    keys.setdefault('INSTALL_UNDO_CMD_ARGS', '/undo')
    return package_ini(section, section + ' package', 'pkg.exe', '/record:{record}', **keys)


CLEAN = setup_section('One,Two') + clean_package('One') + clean_package('Two')


class FindingsTest(harness.PrefixTestCase):
    def findings(self, ini, arguments=(), files=None, raw=None, extra_env=None):
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG} if files is None else files)
        path = os.path.join(folder.path, 'setup.ini')
        if raw is not None:
            with open(path, 'wb') as f:
                f.write(raw)
        os.makedirs(os.path.join(folder.path, 'redist'))
        with open(os.path.join(folder.path, 'readme.txt'), 'w') as f:
            f.write('Read me first.\n')
        code, report = check(self.prefix, path, *[folder.fill(a) for a in arguments],
                             extra_env=extra_env)
        return code, [(f['severity'], f['section'], f['key']) for f in report['findings']], report

    def test_a_clean_file_has_no_findings(self):
        code, found, report = self.findings(CLEAN)
        self.assertEqual([], found, report['findings'])
        self.assertEqual(0, code)
        self.assertEqual(0, report['exitCode'])
        self.assertEqual(('', False), (report['resultFile'], report['restartExitCodes']))
        _, found, report = self.findings(CLEAN.replace('[SETUP]\n', '[SETUP]\nSETUP_RESTART_EXIT_CODES=YES\n'
                                                       'SETUP_RESULT_FILE=%SETUP_CHECK_DIR%\\result.json\n'),
                                         extra_env={'SETUP_CHECK_DIR': 'C:\\results'})
        self.assertEqual([], found, report['findings'])
        self.assertEqual(('C:\\results\\result.json', True), (report['resultFile'], report['restartExitCodes']))

    def test_a_program_named_without_exe_is_found_as_the_start_finds_it(self):
        code, found, report = self.findings(setup_section('One') + clean_package('One', INSTALL_UNDO_CMD='pkg')
                                            .replace('INSTALL_CMD=pkg.exe', 'INSTALL_CMD=pkg'))
        self.assertEqual([], found, report['findings'])
        self.assertEqual(0, code)
        self.assertEqual(['runs'], [p['verdict'] for p in report['packages']])
        self.assertTrue(report['packages'][0]['installFile'].endswith('\\setup disk\\pkg.exe'), report['packages'])
        self.assertTrue(report['packages'][0]['undoFile'].endswith('\\setup disk\\pkg.exe'), report['packages'])

    def test_each_mistake_is_named_with_its_severity_section_and_key(self):
        long_name = 'N' * 300
        names31 = ','.join('P%d' % i for i in range(31))
        cases = [
            # what, settings, arguments, expected finding, exit code
            ('no SETUP section', '[Other]\nKEY=1\n', (), ('error', 'SETUP', ''), 2),
            ('an empty SETUP section', '[SETUP]\n[One]\nPRODUCT_NAME=x\n', (), ('error', 'SETUP', ''), 2),
            ('no package listed', '[SETUP]\nSETUP_PRODUCT_NAME=x\n', (),
             ('error', 'SETUP', 'SETUP_PRODUCT_NAMES'), 2),
            ('a listed section that is missing', setup_section('One,Helper') + clean_package('One'), (),
             ('error', 'Helper', ''), 2),
            ('a package without PRODUCT_NAME',
             setup_section('One') + '[One]\nINSTALL_CMD=pkg.exe\nINSTALL_UNDO_CMD=pkg.exe\n', (),
             ('error', 'One', 'PRODUCT_NAME'), 2),
            ('a package without INSTALL_CMD', setup_section('One') + '[One]\nPRODUCT_NAME=One\n', (),
             ('error', 'One', 'INSTALL_CMD'), 2),
            ('more than 30 products', setup_section(names31) +
             ''.join(clean_package('P%d' % i) for i in range(31)), (),
             ('error', 'SETUP', 'SETUP_PRODUCT_NAMES'), 2),
            ('an install file found nowhere', setup_section('One') +
             clean_package('One').replace('INSTALL_CMD=pkg.exe', 'INSTALL_CMD=pkgg.exe'), (),
             ('error', 'One', 'INSTALL_CMD'), 2),
            ('an undo file found nowhere', setup_section('One') +
             clean_package('One', INSTALL_UNDO_CMD='undo.exe'), (), ('error', 'One', 'INSTALL_UNDO_CMD'), 2),
            ('a name longer than its field', setup_section('One') + clean_package('One').replace(
                'PRODUCT_NAME=One package', 'PRODUCT_NAME=' + long_name), (),
             ('error', 'One', 'PRODUCT_NAME'), 2),
            ('a product code longer than 38', setup_section('One', 'SETUP_PRODUCT_CODE=%sX\n'
                                                          % GOOD_PRODUCT_CODE) + clean_package('One'), (),
             ('error', 'SETUP', 'SETUP_PRODUCT_CODE'), 2),
            ('a SETUP_LOG too long for a path', CLEAN.replace('SETUP_LOG={log}', 'SETUP_LOG=C:\\' + 'x' * 300),
             (), ('error', 'SETUP', 'SETUP_LOG'), 2),
            ('an override for a section not listed', CLEAN, ('/C', 'Three:/x'), ('error', 'Three', '/C'), 2),
            ('an override too long', CLEAN, ('/C', 'One:' + 'a' * 1100), ('error', 'One', '/C'), 2),
            ('a key spelled the natural way', setup_section('One') +
             clean_package('One', INSTALL_ON_TABLETPC='NO'), (), ('warning', 'One', 'INSTALL_ON_TABLETPC'), 1),
            ('a flag written TRUE', setup_section('One') + clean_package('One', INSTALL_IGNORE_FAILURE='TRUE'),
             (), ('warning', 'One', 'INSTALL_IGNORE_FAILURE'), 1),
            ('a word that switches nothing', CLEAN.replace('SETUP_UI_MODE=SILENT', 'SETUP_UI_MODE=QUIET'),
             (), ('warning', 'SETUP', 'SETUP_UI_MODE'), 1),
            ('a section no list names', CLEAN + clean_package('Three'), (), ('warning', 'Three', ''), 1),
            ('a name listed twice', CLEAN.replace('=One,Two', '=One,Two,One'), (),
             ('warning', 'SETUP', 'SETUP_PRODUCT_NAMES'), 1),
            ('an upgrade kind no probe knows', setup_section('One') +
             clean_package('One', INSTALL_UPGRADE='DirectX'), (), ('warning', 'One', 'INSTALL_UPGRADE'), 1),
            ('a minimal version that does not parse', setup_section('One') +
             clean_package('One', INSTALL_UPGRADE='MSI', INSTALL_MINIMAL_VERSION='4.99999999999'), (),
             ('warning', 'One', 'INSTALL_MINIMAL_VERSION'), 1),
            ('an upgrade without a minimal version', setup_section('One') +
             clean_package('One', INSTALL_UPGRADE='MSI'), (), ('warning', 'One', 'INSTALL_MINIMAL_VERSION'), 1),
            ('a reinstall without a product code', setup_section('One') +
             clean_package('One', REINSTALL_IF_EXISTS='YES'), (), ('warning', 'One', 'REINSTALL_IF_EXISTS'), 1),
            ('a product code without braces', setup_section('One') +
             clean_package('One', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE.strip('{}')), (),
             ('warning', 'One', 'INSTALL_PRODUCT_CODE'), 1),
            # An uninstaller that the install will write is no mistake: a note, exit code 0.
            ('an environment reference in a program path', setup_section('One') +
             clean_package('One', INSTALL_UNDO_CMD='%ProgramFiles%\\Widget\\uninst.exe',
                           INSTALL_UNDO_CMD_ARGS='/S _?=%ProgramFiles%\\Widget'), (),
             ('note', 'One', 'INSTALL_UNDO_CMD'), 0),
            ('an undo program by an absolute path not there yet', setup_section('One') +
             clean_package('One', INSTALL_UNDO_CMD='C:\\Program Files\\Widget\\unins000.exe'), (),
             ('note', 'One', 'INSTALL_UNDO_CMD'), 0),
            ('an install program through a reference that is not there', setup_section('One') +
             clean_package('One').replace('INSTALL_CMD=pkg.exe', 'INSTALL_CMD=%ProgramFiles%\\Widget\\setup.exe'),
             (), ('error', 'One', 'INSTALL_CMD'), 2),
            ('a relative undo program through a reference that is not there', setup_section('One') +
             clean_package('One', INSTALL_UNDO_CMD='%SETUP_CHECK_SUB%\\undo.exe'), (),
             ('error', 'One', 'INSTALL_UNDO_CMD'), 2),
            ('a success code that is no number', setup_section('One') +
             clean_package('One', INSTALL_SUCCESS_CODES='1;two'), (), ('error', 'One', 'INSTALL_SUCCESS_CODES'), 2),
            ('more than 16 success codes', setup_section('One') +
             clean_package('One', INSTALL_SUCCESS_CODES=' '.join(str(c) for c in range(1, 18))), (),
             ('error', 'One', 'INSTALL_SUCCESS_CODES'), 2),
            ('a code beyond 32 bits', setup_section('One') +
             clean_package('One', INSTALL_SUCCESS_CODES='4294967296'), (), ('error', 'One', 'INSTALL_SUCCESS_CODES'), 2),
            ('a restart code that is no number', setup_section('One') +
             clean_package('One', INSTALL_RESTART_CODES='1641 0x'), (), ('error', 'One', 'INSTALL_RESTART_CODES'), 2),
            ('a success code that is a restart code too', setup_section('One') +
             clean_package('One', INSTALL_SUCCESS_CODES='1 1641', INSTALL_RESTART_CODES='1641'), (),
             ('warning', 'One', 'INSTALL_SUCCESS_CODES'), 1),
            ('3010 listed as a success', setup_section('One') +
             clean_package('One', INSTALL_SUCCESS_CODES='3010'), (), ('warning', 'One', 'INSTALL_SUCCESS_CODES'), 1),
            ('an NSIS uninstaller without _?=', setup_section('One') +
             clean_package('One', INSTALL_UNDO_CMD='pkg.exe').replace('INSTALL_UNDO_CMD=pkg.exe',
                                                                     'INSTALL_UNDO_CMD=C:\\windows\\uninst.exe'),
             # The uninstaller, not there before the install, is a note: the warning decides.
             (), ('warning', 'One', 'INSTALL_UNDO_CMD_ARGS'), 1),
            ('no undo before a package that may fail', setup_section('One,Two') +
             package_ini('One', 'One', 'pkg.exe') + clean_package('Two'), (),
             ('warning', 'One', 'INSTALL_UNDO_CMD'), 1),
            ('a folder as the program', setup_section('One') +
             clean_package('One').replace('INSTALL_CMD=pkg.exe', 'INSTALL_CMD=redist'), (),
             ('error', 'One', 'INSTALL_CMD'), 2),
            ('a text file as the program', setup_section('One') +
             clean_package('One').replace('INSTALL_CMD=pkg.exe', 'INSTALL_CMD=readme.txt'), (),
             ('error', 'One', 'INSTALL_CMD'), 2),
            ('a text file as the undo program', setup_section('One') +
             clean_package('One', INSTALL_UNDO_CMD='readme.txt'), (), ('error', 'One', 'INSTALL_UNDO_CMD'), 2),
            ('a folder as the undo program', setup_section('One') +
             clean_package('One', INSTALL_UNDO_CMD='redist'), (), ('error', 'One', 'INSTALL_UNDO_CMD'), 2),
            ('a key given twice in a section', setup_section('One') +
             clean_package('One') + 'INSTALL_CMD_ARGS=/second\n', (), ('warning', 'One', 'INSTALL_CMD_ARGS'), 1),
            ('a section given twice', CLEAN + '[one]\nINSTALL_CMD_ARGS=/never\n', (), ('warning', 'one', ''), 1),
            ('a package the run fails at, ignored', setup_section('One') +
             clean_package('One', INSTALL_IGNORE_FAILURE='YES').replace('INSTALL_CMD=pkg.exe',
                                                                        'INSTALL_CMD=readme.txt'), (),
             ('warning', 'One', 'INSTALL_CMD'), 2),
            ('a command line too long once expanded', setup_section('One') +
             clean_package('One').replace('/record:{record}', '%SETUP_CHECK_LONG% %SETUP_CHECK_LONG%'), (),
             ('error', 'One', 'INSTALL_CMD_ARGS'), 2),
            ('a 32-bit-only package on 64-bit Windows', setup_section('One') +
             clean_package('One', INSTALL_PLATFORM='WIN32'), (), ('error', 'One', 'INSTALL_PLATFORM'), 2),
            ('Windows older than required', setup_section('One', 'SETUP_OSMAJVER=99\n') + clean_package('One'),
             (), ('error', 'SETUP', 'SETUP_OSMAJVER'), 2),
            ('a result file path too long', setup_section('One', 'SETUP_RESULT_FILE=C:\\%s.json\n' % ('r' * 300)) +
             clean_package('One'), (), ('error', 'SETUP', 'SETUP_RESULT_FILE'), 2),
            ('restart exit codes written TRUE', setup_section('One', 'SETUP_RESTART_EXIT_CODES=TRUE\n') +
             clean_package('One'), (), ('warning', 'SETUP', 'SETUP_RESTART_EXIT_CODES'), 1),
        ]
        long_value = {'SETUP_CHECK_LONG': 'v' * 5000, 'SETUP_CHECK_SUB': 'sub'}
        for what, ini, arguments, expected, exit_code in cases:
            with self.subTest(what):
                code, found, report = self.findings(ini, arguments, extra_env=long_value)
                self.assertIn(expected, found, '%s: %s' % (what, report['findings']))
                self.assertEqual(exit_code, code, '%s: %s' % (what, report['findings']))
                for f in report['findings']:
                    self.assertTrue(f['message'].endswith(('.', '?', ')')), 'one sentence: %r' % f)

    def test_the_windows_installer_options_that_cannot_be_read(self):
        with open(os.path.join(self.prefix.root, 'afile'), 'w') as f:
            f.write('x')
        cases = [
            ('SETUP_MSI_WAIT_SECONDS=60\n', []),
            ('SETUP_MSI_WAIT_SECONDS=3600\nSETUP_MSI_LOG_FOLDER={root}\\logs\n', []),
            ('SETUP_MSI_WAIT_SECONDS=0\n', [('error', 'SETUP', 'SETUP_MSI_WAIT_SECONDS')]),
            ('SETUP_MSI_WAIT_SECONDS=3601\n', [('error', 'SETUP', 'SETUP_MSI_WAIT_SECONDS')]),
            ('SETUP_MSI_WAIT_SECONDS=one minute\n', [('error', 'SETUP', 'SETUP_MSI_WAIT_SECONDS')]),
            ('SETUP_MSI_LOG_FOLDER=C:\\%s\n' % ('l' * 270), [('error', 'SETUP', 'SETUP_MSI_LOG_FOLDER')]),
            ('SETUP_MSI_LOG_FOLDER=%s\n' % harness.win_path(os.path.join(self.prefix.root, 'afile')),
             [('error', 'SETUP', 'SETUP_MSI_LOG_FOLDER')]),
            ('SETUP_MSI_LOG_FOLDER=%NO_SUCH_VARIABLE%\\logs\n', [('warning', 'SETUP', 'SETUP_MSI_LOG_FOLDER')]),
        ]
        msi = package_ini('Two', 'Two', 'good.msi', '/qn', INSTALL_UNDO_CMD='good.msi',
                          INSTALL_UNDO_CMD_ARGS='/qn')
        for extra, expected in cases:
            with self.subTest(extra):
                _, found, report = self.findings(setup_section('One,Two', extra) + clean_package('One') + msi,
                                                 files={'pkg.exe': PKG, 'good.msi': GOOD_MSI})
                self.assertEqual(expected, found, report['findings'])
            # Without a Windows Installer package neither key has anything to act on: the run
            # neither waits nor makes the folder, so nothing can go wrong with them.
            with self.subTest(extra, packages='no .msi'):
                code, found, report = self.findings(
                    setup_section('One,Two', extra) + clean_package('One') + clean_package('Two'))
                keys = sorted(k for k in ('SETUP_MSI_WAIT_SECONDS', 'SETUP_MSI_LOG_FOLDER') if k + '=' in extra)
                self.assertEqual([('note', 'SETUP', k) for k in keys], sorted(found), report['findings'])
                self.assertEqual(0, code, report['findings'])

    def test_a_packages_own_codes_are_known_and_shown_in_the_plan(self):
        ini = (setup_section('One,Two') +
               clean_package('One', INSTALL_SUCCESS_CODES='1, 0x2 ;1', INSTALL_RESTART_CODES='1641 -1') +
               clean_package('Two'))
        code, found, report = self.findings(ini)
        self.assertEqual([], found, report['findings'])
        self.assertEqual(0, code)
        one, two = report['packages']
        self.assertEqual([0, 1, 2], one['successCodes'])
        self.assertEqual([3010, 1641, 4294967295], one['restartCodes'])
        self.assertEqual(([0], [3010]), (two['successCodes'], two['restartCodes']),
                         'a package without lists has the shared codes only')
        # An unreadable list shows only the shared codes.
        _, found, report = self.findings(setup_section('One') +
                                         clean_package('One', INSTALL_SUCCESS_CODES='1 x'))
        self.assertEqual(([0], [3010]), (report['packages'][0]['successCodes'],
                                         report['packages'][0]['restartCodes']))
        message = [f['message'] for f in report['findings'] if f['key'] == 'INSTALL_SUCCESS_CODES'][0]
        self.assertTrue(message.startswith('"x" is not an exit code'), message)
        self.assertIn('only 0 counts as success and 3010 as a restart', message)

        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})
        code, output = check(self.prefix, os.path.join(folder.path, 'setup.ini'), json_output=False)
        self.assertEqual(0, code, output)
        codes = [l for l in output.splitlines() if l.lstrip().startswith('codes ')]
        self.assertEqual(['        codes    success 0, 1, 2; restart 3010, 1641, 4294967295'], codes,
                         'one line, for the package that lists codes')

    def test_an_uninstaller_still_to_be_written_is_a_note_in_the_report(self):
        ini = setup_section('One') + clean_package(
            'One', INSTALL_UNDO_CMD='%ProgramFiles%\\Widget\\uninst.exe',
            INSTALL_UNDO_CMD_ARGS='/S _?=%ProgramFiles%\\Widget')
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})
        code, output = check(self.prefix, os.path.join(folder.path, 'setup.ini'), json_output=False)
        self.assertEqual(0, code, output)
        widget = r'C:\Program Files (x86)\Widget'
        self.assertIn('        undo     "%s\\uninst.exe" /S _?=%s\n' % (widget, widget), output)
        self.assertIn('        file     %s\\uninst.exe (not there now; looked for when the rollback '
                      'runs)\n' % widget, output)
        self.assertRegex(output, r'\n  note     \[One\] INSTALL_UNDO_CMD +"%ProgramFiles%\\Widget\\uninst.exe" '
                                 r'is "C:\\Program Files \(x86\)\\Widget\\uninst.exe" here; it is not there now\.')
        self.assertIn('\n0 error(s), 0 warning(s), 1 note(s)\n', output)

    def test_the_nearest_known_key_is_offered(self):
        _, _, report = self.findings(setup_section('One') + clean_package('One', INSTALL_ON_TABLETPC='NO'))
        message = [f['message'] for f in report['findings'] if f['key'] == 'INSTALL_ON_TABLETPC'][0]
        self.assertIn('did you mean INSTATLL_ON_TABLETPC?', message)
        _, _, report = self.findings(setup_section('One') + clean_package('One', COLOR='blue'))
        message = [f['message'] for f in report['findings'] if f['key'] == 'COLOR'][0]
        self.assertNotIn('did you mean', message, 'no key is near COLOR')

    def test_files_the_platform_cannot_read(self):
        # UTF-16 without a byte-order mark reads as empty; with one it reads fine.
        text = CLEAN.replace('{log}', 'C:\\x.log').replace('{record}', 'C:\\r.txt').replace('\n', '\r\n')
        code, found, _ = self.findings(None, raw=text.encode('utf-16-le'))
        self.assertEqual([('error', '', '')], found)
        self.assertEqual(2, code)
        code, found, report = self.findings(None, raw=b'\xff\xfe' + text.encode('utf-16-le'))
        self.assertEqual([], found, report['findings'])

        folder = harness.SetupFolder(self.prefix, None, {})
        code, report = check(self.prefix, os.path.join(folder.path, 'missing.ini'))
        self.assertEqual(2, code)
        self.assertEqual('error', report['findings'][0]['severity'])
        self.assertIn('cannot be opened', report['findings'][0]['message'])

    def test_a_file_saved_as_utf8_is_an_error_naming_its_first_line_beyond_ascii(self):
        text = (CLEAN.replace('{log}', 'C:\\x.log').replace('{record}', 'C:\\r.txt')
                .replace('Checked Product', 'Acme Caf\u00e9 Suite').replace('\n', '\r\n'))
        line = text.split('\r\n').index('SETUP_PRODUCT_NAME=Acme Caf\u00e9 Suite') + 1
        for what, raw, first, written, read in (
                ('without a byte-order mark', text.encode('utf-8'), line,
                 'SETUP_PRODUCT_NAME=Acme Caf\u00e9 Suite', 'SETUP_PRODUCT_NAME=Acme Caf\u00c3\u00a9 Suite'),
                ('with one', b'\xef\xbb\xbf' + text.encode('utf-8'), line,
                 'SETUP_PRODUCT_NAME=Acme Caf\u00e9 Suite', 'SETUP_PRODUCT_NAME=Acme Caf\u00c3\u00a9 Suite'),
                # The mark alone joins the first line, where Windows' reader finds no section.
                ('the mark alone', b'\xef\xbb\xbf' + CLEAN.replace('{log}', 'C:\\x.log')
                 .replace('{record}', 'C:\\r.txt').encode('ascii'), 1, '[SETUP]', '\u00ef\u00bb\u00bf[SETUP]')):
            with self.subTest(what):
                code, found, report = self.findings(None, raw=raw)
                self.assertEqual(2, code)
                self.assertEqual(('error', '', ''), found[0], report['findings'])
                saved = 'UTF-8 with its byte-order mark' if raw.startswith(b'\xef') else 'UTF-8'
                self.assertEqual('The file is saved as %s, which Windows reads as ANSI: line %d, "%s", reads as "%s". '
                                 'Save it as UTF-16 LE with its byte-order mark (in Notepad: UTF-16 LE, or Unicode).'
                                 % (saved, first, written, read), report['findings'][0]['message'])
                self.assertEqual(1, len(found), report['findings'])
        # The same text as ANSI, or as UTF-16 with its mark, is read as written.
        for raw in (text.encode('cp1252'), b'\xff\xfe' + text.encode('utf-16-le')):
            code, found, report = self.findings(None, raw=raw)
            self.assertEqual([], found, report['findings'])
        # Setup.exe keeps the reader's meaning: a name in a UTF-8 file is its ANSI reading.
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': PKG})
        with open(os.path.join(folder.path, 'setup.ini'), 'wb') as f:
            f.write(folder.fill(CLEAN.replace('One package', 'Caf\u00e9 One')).encode('utf-8'))
        result = folder.run()
        self.assertEqual(0, result.code)
        self.assertIn('Installation started: Caf\u00c3\u00a9 One\r\n', result.log_text())

    def test_a_look_after_the_install_states_no_outcome_it_cannot_know(self):
        ini = setup_section('One') + clean_package('One', INSTALL_DETECT_KEY=r'HKLM\Software\VantrelNotYet',
                                                   INSTALL_DETECT_AFTER='YES')
        code, found, report = self.findings(ini)
        self.assertEqual([], found, report['findings'])
        package = report['packages'][0]
        self.assertEqual(('runs', {'installedNow': False, 'by': None, 'after': True}),
                         (package['verdict'], package['detection']))
        self.assertEqual('[Info] After the install Setup.exe looks for One package again (INSTALL_DETECT_AFTER): '
                         'found, the install succeeds; not found, the package fails. The plan takes it as found\r\n',
                         package['log'][2])
        self.assertEqual('Installation succeeded: One package\r\n', package['log'][3])
        self.assertFalse(any('not found, the package fails\r\n' in line for line in package['log']), package['log'])

    def test_what_a_plan_that_ends_early_says(self):
        # A refusal by this machine's state: the packages are not run and log nothing.
        _, _, report = self.findings(setup_section('One,Two', 'SETUP_OSMAJVER=99\n') +
                                     clean_package('One') + clean_package('Two'))
        self.assertEqual(['not run', 'not run'], [p['verdict'] for p in report['packages']])
        self.assertEqual([[], []], [p['log'] for p in report['packages']])
        self.assertEqual(1603, report['plannedExitCode'])
        refusal = [f for f in report['findings'] if f['key'] == 'SETUP_OSMAJVER' and
                   f['message'].startswith('Setup.exe ends before installing anything')][0]
        self.assertEqual('error', refusal['severity'])
        self.assertIn("this machine's state", refusal['message'])
        # A failure from the settings: the packages after it are not run.
        _, _, report = self.findings(setup_section('One,Two') + clean_package('One').replace(
            'INSTALL_CMD=pkg.exe', 'INSTALL_CMD=missing.exe') + clean_package('Two'))
        self.assertEqual(['fails here, aborts the run', 'not run'],
                         [p['verdict'] for p in report['packages']])
        self.assertEqual([], report['packages'][1]['log'])
        failure = [f for f in report['findings'] if f['message'].startswith('Setup.exe fails here')][0]
        self.assertEqual(('error', 'One', 'INSTALL_CMD'), (failure['severity'], failure['section'], failure['key']))
        self.assertIn('The cause is the settings.', failure['message'])
        self.assertEqual(1603, report['plannedExitCode'])
        # A failure from this machine's state: a 32-bit-only package on this 64-bit Windows.
        _, _, report = self.findings(setup_section('One') + clean_package('One', INSTALL_PLATFORM='WIN32'))
        failure = [f for f in report['findings'] if f['key'] == 'INSTALL_PLATFORM'][0]
        self.assertTrue(failure['message'].startswith('Setup.exe fails here'), failure['message'])
        self.assertIn("The cause is this machine's state.", failure['message'])
        self.assertTrue(report['packages'][0]['failureIsMachineState'])

    def test_a_repeated_name_and_a_huge_value_are_told_once_and_truly(self):
        # 512 names in the 1023 characters the list keeps.
        ini = (setup_section(','.join(['A'] * 512)) + clean_package('A', INSTALL_CMD_ARGS='/x') +
               'INSTALL_UNDO_CMD_ARGS=' + 'u' * 100000 + '\n')
        _, _, report = self.findings(ini.replace('INSTALL_UNDO_CMD_ARGS=/undo\n', ''))
        listed = [f['message'] for f in report['findings'] if f['key'] == 'SETUP_PRODUCT_NAMES'
                  and 'listed' in f['message'] and 'times' in f['message']]
        self.assertEqual(['A is listed 512 times; it runs each time.'], listed)
        long = [f['message'] for f in report['findings'] if f['key'] == 'INSTALL_UNDO_CMD_ARGS']
        self.assertEqual(1, len(long), report['findings'])
        self.assertTrue(long[0].startswith('The value has more than 32765 characters;'), long[0])

    def test_repeated_keys_and_sections_name_the_line_that_wins(self):
        ini = CLEAN + 'INSTALL_CMD_ARGS=/second\n[ONE]\nINSTALL_CMD_ARGS=/third\n'
        _, _, report = self.findings(ini)
        lines = ini.split('\n')
        first = lines.index('[Two]') + 1 + next(i for i, l in enumerate(lines[lines.index('[Two]'):])
                                               if l.startswith('INSTALL_CMD_ARGS='))
        messages = {(f['section'], f['key']): f['message'] for f in report['findings']}
        self.assertEqual('Given again at line %d; Setup.exe reads only line %d and ignores the later '
                         'one. Keep one.' % (lines.index('INSTALL_CMD_ARGS=/second') + 1, first),
                         messages[('Two', 'INSTALL_CMD_ARGS')])
        self.assertEqual('The section begins again at line %d; Setup.exe reads only the one at line %d '
                         'and ignores every entry of the later one. Merge them.'
                         % (lines.index('[ONE]') + 1, lines.index('[One]') + 1), messages[('ONE', '')])
        # The reader really takes the first of each.
        self.assertIn('/record:', report['packages'][1]['install'])
        self.assertNotIn('/third', report['packages'][0]['install'])

    def test_an_ansi_file_with_zero_bytes_is_read_as_the_reader_reads_it(self):
        text = CLEAN.replace('{log}', 'C:\\x.log').replace('{record}', 'C:\\r.txt').replace('\n', '\r\n')
        raw = b'; \0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r\n' + text.encode('cp1252')
        code, found, report = self.findings(None, raw=raw)
        self.assertEqual([], found, report['findings'])
        self.assertEqual(['runs', 'runs'], [p['verdict'] for p in report['packages']])

    def test_arguments_after_the_path_are_setups_own(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': PKG})
        other = setup_section('Other') + clean_package('Other')
        folder.write_ini(other, 'other.ini')
        settings = os.path.join(folder.path, 'setup.ini')
        code, report = check(self.prefix, settings, '/Q', 'other.txt')
        self.assertTrue(report['settings'].endswith('\\other.ini'), report['settings'])
        self.assertEqual(['Other package'], [p['name'] for p in report['packages']])
        self.assertEqual(0, code, report['findings'])
        # --json belongs to the checker only before the path.
        code, output = check(self.prefix, settings, '--json', json_output=False)
        self.assertTrue(output.startswith('Settings  '), output[:80])
        code, output = self.prefix.wine([CHECK_EXE, '--json', '--json', harness.win_path(settings)])
        self.assertEqual(0, json.loads(output)['exitCode'])

    def test_usage_and_errors(self):
        cases = [
            ('no path', [], 'No settings path given.'),
            ('an empty path', [''], 'The settings path is empty.'),
            ('a path too long', ['C:\\' + 'x' * 300 + '.ini'], 'The settings path is too long.'),
        ]
        for what, arguments, message in cases:
            with self.subTest(what):
                code, output = self.prefix.wine([CHECK_EXE] + arguments)
                self.assertEqual(2, code)
                self.assertTrue(output.startswith(message + '\nusage: SetupCheck.exe'), output)
                code, output = self.prefix.wine([CHECK_EXE, '--json'] + arguments)
                self.assertEqual(2, code)
                report = json.loads(output)
                self.assertEqual(message, report['error'])
                self.assertEqual(2, report['exitCode'])
                self.assertTrue(report['usage'].startswith('usage: SetupCheck.exe'))

    def test_the_human_report_is_aligned_and_names_the_fix(self):
        folder = harness.SetupFolder(self.prefix, None, {})
        shutil.copy(os.path.join(EXAMPLES, 'mistakes', 'setup.ini'), folder.path)
        settings = os.path.join(folder.path, 'setup.ini')
        code, output = check(self.prefix, settings, json_output=False)
        _, report = check(self.prefix, settings)
        self.assertEqual(2, code)
        self.assertGreaterEqual(len(report['findings']), 12)
        columns = set()
        for finding in report['findings']:
            line = next(l for l in output.splitlines() if l.endswith(finding['message']))
            self.assertTrue(line.lstrip().startswith(finding['severity']), line)
            columns.add(len(line) - len(finding['message']))
        self.assertEqual(1, len(columns), 'every message starts in the same column')
        self.assertIn('did you mean INSTATLL_ON_TABLETPC?', output)
        self.assertIn('%d error(s), %d warning(s)' % (
            sum(f['severity'] == 'error' for f in report['findings']),
            sum(f['severity'] == 'warning' for f in report['findings'])), output)


def documentation_pages():
    """README.md and every page under docs/, as paths relative to the source folder."""
    pages = ['README.md']
    for folder, _, files in sorted(os.walk(os.path.join(harness.SOURCE, 'docs'))):
        pages += sorted(os.path.relpath(os.path.join(folder, name), harness.SOURCE)
                        for name in files if name.endswith('.md'))
    return pages


def packed_languages():
    """(tag, LANGID) of each language the build packs beside English into Setup.exe and the
    checker alike, read from the files it packs them from."""
    folder = os.path.join(harness.SOURCE, 'Setup', 'res', 'languages')
    languages = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding='utf-8') as f:
            for line in f:
                if line.startswith('language '):
                    _, tag, langid = line.split()
                    languages.append((tag, int(langid, 16)))
    return languages


def shown_inserts(text):
    """The inserts of a text of Setup.rc in words, as a finding names them."""
    letters = re.findall(r'%([su%])', text.replace('%%', ''))
    if not letters:
        return 'no insert'
    if len(set(letters)) == 1:
        return '%s %%%s' % (['one', 'two', 'three'][len(letters) - 1], letters[0])
    return ', then '.join('%' + l for l in letters)


def offered_line(message):
    """The settings line a finding offers, as it quotes it at its end."""
    quoted = message.split('[TEXTS]: ')[1]
    assert quoted.startswith('"') and quoted.endswith('".'), quoted
    return quoted[1:-2]


class LanguageFindingsTest(harness.PrefixTestCase):
    """SETUP_LANGUAGE and the engineer's own texts ([TEXTS], [TEXTS.<language>]), judged by the
    run's own choice of language and its own reader of replacements; each finding by its rule."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        languages = packed_languages()
        # A language of one region whose primary language no other shares (Chinese has two
        # scripts, Norwegian three tags): its other regions are spoken as it.
        cls.tag, cls.langid = next((t, i) for t, i in languages
                                   if '-' in t and t.split('-')[0] not in ('zh', 'nb', 'nn', 'no')
                                   and sum(1 for o, _ in languages if o.split('-')[0] == t.split('-')[0]) == 1)
        cls.primary = cls.tag.split('-')[0]
        cls.region = cls.primary + '-ZZ'
        cls.region_id = (cls.langid & 0x3FF) | (0x05 << 10)
        ids = [i for _, i in languages]
        assert cls.region_id not in ids
        # Swahili, which Setup.exe has no texts for.
        cls.none_id = 0x0441
        assert all(i & 0x3FF != cls.none_id & 0x3FF for i in ids)

    def ruled(self, ini, encoding='cp1252', mark=b''):
        """The checker's exit code, its findings as (rule id, level, section, key) and their
        messages, from its SARIF log. The plan's refusal on this Windows is left out: it is no
        finding of the texts."""
        folder = harness.SetupFolder(self.prefix, None, {'pkg.exe': PKG})
        path = os.path.join(folder.path, 'setup.ini')
        with open(path, 'wb') as f:
            f.write(mark + folder.fill(ini).replace('\n', '\r\n').encode(encoding))
        code, output = self.prefix.wine([CHECK_EXE, '--sarif', harness.win_path(path)])
        log = json.loads(output[output.find('{'):output.rfind('}') + 1])
        results = [r for r in log['runs'][0]['results'] if r['ruleId'] != 'SC902']
        return (code, [(r['ruleId'], r['level'], r['properties']['section'], r['properties']['key'])
                       for r in results], [r['message']['text'] for r in results])

    def test_each_language_and_text_finding_by_its_rule(self):
        tag, primary, region = self.tag, self.primary, self.region
        language = [('SC221', 'error', 'SETUP', 'SETUP_LANGUAGE')]
        no_texts = [('SC222', 'warning', 'SETUP', 'SETUP_LANGUAGE')]
        by_primary = [('SC223', 'note', 'SETUP', 'SETUP_LANGUAGE')]
        unread = lambda section: [('SC234', 'warning', section, '')]
        requirement = lambda key: [('SC236', 'warning', 'SETUP', key)]
        cases = [
            # what, SETUP keys, sections after the packages, findings, exit code (None: the
            # plan's refusal on this Windows decides it)
            ('neither a language nor texts of its own', '', '', [], 0),
            ('a language Setup.exe speaks', 'SETUP_LANGUAGE=%s\n' % tag, '', [], 0),
            ('its tag in another case', 'SETUP_LANGUAGE=%s\n' % tag.upper(), '', [], 0),
            ('its LANGID', 'SETUP_LANGUAGE=0x%04X\n' % self.langid, '', [], 0),
            ('its LANGID in decimal', 'SETUP_LANGUAGE=%d\n' % self.langid, '', [], 0),
            ('English', 'SETUP_LANGUAGE=en-US\n', '', [], 0),
            ('another region of it', 'SETUP_LANGUAGE=%s\n' % region, '', by_primary, 0),
            ('its primary language alone', 'SETUP_LANGUAGE=%s\n' % primary, '', by_primary, 0),
            ('the LANGID of another region', 'SETUP_LANGUAGE=0x%04x\n' % self.region_id, '', by_primary, 0),
            ('a language without texts', 'SETUP_LANGUAGE=qaa-QM\n', '', no_texts, 1),
            ('a LANGID without texts', 'SETUP_LANGUAGE=0x%04x\n' % self.none_id, '', no_texts, 1),
            ('an underscore', 'SETUP_LANGUAGE=de_DE\n', '', language, 2),
            ('a LANGID beyond 16 bits', 'SETUP_LANGUAGE=0x10407\n', '', language, 2),
            ('a number beyond 16 bits', 'SETUP_LANGUAGE=70000\n', '', language, 2),
            ('zero', 'SETUP_LANGUAGE=0\n', '', language, 2),
            ('a replacement for every language', '', '[TEXTS]\n123=%s needs a few components first.\n', [], 0),
            ('one by tag and one by primary language', '',
             '[TEXTS.%s]\n102=x %%s\n[TEXTS.%s]\n103=y %%s\n' % (tag, primary), [], 0),
            ('a section in another case', '', '[texts.%s]\n102=x %%s\n' % tag.upper(), [], 0),
            ('a number of no shown text', '', '[TEXTS]\n104=x\n', [('SC231', 'warning', 'TEXTS', '104')], 1),
            ('a number with a leading zero', '', '[TEXTS]\n0123=%s\n', [('SC231', 'warning', 'TEXTS', '0123')], 1),
            ('a name', '', '[TEXTS]\nNOTICE=%s\n', [('SC231', 'warning', 'TEXTS', 'NOTICE')], 1),
            ('an insert missing', '', '[TEXTS]\n122=Too old.\n', [('SC232', 'error', 'TEXTS', '122')], 2),
            ('an insert too many', '', '[TEXTS.%s]\n102=%%s %%s\n' % tag,
             [('SC232', 'error', 'TEXTS.' + tag, '102')], 2),
            ('another insert', '', '[TEXTS]\n145=Waiting %s seconds.\n', [('SC232', 'error', 'TEXTS', '145')], 2),
            ('a percent sign alone', '', '[TEXTS]\n106=100% sure\n', [('SC232', 'error', 'TEXTS', '106')], 2),
            ('a percent sign written %%', '', '[TEXTS]\n106=100%% sure\n', [], 0),
            ('as long as the field holds', '', '[TEXTS]\n102=%s' + 'x' * 253 + '\n', [], 0),
            ('one character more', '', '[TEXTS]\n102=%s' + 'x' * 254 + '\n',
             [('SC233', 'error', 'TEXTS', '102')], 2),
            ('a line end of two that fits', '', '[TEXTS]\n102=%s' + 'x' * 251 + '\\n\n', [], 0),
            ('a line end of two that does not', '', '[TEXTS]\n102=%s' + 'x' * 252 + '\\n\n',
             [('SC233', 'error', 'TEXTS', '102')], 2),
            ('a message as long as its field holds', '', '[TEXTS]\n122=%s' + 'x' * 1021 + '\n', [], 0),
            ('longer than the reader takes', '', '[TEXTS]\n122=%s' + 'x' * 3000 + '\n',
             [('SC233', 'error', 'TEXTS', '122')], 2),
            ('a section of a language without texts', '', '[TEXTS.qaa]\n102=x %s\n', unread('TEXTS.qaa'), 1),
            ('a section of another region', '', '[TEXTS.%s]\n102=x %%s\n' % region, unread('TEXTS.' + region), 1),
            ('a section without a tag', '', '[TEXTS.]\n102=x %s\n', unread('TEXTS.'), 1),
            ('a section no run reads, its entries still judged', '', '[TEXTS.qaa]\n102=x\n',
             unread('TEXTS.qaa') + [('SC232', 'error', 'TEXTS.qaa', '102')], 2),
            ('Windows 2000 Service Pack 3, as text 122 says',
             'SETUP_OSMAJVER=5\nSETUP_OSMINVER=0\nSETUP_SERVICEPACKMAJOR=3\n', '', [], 0),
            ('service pack 3 in the low 16 bits', 'SETUP_OSMAJVER=5\nSETUP_SERVICEPACKMAJOR=65539\n', '', [], 0),
            ('no requirement at all', 'SETUP_OSMAJVER=0\nSETUP_OSMINVER=0\n', '', [], 0),
            ('only a build number', 'SETUP_BUILDNUMBER=2195\n', '', [], 0),
            ('Windows 2000 without a service pack', 'SETUP_OSMAJVER=5\n', '', requirement('SETUP_OSMAJVER'), 1),
            ('Windows Vista', 'SETUP_OSMAJVER=6\n', '', requirement('SETUP_OSMAJVER'), 1),
            ('a minor version alone', 'SETUP_OSMINVER=1\n', '', requirement('SETUP_OSMINVER'), 1),
            ('a service pack alone', 'SETUP_SERVICEPACKMAJOR=2\n', '', requirement('SETUP_SERVICEPACKMAJOR'), None),
            ('Windows 10', 'SETUP_OSMAJVER=10\n', '', requirement('SETUP_OSMAJVER'), None),
            ('text 122 replaced for every language', 'SETUP_OSMAJVER=6\n',
             '[TEXTS]\n122=Too old.\\n%s requires Windows Vista or later.\\n\n', [], 0),
            ('text 122 replaced in one language', 'SETUP_OSMAJVER=6\n',
             '[TEXTS.%s]\n122=%%s needs Windows Vista.\n' % primary, [], 0),
            ('a replacement of text 122 the run refuses', 'SETUP_OSMAJVER=6\n', '[TEXTS]\n122=Too old.\n',
             [('SC232', 'error', 'TEXTS', '122')] + requirement('SETUP_OSMAJVER'), 2),
            ('a replacement of text 122 no run reads', 'SETUP_OSMAJVER=6\n', '[TEXTS.qaa]\n122=%s needs Vista.\n',
             unread('TEXTS.qaa') + requirement('SETUP_OSMAJVER'), 1),
        ]
        for what, keys, sections, expected, exit_code in cases:
            with self.subTest(what):
                code, found, messages = self.ruled(setup_section('One,Two', keys) + clean_package('One') +
                                                   clean_package('Two') + sections)
                self.assertEqual(expected, found, '%s: %s' % (what, messages))
                if exit_code is not None:
                    self.assertEqual(exit_code, code, '%s: %s' % (what, messages))

    def test_what_the_language_findings_say(self):
        ini = lambda keys, sections='': setup_section('One', keys) + clean_package('One') + sections
        _, _, messages = self.ruled(ini('SETUP_LANGUAGE=de_DE\n'))
        self.assertEqual(['"de_DE" is neither a language tag (de-DE, de, zh-Hant) nor a language identifier '
                          '(0x0407, 1031): the run speaks English, whatever the user\'s language.'], messages)
        _, _, messages = self.ruled(ini('SETUP_LANGUAGE=qaa-QM\n'))
        tags = ', '.join(['en-US'] + [t for t, _ in packed_languages()])
        self.assertEqual(['Setup.exe has no texts for "qaa-QM", nor for its primary language: the run speaks '
                          'English, whatever the user\'s language. Its languages are %s.' % tags], messages)
        _, _, messages = self.ruled(ini('SETUP_LANGUAGE=%s\n' % self.region))
        self.assertEqual(['Setup.exe has no texts for "%s" itself: the run speaks its primary language, %s '
                          '(0x%04x), and reads [TEXTS.%s], then [TEXTS.%s].'
                          % (self.region, self.tag, self.langid, self.tag, self.primary)], messages)
        _, _, messages = self.ruled(ini('', '[TEXTS.%s]\n102=x %%s\n' % self.region))
        self.assertEqual(['No run reads this section: Setup.exe has no texts for %s itself, and a run asked for '
                          'it speaks %s and reads [TEXTS.%s], then [TEXTS.%s]. Rename it [TEXTS.%s] or [TEXTS.%s].'
                          % (self.region, self.tag, self.tag, self.primary, self.primary, self.tag)], messages)
        _, _, messages = self.ruled(ini('', '[TEXTS]\n102=%s' + 'x' * 300 + '\n'))
        self.assertEqual(['The replacement is over 255 characters, the most the field of text 102 holds (\\n is a '
                          'line end of two), so the run keeps its own text and logs a "Refused: text 102" line. '
                          'Shorten it.'], messages)

    def test_a_replacement_names_the_inserts_of_the_text_it_replaces(self):
        # Every text of the string table replaced by one with an insert no text takes: a shown
        # text names its own inserts, and what the setup puts into them; any other number is
        # no text the setup shows.
        with open(os.path.join(harness.SOURCE, 'Setup', 'res', 'Setup.rc'), encoding='utf-8') as f:
            from test_docs import string_table
            entries = string_table(f.read())
        self.assertGreaterEqual(len(entries), 28)
        _, found, messages = self.ruled(setup_section('One') + clean_package('One') + '[TEXTS]\n' +
                                        ''.join('%d=x %%d\n' % (n, ) for n, _ in entries))
        by_number = {key: (rule, message) for (rule, _, _, key), message in zip(found, messages)}
        self.assertEqual(sorted(str(n) for n, _ in entries), sorted(by_number))
        shown = 0
        for number, words in entries:
            rule, message = by_number[str(number)]
            with self.subTest(number):
                if rule == 'SC231':
                    self.assertEqual('"%d" is a number that is no text the setup shows: the entry has no effect. '
                                     'The shown texts and their numbers are in docs/texts.md.' % number, message)
                    continue
                shown += 1
                self.assertEqual('SC232', rule)
                inserts = shown_inserts(words)
                expected = 'Text %d takes %s' % (number, inserts)
                self.assertTrue(message.startswith(expected + (' (' if inserts != 'no insert' else ' and')),
                                message)
                self.assertIn(' and this replacement holds a "%%" that is no insert the setup fills: a wrong count '
                              'of inserts crashes a formatter or prints garbage, so the run keeps its own text and '
                              'logs a "Refused: text %d" line. Write the same inserts in the same order (%%%% for a '
                              'percent sign).' % number, message)
        self.assertGreaterEqual(shown, 28, 'the texts a person sees')
        _, _, messages = self.ruled(setup_section('One') + clean_package('One') + '[TEXTS]\n122=Too old.\n'
                                    '125=%s failed.\n145=Waiting %s seconds.\n')
        self.assertEqual(['Text 122 takes one %s (the product name) and this replacement takes no insert',
                          'Text 125 takes two %s (the product name, then the log\'s path) and this replacement '
                          'takes one %s',
                          'Text 145 takes one %u (the seconds it waits) and this replacement takes one %s'],
                         [m.split(':')[0] for m in messages])

    def test_a_replacement_beyond_ascii_needs_a_unicode_file(self):
        ini = (setup_section('One') + clean_package('One') +
               '[TEXTS]\n106=Abbr\u00e9chen\n123=%s braucht zuerst einige Komponenten.\n125=%s \u00e9 %s\n')
        code, found, messages = self.ruled(ini)
        self.assertEqual([('SC235', 'warning', 'TEXTS', '106')], found, messages)
        self.assertEqual(1, code)
        self.assertEqual(['This replacement (and 1 more) holds characters beyond ASCII in a file without a UTF-16 '
                          'byte-order mark, which Windows\' reader takes in the ANSI code page of the machine it '
                          'runs on: a machine of another code page shows other characters. Save the file as '
                          'UTF-16 LE with its byte-order mark (in Notepad: UTF-16 LE, or Unicode).'], messages)
        code, found, messages = self.ruled(ini, 'utf-16-le', b'\xff\xfe')
        self.assertEqual(([], 0), (found, code), messages)
        # Saved as UTF-8 the whole file reads wrong: its own error says so, once.
        _, found, messages = self.ruled(ini, 'utf-8')
        self.assertEqual([('SC106', 'error', '', '')], found, messages)
        # Beyond ASCII elsewhere than in a replacement, and ASCII replacements, are no concern here.
        _, found, messages = self.ruled(ini.replace('\u00e9', 'e').replace('Checked Product', 'Caf\u00e9'))
        self.assertEqual([], found, messages)

    def test_text_122_is_told_the_windows_the_settings_require_in_a_line_the_run_takes(self):
        cases = [
            ('SETUP_OSMAJVER=10\n', 'Windows 10'),
            ('SETUP_OSMAJVER=6\nSETUP_OSMINVER=3\n', 'Windows 8.1'),
            ('SETUP_OSMAJVER=6\nSETUP_OSMINVER=2\n', 'Windows 8'),
            ('SETUP_OSMAJVER=6\nSETUP_OSMINVER=1\nSETUP_SERVICEPACKMAJOR=1\n', 'Windows 7 Service Pack 1'),
            ('SETUP_OSMAJVER=6\n', 'Windows Vista'),
            ('SETUP_OSMAJVER=5\nSETUP_OSMINVER=2\n', 'Windows 5.2'),
            ('SETUP_OSMAJVER=5\nSETUP_OSMINVER=1\nSETUP_SERVICEPACKMAJOR=65538\n', 'Windows XP Service Pack 2'),
            ('SETUP_OSMAJVER=5\nSETUP_SERVICEPACKMAJOR=4\n', 'Windows 2000 Service Pack 4'),
            ('SETUP_OSMAJVER=99\n', 'Windows 99.0'),
        ]
        for keys, words in cases:
            with self.subTest(words):
                _, found, messages = self.ruled(setup_section('One', keys) + clean_package('One'))
                self.assertEqual([('SC236', 'warning', 'SETUP', keys.split('=')[0])], found, messages)
                line = ('122=This operating system does not meet the minimal system requirements.\\n'
                        '%%s requires %s or later.\\n' % words)
                self.assertEqual('Text 122 will tell users "%%s requires Windows 2000 Service Pack 3 or later.", but '
                                 'these settings require %s. Give it the Windows they require, for every language, '
                                 'with this line in [TEXTS]: "%s".' % (words, line), messages[0])
                # The line the finding gives is one the run takes: nothing is found with it.
                code, found, messages = self.ruled(setup_section('One', keys) + clean_package('One') +
                                                   '[TEXTS]\n' + offered_line(messages[0]) + '\n')
                self.assertEqual([], found, messages)

    def test_setup_exe_refuses_and_shows_what_the_checker_says(self):
        # The real run of the same folder: the replacements the checker finds refused are
        # refused, and the line it offers for text 122 is the one the run tells.
        ini = (setup_section('One', 'SETUP_OSMAJVER=99\n') + clean_package('One') +
               '[TEXTS]\n102=%s' + 'x' * 300 + '\n122=Too old.\n')
        _, found, _ = self.ruled(ini)
        self.assertEqual([('SC233', 'error', 'TEXTS', '102'), ('SC232', 'error', 'TEXTS', '122'),
                          ('SC236', 'warning', 'SETUP', 'SETUP_OSMAJVER')], found)
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})
        result = folder.run()
        self.assertEqual(1603, result.code)
        lines = harness.strip_frame(self, folder.log_entries(folder.log_path))
        self.assertIn('Refused: text 102 of [TEXTS] is over 255 characters; the setup\'s own is shown\r\n', lines)
        self.assertIn('Refused: text 122 of [TEXTS] takes other inserts than the setup\'s own text; the setup\'s '
                      'own is shown\r\n', lines)
        self.assertEqual('This operating system does not meet the minimal system requirements.    \r\n'
                         'Checked Product requires Windows 2000 Service Pack 3 or later.\r\n', lines[-1])

        _, _, messages = self.ruled(setup_section('One', 'SETUP_OSMAJVER=99\n') + clean_package('One'))
        offered = offered_line(messages[0])
        folder = harness.SetupFolder(self.prefix, setup_section('One', 'SETUP_OSMAJVER=99\n') +
                                     clean_package('One') + '[TEXTS]\n' + offered + '\n', {'pkg.exe': PKG})
        result = folder.run()
        self.assertEqual(1603, result.code)
        lines = harness.strip_frame(self, folder.log_entries(folder.log_path))
        self.assertEqual('This operating system does not meet the minimal system requirements.\r\n'
                         'Checked Product requires Windows 99.0 or later.\r\n', lines[-1])


class ReadmeSettingsTest(harness.PrefixTestCase):
    """The settings the README and the pages of docs/ show, copied as they stand, mean what
    their comments say."""

    def test_every_ini_block_of_the_readme_reads_as_written(self):
        blocks = []
        for page in documentation_pages():
            with open(os.path.join(harness.SOURCE, page), encoding='utf-8') as f:
                found = re.findall(r'```ini\n(.*?)```', f.read(), flags=re.S)
            if page == 'README.md':
                self.assertGreaterEqual(len(found), 1, 'the README shows a setup.ini')
            blocks += [(page, i, block) for i, block in enumerate(found)]
        # The reference of the keys and the deployment's settings are among them.
        pages = {page for page, _, _ in blocks}
        self.assertIn(os.path.join('docs', 'setup-ini.md'), pages)
        self.assertIn(os.path.join('docs', 'deploying.md'), pages)
        self.assertGreaterEqual(len(blocks), 2)
        for page, i, block in blocks:
            with self.subTest(page=page, block=i):
                for line in block.splitlines():
                    if '=' in line and not line.lstrip().startswith(';'):
                        self.assertNotIn(';', line.split('=', 1)[1],
                                         'a comment behind a value is part of it: %r' % line)
                folder = harness.SetupFolder(self.prefix, block.replace('{\u2026}', harness.GOOD_PRODUCT_CODE))
                _, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
                for finding in plan['findings']:
                    self.assertNotRegex(finding['message'], r'"[^"]*;[^"]*"', finding)
                # A folder of Windows Installer logs where only administrators write.
                for value in re.findall(r'^SETUP_MSI_LOG_FOLDER=(.*)$', block, flags=re.M):
                    self.assertTrue(value.upper().startswith('%WINDIR%'), value)


def copy_example(prefix, name):
    """An example folder laid out as the demo lays it out: its setup.ini and its packages."""
    folder = harness.SetupFolder(prefix, None, {})
    shutil.copy(os.path.join(EXAMPLES, name, 'setup.ini'), folder.path)
    for program in ('runtime-setup.exe', 'addin-setup.exe', 'msi45-upgrade.exe'):
        shutil.copy(PKG, os.path.join(folder.path, program))
    shutil.copy(os.path.join(EXAMPLES, 'packages', 'suite-readme.txt'), folder.path)
    subprocess.run(['wixl', '-o', os.path.join(folder.path, 'VantrelSuite.msi'), 'VantrelSuite.wxs'],
                   cwd=os.path.join(EXAMPLES, 'packages'), check=True, capture_output=True)
    return folder


START_FAILURES = (2, 5, 193)


def until_abort(lines):
    """The lines of the installation, without those of a rollback after it."""
    for end, line in enumerate(lines):
        if line in ('Installation aborted\r\n', 'User cancelled installation\r\n'):
            return lines[:end + 1]
    return lines


class PlanIsTheTruthTest(unittest.TestCase):
    """The checker's plan against Setup.exe's real run of the same folder in the same prefix."""

    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def assertPlanMatchesRun(self, folder, what, arguments=(), cwd=None, extra_env=None):
        settings = os.path.join(folder.path, 'setup.ini')
        cwd = cwd or folder.root
        _, plan = check(self.prefix, settings, *arguments, cwd=cwd, extra_env=extra_env)
        log_path = self.log_path(folder)
        result = folder.run(' '.join(arguments), cwd=cwd, extra_env=extra_env)
        entries = result.folder.log_entries(log_path)
        self.assertRegex(entries[0], harness.HEADER, what)
        lines = entries[1:-1]
        self.assertEqual(harness.FOOTER, entries[-1], what)
        pre = plan['preflight']
        if pre['refusal']:
            self.assertEqual(pre['refusal'], result.code, what)
            self.assertEqual([pre['refusalText']], lines, what)
            self.assertEqual(['not run'] * len(plan['packages']), [p['verdict'] for p in plan['packages']])
            return
        if not plan['catalogueRead']:
            self.assertEqual(1603, result.code, what)
            self.assertEqual([], lines, what)
            return
        planned = []
        for package in plan['packages']:
            planned += package['log']
            if package['verdict'].startswith('fails here, aborts'):
                break
        lines = until_abort(lines)
        self.assertTrue(lines, '%s: the run logged its packages' % what)
        # Line for line; the plan takes a program that starts to succeed, so the two may part
        # only where a started child really failed, never on a start the checker could foresee.
        for i, (want, got) in enumerate(zip(planned, lines)):
            if want == got:
                continue
            failed = re.match(r'^\[Error: (\d+)\] ', got)
            self.assertTrue(want.startswith('Installation succeeded: ') and failed and
                            lines[i + 1] == want.replace('succeeded', 'failed'),
                            '%s: line %d differs: planned %r, logged %r' % (what, i, want, got))
            self.assertNotIn(int(failed.group(1)), START_FAILURES, '%s: a start failure' % what)
            self.assertIn(result.code, (0, 1603), what)
            return
        self.assertEqual(planned, lines, what)
        self.assertEqual(plan['plannedExitCode'], result.code, what)

    def log_path(self, folder):
        with open(os.path.join(folder.path, 'setup.ini'), encoding='cp1252') as f:
            for line in f:
                if line.upper().startswith('SETUP_LOG='):
                    value = line.split('=', 1)[1].strip()
                    if value.upper().startswith('%TEMP%'):
                        return os.path.join(self.prefix.temp_dir, value.split('\\')[-1])
                    return folder.log_path
        raise AssertionError('no SETUP_LOG')

    def test_the_examples(self):
        for name in ('basic', 'failing', 'mistakes'):
            with self.subTest(name):
                folder = copy_example(self.prefix, name)
                # Silent, as the demo runs them, so that no box waits.
                path = os.path.join(folder.path, 'setup.ini')
                with open(path, encoding='cp1252') as f:
                    text = f.read()
                if 'SETUP_UI_MODE=SILENT' not in text:
                    text = text.replace('[SETUP]\n', '[SETUP]\nSETUP_UI_MODE=SILENT\n', 1)
                    text = text.replace('SETUP_UI_MODE=QUIET\n', '')
                    with open(path, 'w', encoding='cp1252') as f:
                        f.write(text)
                self.assertPlanMatchesRun(folder, name)
                self.prefix.msiexec('/x', '{A3C1E5F7-2B4D-4F6A-8C1E-3A5B7C9D1E2F}', '/qn')

    def test_fixtures_of_the_run_tests(self):
        msi = {'pkg.exe': PKG, 'good.msi': GOOD_MSI}
        fixtures = [
            ('probes and kinds', setup_section('A,B,C,D,E,F') +
             package_ini('A', 'A', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MSI', INSTALL_MINIMAL_VERSION='4.5') +
             package_ini('B', 'B', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='msi', INSTALL_MINIMAL_VERSION='4.6') +
             package_ini('C', 'C', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MDAC', INSTALL_MINIMAL_VERSION='2.80') +
             package_ini('D', 'D', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='.NET', INSTALL_MINIMAL_VERSION='1.0') +
             package_ini('E', 'E', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MSI') +
             package_ini('F', 'F', 'pkg.exe', '%TEMP% /record:{record}', INSTALL_UPGRADE='DirectX'), (), msi),
            ('a win32-only package on 64-bit Windows, ignored, then one that aborts',
             setup_section('A,B,C,D') +
             package_ini('A', 'A', 'pkg.exe', '/record:{record}', INSTALL_UNDO_CMD='pkg.exe') +
             package_ini('B', 'B', 'pkg.exe', '/record:{record}', INSTALL_PLATFORM='WIN32',
                         INSTALL_IGNORE_FAILURE='YES') +
             package_ini('C', 'C', 'pkg.exe', '/record:{record}', INSTALL_PLATFORM='win32') +
             package_ini('D', 'D', 'pkg.exe', '/record:{record}'), (), msi),
            ('an MSI, a failing child, overrides', setup_section('M,X,Y') +
             package_ini('M', 'M', 'good.msi', '/qn', INSTALL_UNDO_CMD='good.msi', INSTALL_UNDO_CMD_ARGS='/qn') +
             package_ini('X', 'X', 'pkg.exe', '/record:{record}') +
             package_ini('Y', 'Y', 'pkg.exe', '/record:{record}'), ('/C', 'X:/exit:1603'), msi),
            ('a Windows too new to exist', setup_section('A', 'SETUP_OSMAJVER=99\n') +
             package_ini('A', 'A', 'pkg.exe'), (), msi),
            ('a catalogue that cannot be read', setup_section('A,Missing') + package_ini('A', 'A', 'pkg.exe'),
             (), msi),
            ('programs that cannot start, ignored, then one that aborts', setup_section('N,F,T,X,Y,Z') +
             package_ini('N', 'N', 'TestPackage', '/record:{record}', INSTALL_IGNORE_FAILURE='YES') +
             package_ini('F', 'F', 'redist', '/record:{record}', INSTALL_IGNORE_FAILURE='YES') +
             package_ini('T', 'T', 'readme.txt', '', INSTALL_IGNORE_FAILURE='YES') +
             package_ini('X', 'X', 'missing.exe', '', INSTALL_IGNORE_FAILURE='YES') +
             package_ini('Y', 'Y', 'pkg.exe', '/record:{record}', INSTALL_UNDO_CMD='pkg.exe') +
             package_ini('Z', 'Z', 'readme', ''),
             (), dict(msi, **{'TestPackage.exe': PKG})),
            ('a command line too long once expanded', setup_section('A,B') +
             package_ini('A', 'A', 'pkg.exe', '/record:{record}', INSTALL_UNDO_CMD='pkg.exe') +
             package_ini('B', 'B', 'pkg.exe', '%SETUP_CHECK_LONG% %SETUP_CHECK_LONG%'), (), msi),
            ('own exit codes and programs named through references', setup_section('L,R,M,X') +
             package_ini('L', 'L', 'pkg.exe', '/exit:1 /record:{record}', INSTALL_SUCCESS_CODES='1',
                         INSTALL_UNDO_CMD='pkg.exe') +
             package_ini('R', 'R', '%SETUP_CHECK_FOLDER%\\pkg.exe', '/record:{record}',
                         INSTALL_RESTART_CODES='1641', INSTALL_UNDO_CMD='%SETUP_CHECK_FOLDER%\\pkg.exe') +
             package_ini('M', 'M', '%SETUP_CHECK_SUB%\\missing.exe', '', INSTALL_IGNORE_FAILURE='YES') +
             package_ini('X', 'X', 'pkg.exe', '/exit:1 /record:{record}'), (), msi),
        ]
        for what, ini, arguments, files in fixtures:
            with self.subTest(what):
                folder = harness.SetupFolder(self.prefix, ini, files)
                os.makedirs(os.path.join(folder.path, 'redist'))
                for name in ('readme.txt', 'readme'):
                    with open(os.path.join(folder.path, name), 'w') as f:
                        f.write('Read me first.\n')
                self.assertPlanMatchesRun(folder, what, arguments,
                                          extra_env={'SETUP_CHECK_LONG': 'v' * 5000,
                                                     'SETUP_CHECK_FOLDER': harness.win_path(folder.path),
                                                     'SETUP_CHECK_SUB': 'sub'})
                self.prefix.msiexec('/x', GOOD_PRODUCT_CODE, '/qn')

    def test_an_installed_product_is_skipped_or_reinstalled_in_both(self):
        folder = harness.SetupFolder(self.prefix, None, {'good.msi': GOOD_MSI})
        self.assertEqual(0, self.prefix.msiexec('/i', os.path.join(folder.path, 'good.msi'), '/qn'))
        ini = (setup_section('Skip,Again') +
               package_ini('Skip', 'Skip', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE) +
               package_ini('Again', 'Again', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE,
                           REINSTALL_IF_EXISTS='YES'))
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI})
        _, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertEqual(['skipped', 'reinstalls'], [p['verdict'] for p in plan['packages']])
        self.assertPlanMatchesRun(folder, 'installed product')

        # The product of the whole setup installed: a refusal, an error of this machine's state.
        refused = harness.SetupFolder(self.prefix, setup_section(
            'Again', 'SETUP_PRODUCT_CODE=%s\n' % GOOD_PRODUCT_CODE) + package_ini('Again', 'Again', 'good.msi', '/qn'),
            {'good.msi': GOOD_MSI})
        code, plan = check(self.prefix, os.path.join(refused.path, 'setup.ini'))
        self.assertEqual(2, code)
        self.assertEqual([('error', 'SETUP', 'SETUP_PRODUCT_CODE')],
                         [(f['severity'], f['section'], f['key']) for f in plan['findings']])
        self.assertIn("The cause is this machine's state", plan['findings'][0]['message'])
        self.assertEqual(['not run'], [p['verdict'] for p in plan['packages']])
        self.assertEqual([], plan['packages'][0]['log'])
        self.assertPlanMatchesRun(refused, 'the whole product installed')

    def test_a_folder_named_without_quotes_fails_as_the_plan_says(self):
        # From the setup folder itself the name stays as written, unquoted: the start then
        # fails with 2, where a quoted folder fails with 5.
        ini = (setup_section('F,A') + package_ini('F', 'F', 'redist', '/record:{record}', INSTALL_IGNORE_FAILURE='YES') +
               package_ini('A', 'A', 'pkg.exe', '/record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})
        os.makedirs(os.path.join(folder.path, 'redist'))
        _, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'), cwd=folder.path)
        self.assertEqual('redist /record:%s' % harness.win_path(folder.record), plan['packages'][0]['install'])
        self.assertEqual(['fails here, ignored', 'runs'], [p['verdict'] for p in plan['packages']])
        self.assertIn('[Error: 2] File not found.\r\n', plan['packages'][0]['log'])
        self.assertPlanMatchesRun(folder, 'an unquoted folder', cwd=folder.path)

    def test_the_windows_installer_options_in_the_plan_and_in_the_run(self):
        ini = (setup_section('Suite,Tool', 'SETUP_MSI_LOG_FOLDER={root}\\msi logs\nSETUP_MSI_WAIT_SECONDS=45\n') +
               package_ini('Suite', 'Suite', 'good.msi', '/qn', INSTALL_UNDO_CMD='good.msi',
                           INSTALL_UNDO_CMD_ARGS='/qn') +
               package_ini('Tool', 'Tool', 'pkg.exe', '/exit:1603 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'good.msi': GOOD_MSI, 'pkg.exe': PKG})
        logs = folder.fill('{root}\\msi logs')
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        msi = harness.win_path(os.path.join(folder.path, 'good.msi'))
        self.assertEqual('msiexec /i "%s" /qn /l*v+ "%s\\Suite-install.log"' % (msi, logs),
                         plan['packages'][0]['install'])
        self.assertEqual('msiexec /x "%s" /qn /l*v+ "%s\\Suite-uninstall.log"' % (msi, logs),
                         plan['packages'][0]['undo'])
        self.assertNotIn('/l*v', plan['packages'][1]['install'])
        self.assertEqual((logs, 'missing: the run makes it'),
                         (plan['msiLogFolder'], plan['msiLogFolderState']))
        self.assertEqual((45, False), (plan['msiWaitSeconds'], plan['windowsInstallerBusy']))
        self.assertFalse(os.path.exists(os.path.join(folder.root, 'msi logs')), 'the checker made nothing')
        _, report = check(self.prefix, os.path.join(folder.path, 'setup.ini'), json_output=False)
        self.assertIn('  Windows Installer logs  %s (missing: the run makes it)\n' % logs, report)
        self.assertIn('  Windows Installer busy  no; before each msiexec command Setup.exe waits up '
                      'to 45 s while it is busy\n', report)
        self.assertPlanMatchesRun(folder, 'the Windows Installer options')
        self.assertTrue(os.path.exists(os.path.join(folder.root, 'msi logs', 'Suite-install.log')))

        # Busy now: an installation holds the installer's mutex.
        record = os.path.join(folder.root, 'holder.txt')
        release = harness.Release(folder.root)
        holder = self.prefix.start_wine([PKG, '/ownmutex:Global\\_MSIExecute', release.argument,
                                         '/record:' + harness.win_path(record)])
        self.addCleanup(release)
        wait_for(lambda: os.path.exists(record), what='the holder')
        _, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        release()
        holder.wait(60)
        self.assertTrue(plan['windowsInstallerBusy'])
        self.assertEqual('exists', plan['msiLogFolderState'])

    def test_the_file_that_runs_is_the_one_the_plan_names(self):
        """A relative name found both in the current directory and in the setup folder: the
        command line keeps the name; a program is then started from Setup.exe's folder first,
        while msiexec opens a package from the current directory."""
        ini = (setup_section('Exe,Msi') + package_ini('Exe', 'Exe', 'pkg.exe', '/exit:0') +
               package_ini('Msi', 'Msi', 'product.msi', '/qn'))
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG, 'product.msi': os.path.join(harness.FIXTURES, 'fail.msi')})
        caller = os.path.join(folder.root, 'caller')
        os.makedirs(caller)
        shutil.copy(PKG, os.path.join(caller, 'pkg.exe'))
        shutil.copy(GOOD_MSI, os.path.join(caller, 'product.msi'))
        _, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'), cwd=caller)
        self.assertEqual([harness.win_path(os.path.join(folder.path, 'pkg.exe')),
                          harness.win_path(os.path.join(caller, 'product.msi'))],
                         [p['installFile'] for p in plan['packages']])
        self.assertEqual(['pkg.exe /exit:0', 'msiexec /i product.msi /qn'],
                         [p['install'] for p in plan['packages']], 'the command keeps the name')
        result = folder.run(cwd=caller)
        self.assertEqual(0, result.code, 'the good package of the current directory was installed')
        self.assertTrue(self.prefix.product_installed())
        # Each copy of the test package records beside itself.
        self.assertTrue(os.path.exists(os.path.join(folder.path, 'calls.txt')), 'the setup folder\'s copy ran')
        self.assertFalse(os.path.exists(os.path.join(caller, 'calls.txt')), 'the caller\'s copy did not')
        self.prefix.msiexec('/x', GOOD_PRODUCT_CODE, '/qn')


class ChangesNothingTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def snapshot(self, folder):
        def tree(root):
            found = {}
            for base, _, files in os.walk(root):
                for name in files:
                    path = os.path.join(base, name)
                    with open(path, 'rb') as f:
                        found[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
            return found
        return {
            'folder': tree(folder.root),
            'temp': tree(self.prefix.temp_dir),
            # HKCU\Software\Wine holds Wine's own passing settings; the rest is compared.
            'hkcu': self.prefix.reg_export('HKCU\\Software\\Microsoft'),
            'uninstall': self.prefix.reg_export(r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'),
            'runonce': self.prefix.reg_export(r'HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'),
        }

    def test_the_checker_leaves_the_machine_as_it_was(self):
        ini = setup_section('A,M') + clean_package('A') + package_ini(
            'M', 'M', 'good.msi', '/qn', INSTALL_PRODUCT_CODE=GOOD_PRODUCT_CODE)
        # No SETUP_LOG: Setup.exe would make a temporary file for its log; the checker must not.
        ini = ini.replace('SETUP_LOG={log}\n', '')
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG, 'good.msi': GOOD_MSI})
        os.makedirs(self.prefix.temp_dir, exist_ok=True)
        before = self.snapshot(folder)
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'), '/R', 'C:\\after.exe')
        self.assertEqual(['runs', 'runs'], [p['verdict'] for p in plan['packages']])
        self.assertEqual(before, self.snapshot(folder), 'nothing written, installed or registered')
        self.assertEqual([], folder.recorded_calls(), 'nothing started')

    def test_any_object_of_the_locks_name_keeps_the_setup_out(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': PKG})
        # The test package holds an event under the lock's name while the two look.
        record = os.path.join(folder.root, 'holder.txt')
        release = harness.Release(folder.root)
        holding = self.prefix.start_wine([
            PKG, '/holdevent:Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}',
            release.argument, '/record:' + harness.win_path(record)])
        self.addCleanup(holding.wait)
        self.addCleanup(release)
        wait_for(lambda: os.path.exists(record), what='the event holder')
        code, plan = check(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertTrue(plan['preflight']['anotherSetupRunning'])
        self.assertEqual(1618, plan['preflight']['refusal'])
        self.assertEqual(2, code)
        result = folder.run()
        self.assertEqual(1618, result.code, 'Setup.exe cannot make its lock either')
        self.assertEqual([], folder.recorded_calls())

    def test_rights_as_the_run_would_have_them(self):
        """Wine has no UAC: a token whose Administrators group is deny-only shows the rights
        missing, the full token present; a filtered administrator's token cannot be made here."""
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': PKG})
        settings = harness.win_path(os.path.join(folder.path, 'setup.ini'))
        out = os.path.join(folder.root, 'check-code.txt')
        for restricted, shown, exit_code in (('0', 'required, present', 0), ('1', 'required, missing', 2)):
            with self.subTest(restricted=restricted):
                _, output = self.prefix.wine([harness.LAUNCH_EXE], extra_env={
                    'SETUP_LAUNCH_COMMAND': '"%s" "%s"' % (harness.win_path(CHECK_EXE), settings),
                    'SETUP_LAUNCH_RESULT': harness.win_path(out), 'SETUP_LAUNCH_RESTRICTED': restricted})
                self.assertIn('  administrator rights    %s\n' % shown, output)
                with open(out) as f:
                    self.assertEqual(str(exit_code), f.read())

    def test_a_running_setup_is_seen_and_not_disturbed(self):
        first = harness.SetupFolder(self.prefix, None, {'pkg.exe': PKG})
        release = harness.Release(first.root)
        self.addCleanup(release)
        first.write_ini(setup_section('Slow') +
                        package_ini('Slow', 'Slow', 'pkg.exe', release.argument + ' /record:{record}'))
        running = first.start()
        wait_for(lambda: first.recorded_calls(), what='the running setup\'s package')
        _, plan = check(self.prefix, os.path.join(first.path, 'setup.ini'))
        self.assertTrue(plan['preflight']['anotherSetupRunning'])
        self.assertEqual(1618, plan['preflight']['refusal'])
        release()
        self.assertEqual(0, running.wait().code, 'the running setup ends as it would have')
        ini = setup_section('Slow') + package_ini('Slow', 'Slow', 'pkg.exe', '/record:{record}')
        _, plan = check(self.prefix, os.path.join(first.path, 'setup.ini'))
        self.assertFalse(plan['preflight']['anotherSetupRunning'], 'the checker took no lock')
        self.assertEqual(0, harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG}).run().code,
                         'a setup after the checker gets the lock')


if __name__ == '__main__':
    unittest.main()
