"""The schemas of the two documents for scripts (docs/schema): what they refuse, on documents
written here and on documents the real Setup.exe and SetupCheck.exe wrote under Wine, so that
the harness's validation of every run is known to catch a field renamed or retyped."""
import copy
import hashlib
import json
import os
import unittest

import harness
from harness import package_ini, CHECK_SCHEMA, RESULT_SCHEMA

PKG = harness.TEST_PACKAGE
CHECK_EXE = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')

# A document as docs/result-file.md describes it, with a pinned package and the fields of a chain.
RESULT = {
    'state': 'ended', 'exitCode': 0, 'restartRequired': False, 'restartRequested': False,
    'refusal': None, 'log': 'C:\\Logs\\suite.log', 'pendingRestart': None,
    'packages': [
        {'section': 'Runtime', 'name': 'Vantrel Runtime', 'verdict': 'installed', 'exitCode': 0,
         'undoExitCode': None, 'restart': False, 'msiLog': None,
         'sha256': 'ab' * 32, 'pin': 'matches', 'undoSha256': None, 'undoPin': 'not checked'},
        {'section': 'AddIn', 'name': 'Vantrel Add-in', 'verdict': 'failure ignored', 'exitCode': 4294967295,
         'undoExitCode': None, 'restart': False, 'msiLog': 'C:\\Logs\\AddIn-install.log'},
    ],
    'suspended': False, 'resumed': False,
}

PIN = {'state': 'differs', 'pinned': '0' * 64, 'found': 'f' * 64, 'file': 'C:\\setup\\pkg.exe',
       'error': None}

PLAN = {
    'settings': 'C:\\setup\\setup.ini', 'folder': 'C:\\setup',
    'preflight': {
        'anotherSetupRunning': False, 'windowsRequirementMet': True, 'requires': '5.1',
        'running': '10.0.19045', 'adminRequired': True, 'administrator': True,
        'administratorAfterElevation': False, 'productCode': '', 'productInstalled': False,
        'noticeShown': False, 'pendingRestart': {'mode': 'WARN', 'found': None},
        'refusal': 0, 'refusalText': ''},
    'catalogueRead': True, 'restartExitCodes': False, 'resultFile': '',
    'log': {'final': '', 'temporaryFolder': 'C:\\temp\\', 'temporaryUsable': True,
            'finalFolderExists': True, 'finalFolderCanBeMade': True},
    'packages': [
        {'section': 'One', 'name': 'One', 'verdict': 'fails here, aborts the run',
         'install': '"C:\\setup\\pkg.exe"', 'undo': '', 'installFile': 'C:\\setup\\pkg.exe',
         'undoFile': '', 'undoFileLater': False, 'installPin': PIN, 'undoPin': None,
         'successCodes': [0, 3010], 'restartCodes': [3010], 'failure': 'the pin differs',
         'failureIsMachineState': False, 'restartBeforeNext': False,
         'detection': {'installedNow': False, 'by': None, 'after': False}, 'log': []}],
    'rollback': [], 'plannedExitCode': 1603,
    'findings': [{'severity': 'error', 'section': 'One', 'key': 'INSTALL_SHA256',
                  'message': 'The file is not the pinned one.'}],
    'exitCode': 2,
}

USAGE_ERROR = {'error': 'No settings path given.',
               'usage': 'usage: SetupCheck.exe [--json | --pin] SETTINGS-PATH', 'exitCode': 2}


def renamed(document, path, new_name):
    """The document with the field at path (keys and indexes) under another name."""
    changed = copy.deepcopy(document)
    *parents, name = path
    target = changed
    for part in parents:
        target = target[part]
    target[new_name] = target.pop(name)
    return changed


def replaced(document, path, value):
    changed = copy.deepcopy(document)
    *parents, name = path
    target = changed
    for part in parents:
        target = target[part]
    target[name] = value
    return changed


