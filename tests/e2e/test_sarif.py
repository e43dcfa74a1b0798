"""SetupCheck.exe --sarif under Wine: one SARIF 2.1.0 log that the format's schema accepts,
with the findings of --json in the same order, each at its line of the settings file."""
import json
import os
import unittest
from urllib.parse import quote, unquote

import jsonschema

import harness
from test_check import CHECK_EXE, CLEAN, check, clean_package, copy_example, setup_section

SCHEMA_PATH = os.path.join(harness.SOURCE, 'tests', 'sarif', 'sarif-schema-2.1.0.json')
WRONG_PIN = 'ab' * 32


def load_schema():
    with open(SCHEMA_PATH, encoding='utf-8') as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def sarif(prefix, settings_path, *options, cwd=None):
    """The checker's exit code and its SARIF log, parsed."""
    code, output = prefix.wine([CHECK_EXE, '--sarif'] + list(options) +
                               ([harness.win_path(settings_path)] if settings_path else []), cwd=cwd)
    start, end = output.find('{'), output.rfind('}')
    if start < 0:
        raise AssertionError('no SARIF log from the checker: %r' % output)
    return code, json.loads(output[start:end + 1])


def line_of(path, section, key=None, occurrence=1):
    """The line (from 1) of a section's header, or of a key in the first section of that name,
    read by plain text search."""
    with open(path, encoding='cp1252') as f:
        lines = f.read().splitlines()
    header = next(i for i, l in enumerate(lines) if l.strip().lower() == '[%s]' % section.lower())
    if key is None:
        return header + 1
    seen = 0
    for i in range(header + 1, len(lines)):
        text = lines[i].strip()
        if text.startswith('['):
            break
        if text.split('=', 1)[0].strip().lower() == key.lower():
            seen += 1
            if seen == occurrence:
                return i + 1
    raise AssertionError('%s in [%s] not found' % (key, section))