class SchemaRulesMixin:
    """The mistakes each schema must refuse, on the documents the case provides."""

    def assertRefused(self, document, schema, what):
        with self.assertRaises(AssertionError, msg=what) as caught:
            harness.validate_document(document, schema, 'the document ' + what)
        self.assertIn('the document ' + what, str(caught.exception))
        self.assertIn(schema, str(caught.exception))

    def assertResultRules(self, document):
        harness.validate_document(document, RESULT_SCHEMA, 'a result file')
        package = ['packages', 0]
        cases = [
            ('with exitCode renamed', renamed(document, ['exitCode'], 'exit_code')),
            ('with a package verdict renamed', renamed(document, package + ['verdict'], 'outcome')),
            ('with exitCode as text', replaced(document, ['exitCode'], str(document['exitCode']))),
            ('with exitCode negative', replaced(document, ['exitCode'], -1)),
            ('with exitCode past 32 bits', replaced(document, ['exitCode'], 4294967296)),
            ('with restart as a number', replaced(document, package + ['restart'], 1)),
            ('with an unknown verdict', replaced(document, package + ['verdict'], 'done')),
            ('with an unknown state', replaced(document, ['state'], 'finished')),
            ('with a field of its own', replaced(document, ['summary'], 'ok')),
            ('with a package field of its own', replaced(document, package + ['size'], 1)),
            ('without packages', renamed(document, ['packages'], 'package')),
        ]
        if 'pin' in document['packages'][0]:
            cases += [
                ('with an unknown pin verdict', replaced(document, package + ['pin'], 'ok')),
                ('with a SHA-256 in capitals', replaced(document, package + ['sha256'], 'AB' * 32)),
                ('with a pin but no SHA-256', renamed(document, package + ['sha256'], 'hash')),
            ]
        for what, changed in cases:
            with self.subTest(what):
                self.assertRefused(changed, RESULT_SCHEMA, what)

    def assertPlanRules(self, document):
        harness.validate_document(document, CHECK_SCHEMA, 'a plan')
        package = ['packages', 0]
        cases = [
            ('with plannedExitCode renamed', renamed(document, ['plannedExitCode'], 'plannedExit')),
            ('with a package verdict renamed', renamed(document, package + ['verdict'], 'outcome')),
            ('with catalogueRead as text', replaced(document, ['catalogueRead'], 'yes')),
            ('with successCodes as text', replaced(document, package + ['successCodes'], '0,3010')),
            ('with an unknown verdict', replaced(document, package + ['verdict'], 'installed')),
            ('with an unknown severity', replaced(document, ['findings'], [
                {'severity': 'fatal', 'section': '', 'key': '', 'message': 'x'}])),
            ('with a field of its own', replaced(document, ['summary'], 'ok')),
            ('with a preflight field of its own', replaced(document, ['preflight', 'reboot'], False)),
            ('with an exit code the checker never ends with', replaced(document, ['exitCode'], 3)),
            ('with half a plan', renamed(document, ['log'], 'logging')),
        ]
        if document['packages'][0]['installPin'] is not None:
            pin = package + ['installPin']
            cases += [
                ('with an unknown pin state', replaced(document, pin + ['state'], 'ok')),
                ('with a pin error as text', replaced(document, pin + ['error'], '5')),
            ]
        for what, changed in cases:
            with self.subTest(what):
                self.assertRefused(changed, CHECK_SCHEMA, what)