class SarifTest(harness.PrefixTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.validator = load_schema()

    def assertValid(self, log):
        errors = sorted(self.validator.iter_errors(log), key=lambda e: list(e.path))
        self.assertEqual([], ['%s: %s' % (list(e.path), e.message) for e in errors])
        self.assertEqual('2.1.0', log['version'])
        self.assertEqual('https://json.schemastore.org/sarif-2.1.0.json', log['$schema'])
        self.assertEqual(1, len(log['runs']))

    def assertSameFindings(self, log, report):
        """The results are --json's findings, in order, each under a rule of its own level."""
        run = log['runs'][0]
        rules = run['tool']['driver']['rules']
        results = run['results']
        self.assertEqual([(f['severity'], f['section'], f['key'], f['message']) for f in report['findings']],
                         [(r['level'], r['properties']['section'], r['properties']['key'], r['message']['text'])
                          for r in results])
        for result in results:
            rule = rules[result['ruleIndex']]
            self.assertEqual(rule['id'], result['ruleId'])
            self.assertEqual(rule['defaultConfiguration']['level'], result['level'], rule['id'])
            self.assertEqual(0, result['locations'][0]['physicalLocation']['artifactLocation']['index'])
        self.assertEqual(report['exitCode'], run['invocations'][0]['exitCode'])

    def results_by_place(self, log):
        return {(r['properties']['section'], r['properties']['key'], r['ruleId']):
                r['locations'][0]['physicalLocation']['region'] for r in log['runs'][0]['results']}

    def test_the_rule_table(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': harness.TEST_PACKAGE})
        code, log = sarif(self.prefix, os.path.join(folder.path, 'setup.ini'))
        self.assertValid(log)
        driver = log['runs'][0]['tool']['driver']
        self.assertEqual('SetupCheck', driver['name'])
        with open(os.path.join(harness.SOURCE, 'CMakeLists.txt')) as f:
            version = next(l for l in f if l.startswith('project(')).split('VERSION ')[1].split()[0]
        self.assertEqual(version + '.0', driver['version'])
        ids = [r['id'] for r in driver['rules']]
        self.assertEqual(len(ids), len(set(ids)), 'each rule id once')
        self.assertEqual(len(ids), len(set(r['name'] for r in driver['rules'])), 'each rule name once')
        for rule in driver['rules']:
            self.assertRegex(rule['id'], r'^SC\d{3}$')
            self.assertTrue(rule['shortDescription']['text'] and rule['help']['text'], rule['id'])
            self.assertIn(rule['defaultConfiguration']['level'], ('error', 'warning', 'note'))
        # The table of docs/checker-ci.md is the program's.
        with open(os.path.join(harness.SOURCE, 'docs', 'checker-ci.md'), encoding='utf-8') as f:
            documented = [l.split('|')[1:4] for l in f if l.startswith('| SC')]
        self.assertEqual([(r['id'], r['name'], r['defaultConfiguration']['level']) for r in driver['rules']],
                         [tuple(c.strip().strip('`') for c in row) for row in documented])

    def test_a_clean_folder_has_no_results_and_the_plans_exit_code(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': harness.TEST_PACKAGE})
        path = os.path.join(folder.path, 'setup.ini')
        code, log = sarif(self.prefix, path)
        json_code, report = check(self.prefix, path)
        self.assertValid(log)
        self.assertEqual((0, 0), (code, json_code))
        run = log['runs'][0]
        self.assertEqual([], run['results'])
        self.assertEqual({'plannedExitCode': report['plannedExitCode']}, run['properties'])
        self.assertEqual(0, run['properties']['plannedExitCode'])
        self.assertTrue(run['invocations'][0]['executionSuccessful'])
        self.assertSameFindings(log, report)

    def test_the_mistakes_example_at_its_lines(self):
        folder = copy_example(self.prefix, 'mistakes')
        path = os.path.join(folder.path, 'setup.ini')
        code, log = sarif(self.prefix, path)
        json_code, report = check(self.prefix, path)
        self.assertValid(log)
        self.assertEqual(2, code)
        self.assertEqual(json_code, code)
        self.assertGreaterEqual(len(log['runs'][0]['results']), 12)
        self.assertSameFindings(log, report)
        self.assertEqual(report['plannedExitCode'], log['runs'][0]['properties']['plannedExitCode'])
        places = self.results_by_place(log)
        expected = {
            ('Tools', 'INSTALL_ON_TABLETPC', 'SC201'): line_of(path, 'Tools', 'INSTALL_ON_TABLETPC'),
            ('SETUP', 'SETUP_UI_MODE', 'SC204'): line_of(path, 'SETUP', 'SETUP_UI_MODE'),
            ('SETUP', 'SETUP_PRODUCT_CODE', 'SC205'): line_of(path, 'SETUP', 'SETUP_PRODUCT_CODE'),
            ('SETUP', 'SETUP_PRODUCT_NAMES', 'SC503'): line_of(path, 'SETUP', 'SETUP_PRODUCT_NAMES'),
            ('Tools', 'INSTALL_CMD', 'SC604'): line_of(path, 'Tools', 'INSTALL_CMD'),
            ('Viewer', 'INSTALL_CMD', 'SC602'): line_of(path, 'Viewer', 'INSTALL_CMD'),
            ('Suite', 'INSTALL_IGNORE_FAILURE', 'SC203'): line_of(path, 'Suite', 'INSTALL_IGNORE_FAILURE'),
            # The repetition, which the reader ignores, is the line to fix.
            ('Suite', 'INSTALL_CMD_ARGS', 'SC105'): line_of(path, 'Suite', 'INSTALL_CMD_ARGS', occurrence=2),
            # A section no list names: its header.
            ('Runtime', '', 'SC505'): line_of(path, 'Runtime'),
            # A listed section that is not there: the file's first line.
            ('Helper', '', 'SC504'): 1,
        }
        self.assertEqual(expected, {place: places[place]['startLine'] for place in expected})
        self.assertEqual(1, places[('Tools', 'INSTALL_ON_TABLETPC', 'SC201')]['startColumn'])
        self.assertNotIn('startColumn', places[('Helper', '', 'SC504')])

    def test_a_pin_that_differs_indented_and_in_utf8(self):
        ini = setup_section('One,Two') + clean_package('One').replace(
            'INSTALL_CMD=pkg.exe', 'INSTALL_CMD=pkg.exe\n    INSTALL_SHA256=%s' % WRONG_PIN) + clean_package('Two')
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': harness.TEST_PACKAGE})
        path = os.path.join(folder.path, 'setup.ini')
        with open(path, encoding='cp1252') as f:
            text = f.read()
        with open(path, 'w', encoding='utf-8-sig') as f:
            f.write(text)
        code, log = sarif(self.prefix, path)
        json_code, report = check(self.prefix, path)
        self.assertValid(log)
        self.assertEqual((2, 2), (code, json_code))
        self.assertSameFindings(log, report)
        places = self.results_by_place(log)
        region = places[('One', 'INSTALL_SHA256', 'SC801')]
        self.assertEqual((line_of(path, 'One', 'INSTALL_SHA256'), 5), (region['startLine'], region['startColumn']))
        # The package fails for the pin: the run aborts, as the plan's exit code says.
        self.assertIn(('One', 'INSTALL_SHA256', 'SC903'), places)
        self.assertEqual(1603, log['runs'][0]['properties']['plannedExitCode'])

    def test_the_settings_file_as_a_relative_or_a_file_uri(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': harness.TEST_PACKAGE})
        path = os.path.join(folder.path, 'setup.ini')
        _, log = sarif(self.prefix, path, cwd=os.path.dirname(folder.path))
        self.assertValid(log)
        run = log['runs'][0]
        location = run['artifacts'][0]['location']
        self.assertEqual({'uri': 'setup%20disk/setup.ini', 'uriBaseId': '%SRCROOT%'}, location)
        base = run['originalUriBaseIds']['%SRCROOT%']['uri']
        self.assertEqual('file:///' + harness.win_path(os.path.dirname(folder.path)).replace('\\', '/') + '/',
                         unquote(base))
        _, log = sarif(self.prefix, path, cwd=os.path.join(harness.SOURCE, 'tests'))
        self.assertValid(log)
        location = log['runs'][0]['artifacts'][0]['location']
        self.assertNotIn('uriBaseId', location)
        self.assertEqual('file:///' + harness.win_path(path).replace('\\', '/'), unquote(location['uri']))
        self.assertNotIn(' ', location['uri'])

    def test_a_section_whose_name_holds_a_bracket_at_its_line(self):
        # Windows' reader takes a section's name up to the last ] of its line.
        ini = (setup_section('One,Pkg]1') + clean_package('One') +
               clean_package('Pkg]1', INSTALL_ON_TABLETPC='NO') + '[Other] ; see [One]\nCOLOR=blue\n')
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': harness.TEST_PACKAGE})
        path = os.path.join(folder.path, 'setup.ini')
        code, log = sarif(self.prefix, path)
        _, report = check(self.prefix, path)
        self.assertValid(log)
        self.assertSameFindings(log, report)
        self.assertEqual(['runs', 'runs'], [p['verdict'] for p in report['packages']])
        places = self.results_by_place(log)
        self.assertEqual({'startLine': line_of(path, 'Pkg]1', 'INSTALL_ON_TABLETPC'), 'startColumn': 1},
                         places[('Pkg]1', 'INSTALL_ON_TABLETPC', 'SC201')])
        self.assertEqual(line_of(path, 'Other] ; see [One'), places[('Other] ; see [One', '', 'SC505')]['startLine'])

    def test_a_file_saved_as_utf8_at_its_first_line_beyond_ascii(self):
        ini = setup_section('One') + clean_package('One').replace('One package', 'Caf\u00e9 One')
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': harness.TEST_PACKAGE})
        path = os.path.join(folder.path, 'setup.ini')
        with open(path, encoding='cp1252') as f:
            text = f.read()
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        code, log = sarif(self.prefix, path)
        _, report = check(self.prefix, path)
        self.assertValid(log)
        self.assertEqual(2, code)
        self.assertSameFindings(log, report)
        result = [r for r in log['runs'][0]['results'] if r['ruleId'] == 'SC106']
        self.assertEqual([{'startLine': text.split('\n').index('PRODUCT_NAME=Caf\u00e9 One') + 1, 'startColumn': 1}],
                         [r['locations'][0]['physicalLocation']['region'] for r in result])

    def test_the_language_and_the_texts_at_their_lines(self):
        ini = (setup_section('One', 'SETUP_LANGUAGE=de_DE\nSETUP_OSMAJVER=6\n') + clean_package('One') +
               '[TEXTS]\n123=%s first.\n  122=Too old.\n104=x\n[TEXTS.qaa]\n102=x %s\n')
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': harness.TEST_PACKAGE})
        path = os.path.join(folder.path, 'setup.ini')
        code, log = sarif(self.prefix, path)
        _, report = check(self.prefix, path)
        self.assertValid(log)
        self.assertEqual(2, code)
        self.assertSameFindings(log, report)
        self.assertEqual({
            ('SETUP', 'SETUP_LANGUAGE', 'SC221'): {'startLine': line_of(path, 'SETUP', 'SETUP_LANGUAGE'), 'startColumn': 1},
            ('TEXTS', '122', 'SC232'): {'startLine': line_of(path, 'TEXTS', '122'), 'startColumn': 3},
            ('TEXTS', '104', 'SC231'): {'startLine': line_of(path, 'TEXTS', '104'), 'startColumn': 1},
            ('TEXTS.qaa', '', 'SC234'): {'startLine': line_of(path, 'TEXTS.qaa'), 'startColumn': 1},
            ('SETUP', 'SETUP_OSMAJVER', 'SC236'): {'startLine': line_of(path, 'SETUP', 'SETUP_OSMAJVER'),
                                                   'startColumn': 1},
        }, self.results_by_place(log))
        rules = {r['id']: r for r in log['runs'][0]['tool']['driver']['rules']}
        self.assertEqual(('TextInsertsDiffer', 'error'),
                         (rules['SC232']['name'], rules['SC232']['defaultConfiguration']['level']))

    def test_long_path_names_as_file_uris(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': harness.TEST_PACKAGE})
        path = harness.win_path(os.path.join(folder.path, 'setup.ini'))
        cases = [
            # A drive path behind the prefix is the drive path.
            ('\\\\?\\' + path, None, {'uri': 'file:///' + quote(path.replace('\\', '/'), safe='/:')}),
            # Under the current folder it is relative, as without the prefix.
            ('\\\\?\\' + path, os.path.dirname(folder.path),
             {'uri': 'setup%20disk/setup.ini', 'uriBaseId': '%SRCROOT%'}),
            # A share's path behind the prefix is the share's.
            ('\\\\?\\UNC\\vantrel-server\\share\\disk 1\\setup.ini', None,
             {'uri': 'file://vantrel-server/share/disk%201/setup.ini'}),
            ('\\\\?\\unc\\vantrel-server\\share\\setup.ini', None, {'uri': 'file://vantrel-server/share/setup.ini'}),
        ]
        for settings, cwd, location in cases:
            with self.subTest(settings=settings, cwd=cwd):
                code, output = self.prefix.wine([CHECK_EXE, '--sarif', settings], cwd=cwd)
                log = json.loads(output[output.find('{'):output.rfind('}') + 1])
                self.assertValid(log)
                self.assertEqual(location, log['runs'][0]['artifacts'][0]['location'])

    def test_a_file_that_cannot_be_opened_has_no_plan(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {})
        code, log = sarif(self.prefix, os.path.join(folder.path, 'missing.ini'))
        self.assertValid(log)
        self.assertEqual(2, code)
        run = log['runs'][0]
        self.assertEqual([('SC101', 'error', 1)],
                         [(r['ruleId'], r['level'], r['locations'][0]['physicalLocation']['region']['startLine'])
                          for r in run['results']])
        self.assertNotIn('properties', run)
        self.assertEqual(2, run['invocations'][0]['exitCode'])

    def test_usage_errors_are_failed_invocations(self):
        folder = harness.SetupFolder(self.prefix, CLEAN, {'pkg.exe': harness.TEST_PACKAGE})
        path = os.path.join(folder.path, 'setup.ini')
        cases = [
            ('no path', None, (), 'No settings path given.'),
            ('with --json', path, ('--json',), '--sarif goes with neither --json nor --pin.'),
            ('with --pin', path, ('--pin',), '--sarif goes with neither --json nor --pin.'),
        ]
        for what, settings, options, message in cases:
            with self.subTest(what):
                code, log = sarif(self.prefix, settings, *options)
                self.assertValid(log)
                self.assertEqual(2, code)
                invocation = log['runs'][0]['invocations'][0]
                self.assertEqual((False, 2), (invocation['executionSuccessful'], invocation['exitCode']))
                text = invocation['toolExecutionNotifications'][0]['message']['text']
                self.assertTrue(text.startswith(message + '\r\nusage: SetupCheck.exe'), text)
                self.assertNotIn('results', log['runs'][0])
        # --json and --pin alone keep their plain answer.
        code, output = self.prefix.wine([CHECK_EXE, '--json', '--pin', harness.win_path(path)])
        self.assertEqual(2, code)
        self.assertEqual('--json and --pin do not go together.', json.loads(output)['error'])


if __name__ == '__main__':
    unittest.main()