class SchemaTest(SchemaRulesMixin, unittest.TestCase):
    def test_the_schemas_are_draft_2020_12_schemas_with_their_names(self):
        for name in (RESULT_SCHEMA, CHECK_SCHEMA):
            with self.subTest(name):
                with open(os.path.join(harness.SCHEMAS, name), encoding='utf-8') as f:
                    schema = json.load(f)
                self.assertEqual('https://json-schema.org/draft/2020-12/schema', schema['$schema'])
                for key in ('$id', 'title', 'description'):
                    self.assertTrue(schema.get(key), key)
                harness.schema_validator(name)

    def test_the_docs_example_result_file_matches(self):
        with open(os.path.join(harness.SOURCE, 'docs', 'result-file.md'), encoding='utf-8') as f:
            section = f.read()
        start = section.index('```json\n') + len('```json\n')
        example = section[start:section.index('\n```', start)]
        document = json.loads(example)
        harness.validate_document(document, RESULT_SCHEMA, "the example of docs/result-file.md")
        self.assertResultRules(document)

    def test_a_result_file_with_each_field_renamed_retyped_or_unknown_is_refused(self):
        self.assertResultRules(RESULT)

    def test_a_running_document_has_no_exit_code_yet(self):
        running = replaced(RESULT, ['state'], 'running')
        self.assertRefused(running, RESULT_SCHEMA, 'running with an exit code')
        running.update(exitCode=None, refusal=None)
        harness.validate_document(running, RESULT_SCHEMA, 'a running document')
        self.assertRefused(replaced(RESULT, ['exitCode'], None), RESULT_SCHEMA, 'ended without an exit code')

    def test_a_pin_has_a_sha256_exactly_when_the_file_was_read(self):
        package = ['packages', 0]
        self.assertRefused(replaced(RESULT, package + ['sha256'], None), RESULT_SCHEMA,
                           'matching without the SHA-256 found')
        self.assertRefused(replaced(RESULT, package + ['undoSha256'], 'ab' * 32), RESULT_SCHEMA,
                           'not checked with a SHA-256')
        self.assertRefused(renamed(RESULT, package + ['undoPin'], 'undoVerdict'), RESULT_SCHEMA,
                           'an undo SHA-256 without its verdict')

    def test_suspended_and_resumed_come_together(self):
        alone = copy.deepcopy(RESULT)
        del alone['resumed']
        self.assertRefused(alone, RESULT_SCHEMA, 'suspended without resumed')

    def test_a_catalogue_that_cannot_be_read_names_its_cause(self):
        unread = dict(copy.deepcopy(RESULT), exitCode=1603, catalogueError={
            'cause': 'missing section', 'section': 'Suit', 'key': None})
        harness.validate_document(unread, RESULT_SCHEMA, 'a run whose catalogue cannot be read')
        harness.validate_document(
            replaced(unread, ['catalogueError'], {'cause': 'missing key', 'section': 'SETUP',
                                                  'key': 'SETUP_PRODUCT_NAMES'}),
            RESULT_SCHEMA, 'a run without SETUP_PRODUCT_NAMES')
        cases = [
            ('that ended with 0', replaced(unread, ['exitCode'], 0)),
            ('while running', dict(unread, state='running', exitCode=None)),
            ('with an unknown cause', replaced(unread, ['catalogueError', 'cause'], 'unreadable')),
            ('with a missing key not named', replaced(unread, ['catalogueError'], {
                'cause': 'missing key', 'section': 'Suite', 'key': None})),
            ('with a key no catalogue requires', replaced(unread, ['catalogueError'], {
                'cause': 'missing key', 'section': 'Suite', 'key': 'INSTALL_CMD_ARGS'})),
            ('with a key for a missing section', replaced(unread, ['catalogueError', 'key'], 'PRODUCT_NAME')),
            ('with the section as a number', replaced(unread, ['catalogueError', 'section'], 1)),
            ('without its key field', renamed(unread, ['catalogueError', 'key'], 'name')),
        ]
        for what, changed in cases:
            with self.subTest(what):
                self.assertRefused(changed, RESULT_SCHEMA, what)

    def test_a_plan_with_each_field_renamed_retyped_or_unknown_is_refused(self):
        self.assertPlanRules(PLAN)

    def test_a_settings_file_that_cannot_be_opened_has_findings_only(self):
        unread = {key: PLAN[key] for key in ('settings', 'folder', 'findings', 'exitCode')}
        harness.validate_document(unread, CHECK_SCHEMA, 'a report without a plan')
        self.assertRefused(dict(unread, packages=[]), CHECK_SCHEMA, 'packages without a plan')

    def test_the_usage_error_object(self):
        harness.validate_document(USAGE_ERROR, CHECK_SCHEMA, 'a usage error')
        self.assertRefused(replaced(USAGE_ERROR, ['exitCode'], 1), CHECK_SCHEMA, 'a usage error ending with 1')
        self.assertRefused(renamed(USAGE_ERROR, ['usage'], 'help'), CHECK_SCHEMA, 'usage renamed')
        self.assertRefused(dict(USAGE_ERROR, findings=[]), CHECK_SCHEMA, 'an error with findings')

    def test_a_document_that_is_not_json_is_named(self):
        with self.assertRaises(AssertionError) as caught:
            harness.check_document('{"settings": ', 'the checker\'s output here')
        self.assertIn('the checker\'s output here is not a JSON document', str(caught.exception))


class RealDocumentsTest(SchemaRulesMixin, harness.PrefixTestCase):
    """The documents of real runs: they match, and the same mistakes made in them are refused."""

    def folder(self):
        with open(PKG, 'rb') as f:
            pin = hashlib.sha256(f.read()).hexdigest()
        text = ('[SETUP]\nSETUP_PRODUCT_NAME=Schema Demo\nSETUP_PRODUCT_NAMES=Pinned,Fails,Later\n'
                'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\nSETUP_PENDING_RESTART=WARN\n'
                'SETUP_RESULT_FILE={root}\\result.json\n' +
                package_ini('Pinned', 'Pinned', 'pkg.exe', '/exit:0 /record:{record}',
                            INSTALL_SHA256=pin, INSTALL_UNDO_CMD='pkg.exe',
                            INSTALL_UNDO_CMD_ARGS='/undo /exit:0 /record:{record}',
                            INSTALL_UNDO_SHA256=pin.upper()) +
                package_ini('Fails', 'Fails', 'pkg.exe', '/exit:1603 /record:{record}') +
                package_ini('Later', 'Later', 'pkg.exe', '/exit:0 /record:{record}'))
        return harness.SetupFolder(self.prefix, text, {'pkg.exe': PKG}), pin

    def test_a_result_file_of_a_real_run_matches_and_its_mistakes_are_refused(self):
        folder, pin = self.folder()
        self.assertEqual(1603, folder.run().code)
        document = harness.result_document(os.path.join(folder.root, 'result.json'))
        self.assertEqual([('rolled back', 'matches', 'matches'), ('failed', None, None), ('not run', None, None)],
                         [(p['verdict'], p.get('pin'), p.get('undoPin')) for p in document['packages']])
        self.assertEqual((pin, pin), (document['packages'][0]['sha256'], document['packages'][0]['undoSha256']))
        self.assertIn('pendingRestart', document)
        self.assertResultRules(document)

    def test_the_checkers_documents_match_and_their_mistakes_are_refused(self):
        folder, pin = self.folder()
        code, plan = harness.check_plan(self.prefix, folder)
        # The checker cannot know that Fails will fail: its one finding is Fails' missing undo.
        self.assertEqual(1, code, plan['findings'])
        self.assertEqual(('matches', pin, pin), tuple(plan['packages'][0]['installPin'][k]
                                                       for k in ('state', 'pinned', 'found')))
        self.assertEqual(('matches', pin), tuple(plan['packages'][0]['undoPin'][k] for k in ('state', 'pinned')))
        self.assertEqual(['runs', 'runs', 'runs'], [p['verdict'] for p in plan['packages']])
        self.assertIn('pendingRestart', plan['preflight'])
        self.assertPlanRules(plan)

        _, output = self.prefix.wine([CHECK_EXE, '--json', harness.win_path(os.path.join(folder.root, 'none.ini'))])
        unread = harness.check_document(output)
        self.assertNotIn('preflight', unread)
        self.assertRefused(dict(unread, catalogueRead=True), CHECK_SCHEMA, 'an unread file with part of a plan')

        _, output = self.prefix.wine([CHECK_EXE, '--json'])
        error = harness.check_document(output)
        self.assertEqual(2, error['exitCode'])
        self.assertRefused(replaced(error, ['exitCode'], '2'), CHECK_SCHEMA, 'a usage error retyped')


if __name__ == '__main__':
    unittest.main()
