"""A chain that survives a restart (INSTALL_RESTART_BEFORE_NEXT): the run suspends after a
package that asks for a restart, a run started again before the restart refuses with 350, and
after the machine's restart (the prefix's wineserver stopped; `wineboot -r` alone is none) the
same command, or the one registered in RunOnce, goes on with the next package."""
import os
import re
import unittest

import harness
from harness import package_ini

PKG = harness.TEST_PACKAGE
RUN_ONCE = r'HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
QUESTION = ('You must restart your system for the configuration changes to take effect. Click Yes '
            'to restart now or No if you plan to manually restart later.')


CHAINS = r'HKLM\Software\Wow6432Node\Vantrel Setup\Chains'
WAITING = ('[Info] The chain of this setup waits for a restart of the computer; it goes on after the '
           'restart\r\n')


def settings(last='/record:{record}', runtime='', setup=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Chain Demo\nSETUP_PRODUCT_NAMES=First,Runtime,Last\n'
            'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\nSETUP_RESULT_FILE={root}\\result.json\n' + setup +
            package_ini('First', 'First', 'pkg.exe', '/exit:0 /record:{record}',
                        INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /exit:0 /record:{record}') +
            package_ini('Runtime', 'Runtime', 'pkg.exe', '/exit:3010 /runtime /record:{record}' + runtime,
                        INSTALL_RESTART_BEFORE_NEXT='YES',
                        INSTALL_UNDO_CMD='pkg.exe', INSTALL_UNDO_CMD_ARGS='/undo /exit:0 /runtime /record:{record}') +
            package_ini('Last', 'Last', 'pkg.exe', last))


def runs_of(entries):
    """A log's runs, each its entries from its header to its footer: a chain's later runs add
    theirs to the suspended run's log, parted by a bare line end, which is taken off here."""
    runs = []
    for entry in entries:
        if harness.HEADER.match(entry):
            runs.append([])
        runs[-1].append(entry[:-2] if entry == harness.FOOTER + '\r\n' else entry)
    return runs


def run_once_values(prefix):
    """The values of HKCU's RunOnce key, by name."""
    text = prefix.reg_export(RUN_ONCE) or ''
    values = {}
    for name, value in re.findall(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"\r?$', text, flags=re.M):
        values[name] = value.replace('\\\\', '\\').replace('\\"', '"')
    return values


def chain_key(prefix):
    """The one chain key under HKLM (the 32-bit view), and its name."""
    text = prefix.reg_export(CHAINS) or ''
    names = sorted(set(re.findall(r'\\Chains\\([0-9A-F]{16})\]', text)))
    return (CHAINS + '\\' + names[0], names[0]) if len(names) == 1 else (None, None)


class ChainTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)
        self.folder = harness.SetupFolder(self.prefix, settings(), {'pkg.exe': PKG})

    def document(self):
        return harness.result_document(os.path.join(self.folder.root, 'result.json'))

    def verdicts(self):
        return [p['verdict'] for p in self.document()['packages']]

    def run_once_value(self):
        """The command registered to go on with this folder's chain: the value named after the
        caption and the chain's own key."""
        _, name = chain_key(self.prefix)
        return run_once_values(self.prefix).get('Vantrel Setup %s' % name) if name else None

    def last_run(self, result):
        return harness.strip_frame(self, runs_of(result.entries())[-1])

    def suspend(self):
        result = self.folder.run()
        self.assertEqual(1604, result.code)
        lines = harness.strip_frame(self, result.entries())
        self.assertIn('[Info] Runtime needs the restart before the next package: the chain goes on '
                      'after the restart\r\n', lines)
        self.assertEqual(QUESTION, lines[-1][:len(QUESTION)], 'the restart offered, silent: logged')
        self.assertNotIn('Installation started: Last\r\n', lines)
        document = self.document()
        self.assertEqual((1604, True, False), (document['exitCode'], document['suspended'], document['resumed']))
        self.assertEqual(['installed', 'installed', 'waiting for restart'], self.verdicts())
        self.assertEqual(2, len(self.folder.recorded_calls()))
        return result

    def test_the_same_command_run_again_refuses_until_the_restart_then_goes_on(self):
        self.suspend()
        # Started again before any restart, and after a `wineboot -r` that is none.
        for before in ('again', 'wineboot -r'):
            with self.subTest(before):
                if before != 'again':
                    self.prefix.wine(['wineboot', '-r'])
                result = self.folder.run()
                self.assertEqual(350, result.code)
                lines = self.last_run(result)
                self.assertEqual(WAITING, lines[0])
                self.assertEqual(2, len(self.folder.recorded_calls()), 'nothing installed')
                # The chain as it stands, and this run's own refusal.
                document = self.document()
                self.assertEqual((350, WAITING[7:-2], False, False, True),
                                 (document['exitCode'], document['refusal'], document['suspended'],
                                  document['resumed'], document['restartRequired']))
                self.assertEqual(['installed before restart', 'installed before restart', 'waiting for restart'],
                                 self.verdicts())
                self.assertEqual([0, 3010, None], [p['exitCode'] for p in document['packages']])
                # The suspended run's log is still there, whole, before this run's.
                runs = runs_of(result.entries())
                self.assertIn('[Info] Runtime needs the restart before the next package: the chain goes on '
                              'after the restart\r\n', harness.strip_frame(self, runs[0]))
                self.assertEqual(2 if before == 'again' else 3, len(runs))
        _, plan = harness.check_plan(self.prefix, self.folder)
        self.assertEqual(({'state': 'waiting for restart', 'next': 2}, 350),
                         (plan['chain'], plan['plannedExitCode']))
        self.assertEqual([('error', 'INSTALL_RESTART_BEFORE_NEXT')],
                         [(f['severity'], f['key']) for f in plan['findings']])
        self.prefix.restart()
        _, plan = harness.check_plan(self.prefix, self.folder)
        self.assertEqual(({'state': 'goes on after the restart', 'next': 2}, 0),
                         (plan['chain'], plan['plannedExitCode']))
        self.assertEqual(['Installation completed before the restart: First\r\n'], plan['packages'][0]['log'])
        self.assertEqual([False, True, False], [p['restartBeforeNext'] for p in plan['packages']])
        result = self.folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(4, len(runs_of(result.entries())), 'the suspended run, two refused, this one')
        lines = self.last_run(result)
        self.assertEqual(['Installation completed before the restart: First\r\n',
                          'Installation completed before the restart: Runtime\r\n',
                          'Installation started: Last\r\n'], lines[:3])
        self.assertEqual(3, len(self.folder.recorded_calls()), 'only the next package ran')
        document = self.document()
        self.assertEqual((0, False, True), (document['exitCode'], document['suspended'], document['resumed']))
        self.assertEqual(['installed before restart', 'installed before restart', 'installed'], self.verdicts())
        self.assertEqual([3010], [p['exitCode'] for p in document['packages'] if p['section'] == 'Runtime'])
        # The chain has ended and its state is gone: the next run is a new chain.
        self.assertEqual(1604, self.folder.run().code)
        self.assertEqual(5, len(self.folder.recorded_calls()))

    def test_the_run_once_command_goes_on_at_the_next_logon(self):
        self.suspend()
        command = self.run_once_value()
        self.assertEqual('"%s"' % harness.win_path(os.path.join(self.folder.path, 'Setup.exe')), command)
        self.prefix.restart()
        # Wine never runs HKCU's RunOnce: the value's command is run as the shell would, from
        # another current directory.
        result = self.folder.run(program=command, cwd=self.prefix.root)
        self.assertEqual(0, result.code)
        self.assertEqual(['installed before restart', 'installed before restart', 'installed'], self.verdicts())

    def test_a_failure_after_the_restart_rolls_back_what_the_chain_installed(self):
        self.suspend()
        self.prefix.restart()
        # The same settings; the last package fails this time (its code from the environment).
        result = self.folder.run(extra_env={'TESTPKG_EXIT_CODE': '1603'})
        self.assertEqual(1603, result.code)
        lines = self.last_run(result)
        self.assertIn('Rollback started: Runtime\r\n', lines)
        self.assertIn('Rollback started: First\r\n', lines)
        undone = [c for c in self.folder.recorded_calls() if '/undo' in c]
        self.assertEqual(2, len(undone))
        self.assertIn('/runtime', undone[0], 'newest first')
        self.assertEqual(['rolled back', 'rolled back', 'failed'], self.verdicts())
        # Failed, the chain has ended too.
        self.assertEqual(1604, self.folder.run().code, 'a new chain')

    def test_a_command_longer_than_run_once_runs_is_logged_not_cut(self):
        # An override for the first package long enough to make the command too long.
        long_arguments = '/C First:/exit:0_' + 'x' * 250
        result = self.folder.run(long_arguments)
        self.assertEqual(1604, result.code)
        lines = harness.strip_frame(self, result.entries())
        told = [l for l in lines if l.startswith('[Info] The command that goes on with the chain is over 259')]
        self.assertEqual(1, len(told), lines)
        self.assertTrue(told[0].rstrip().endswith('x' * 250), 'the whole command, to run by hand')
        self.assertIsNone(self.run_once_value(), 'nothing cut registered')

    def test_an_administrators_run_trusts_no_state_in_the_users_own_hive(self):
        """A state under HKCU, which any program of the user may write, is not read by a run
        with administrator rights: the chain starts afresh."""
        self.suspend()
        machine = r'HKLM\Software\Wow6432Node\Vantrel Setup'
        exported = os.path.join(self.prefix.root, 'chain.reg')
        code, out = self.prefix.wine(['reg', 'export', machine, harness.win_path(exported), '/y'])
        self.assertEqual(0, code, out)
        with open(exported, 'rb') as f:
            text = f.read().decode('utf-16')
        self.assertIn('Chains', text)
        with open(exported, 'wb') as f:
            f.write(text.replace('HKEY_LOCAL_MACHINE\\Software\\Wow6432Node', 'HKEY_CURRENT_USER\\Software')
                    .replace('HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node', 'HKEY_CURRENT_USER\\Software')
                    .encode('utf-16'))
        self.assertEqual(0, self.prefix.wine(['regedit', '/S', harness.win_path(exported)])[0])
        self.assertIsNotNone(self.prefix.reg_export(r'HKCU\Software\Vantrel Setup\Chains'))
        self.assertEqual(0, self.prefix.wine(['reg', 'delete', machine, '/f'])[0])
        self.prefix.restart()
        self.assertEqual(1604, self.folder.run().code, 'started afresh, suspended again')
        self.assertEqual(4, len(self.folder.recorded_calls()), 'First and Runtime ran again')

    def test_a_changed_settings_file_starts_afresh(self):
        self.suspend()
        self.prefix.restart()
        self.folder.write_ini(settings() + '; changed\n')
        result = self.folder.run()
        self.assertEqual(1604, result.code)
        lines = harness.strip_frame(self, result.entries())
        self.assertEqual('[Info] The settings file changed since its chain was suspended for a restart: '
                         'the chain starts afresh\r\n', lines[0])
        self.assertEqual(4, len(self.folder.recorded_calls()), 'First and Runtime again')

    def hold_for_writing(self, path):
        """A program that holds the file open for writing and lets others read and write it
        (an editor, a sync client), until the test ends or the prefix restarts."""
        record = os.path.join(self.prefix.root, 'holder-%d.txt' % len(os.listdir(self.prefix.root)))
        release = harness.Release(self.prefix.root)
        holder = self.prefix.start_wine([PKG, '/holdwrite:' + harness.win_path(path), release.argument,
                                         '/record:' + harness.win_path(record)])
        self.addCleanup(holder.wait, 60)
        self.addCleanup(release)
        harness.wait_for(lambda: os.path.exists(record), what='the holder')

    def test_a_settings_file_held_open_for_writing_keeps_its_chain(self):
        settings_file = os.path.join(self.folder.path, 'setup.ini')
        self.hold_for_writing(settings_file)
        self.suspend()
        self.assertIsNotNone(chain_key(self.prefix)[0], 'the state is kept')
        self.prefix.restart()
        self.hold_for_writing(settings_file)
        result = self.folder.run()
        self.assertEqual(0, result.code)
        self.assertEqual(['installed before restart', 'installed before restart', 'installed'], self.verdicts())
        self.assertEqual(3, len(self.folder.recorded_calls()), 'only the next package ran')

    def test_a_state_that_cannot_be_kept_aborts_the_chain_instead_of_suspending_it(self):
        """The settings file is gone by the time the chain suspends (the runtime's install took it
        away): nothing could tell the next run what was done, so the chain does not suspend."""
        settings_file = harness.win_path(os.path.join(self.folder.path, 'setup.ini'))
        missing = harness.win_path(os.path.join(self.folder.root, 'missing.ini'))
        self.folder.write_ini(settings(runtime=' "/replace:%s*%s"' % (missing, settings_file)))
        result = self.folder.run()
        self.assertEqual(1603, result.code)
        lines = harness.normalize_errors(harness.strip_frame(self, result.entries()))
        at = lines.index('The state of the chain cannot be kept for the run after the restart: the settings '
                         'file cannot be read: %s\r\n' % settings_file)
        self.assertEqual([harness.error_line(2) + '…', 'Installation aborted\r\n',
                          'Rollback started: Runtime\r\n'], lines[at + 1:at + 4])
        self.assertFalse(any('the chain goes on after the restart' in l for l in lines), lines)
        self.assertEqual(QUESTION, lines[-1][:len(QUESTION)], 'the restart Runtime needs is still offered')
        document = harness.result_document(os.path.join(self.folder.root, 'result.json'))
        self.assertEqual((1603, False, False), (document['exitCode'], document['suspended'], document['resumed']))
        self.assertEqual(['rolled back', 'rolled back', 'not run'], [p['verdict'] for p in document['packages']])
        self.assertEqual({}, run_once_values(self.prefix), 'nothing registered to go on with')
        self.assertIsNone(self.prefix.reg_export(CHAINS), 'nothing of the chain kept')

    def test_two_suspended_setups_each_go_on_at_the_next_logon(self):
        other = harness.SetupFolder(self.prefix, settings(last='/exit:3010 /record:{record}'),
                                    {'pkg.exe': PKG}, name='other disk')
        self.suspend()
        after = harness.win_path(os.path.join(self.prefix.root, 'after.exe'))
        self.assertEqual(1604, other.run('/R "%s"' % after).code)
        values = run_once_values(self.prefix)
        chains = sorted(n for n in values if n.startswith('Vantrel Setup '))
        self.assertEqual(2, len(chains), values)
        self.assertNotIn('Vantrel Setup', values, 'the /R command waits for the run that ends the chain')
        commands = sorted(values[n] for n in chains)
        self.assertEqual(sorted(['"%s"' % harness.win_path(os.path.join(f.path, 'Setup.exe'))
                                 for f in (self.folder,)] +
                                ['"%s" /R "%s"' % (harness.win_path(os.path.join(other.path, 'Setup.exe')), after)]),
                         commands)
        self.prefix.restart()
        # Windows takes each RunOnce value away as it runs it; Wine never runs them: the test
        # runs each command as the shell would, from another current directory.
        for name in chains:
            folder = other if 'other disk' in values[name] else self.folder
            self.assertEqual(0, folder.run(program=values[name], cwd=self.prefix.root).code)
        values = run_once_values(self.prefix)
        self.assertEqual({'Vantrel Setup': after}, values,
                         'the chains ended and took their values with them; the /R command keeps the caption')
        self.assertEqual(3, len(other.recorded_calls()))

    def test_a_state_with_a_key_added_is_still_removed_when_the_chain_ends(self):
        self.suspend()
        key, _ = chain_key(self.prefix)
        self.assertEqual(0, self.prefix.wine(['reg', 'add', key + '\\Added', '/v', 'x', '/d', 'y', '/f'])[0])
        self.prefix.restart()
        self.assertEqual(0, self.folder.run().code)
        self.assertIsNone(self.prefix.reg_export(key), 'the state is gone with its chain')
        self.assertEqual(1604, self.folder.run().code, 'the next run is a new chain')
        self.assertEqual(5, len(self.folder.recorded_calls()))

    def test_a_state_that_cannot_be_removed_is_marked_ended_and_never_taken_again(self):
        """As a state an administrator's run wrote under HKLM is to a run without rights: everyone
        may read it, no one may change it, and a key in it cannot be opened to be removed."""
        self.suspend()
        key, name = chain_key(self.prefix)
        inner = r'HKLM\Software\Vantrel Setup\Chains' + '\\' + name
        # After the restart: the registry Wine saves keeps no key's security.
        self.prefix.restart()
        for option in ('/sealkey:' + inner + '\\Sealed', '/lockkey:' + inner):
            self.assertEqual(0, self.prefix.wine([PKG, option, '/record:' + harness.win_path(
                os.path.join(self.prefix.root, 'acl.txt'))])[0])
        result = self.folder.run()
        self.assertEqual(0, result.code)
        lines = harness.normalize_errors(self.last_run(result))
        self.assertIn('[Info] The state of the ended chain cannot be removed from %s; it is marked '
                      'ended, and no later run takes it\r\n' % inner, lines)
        self.assertIsNotNone(self.prefix.reg_export(key), 'the state stays, marked')
        result = self.folder.run()
        self.assertEqual(1604, result.code, 'a new chain, from the first package')
        lines = harness.strip_frame(self, result.entries())
        self.assertIn('[Info] The chain of this setup has ended; its state, marked so, is not taken '
                      'again: the installation starts afresh\r\n', lines)
        self.assertEqual(5, len(self.folder.recorded_calls()))

    def test_a_state_not_as_written_starts_afresh(self):
        self.suspend()
        key, _ = chain_key(self.prefix)
        calls = 2
        records = '0000000000010000' + 'c20b000000010100' + '0000000000010000'
        # The package count (3) as the next package, with a record for each package before it; a
        # next package of one byte; a flag of 2.
        for value, changes in (('Next', [('Next', 'REG_DWORD', '3'), ('Packages', 'REG_BINARY', records)]),
                               ('Next', [('Next', 'REG_BINARY', '02')]),
                               ('Packages', [('Packages', 'REG_BINARY', '0000000002010000c20b000000010100')])):
            with self.subTest(value=value, changes=changes):
                for name, kind, data in changes:
                    self.assertEqual(0, self.prefix.wine(['reg', 'add', key, '/v', name, '/t', kind, '/d', data,
                                                          '/f'])[0])
                result = self.folder.run()
                self.assertEqual(1604, result.code)
                lines = harness.strip_frame(self, result.entries())
                self.assertEqual("[Info] The state of this setup's chain is not as this program writes it (its "
                                 "value %s): the chain starts afresh\r\n" % value, lines[0])
                calls += 2
                self.assertEqual(calls, len(self.folder.recorded_calls()), 'First and Runtime again')

    def test_a_run_without_rights_finds_its_own_state_under_hkcu(self):
        """HKLM holds a state that is not this setup's any more; the user's own is under HKCU."""
        restricted = {'SETUP_LAUNCH_RESTRICTED': '1'}
        self.folder.write_ini(settings(setup='SETUP_REQUIRES_ADMIN_PRIV=NO\n'))
        self.assertEqual(1604, self.folder.run(extra_env=restricted).code)
        key, name = chain_key(self.prefix)
        exported = os.path.join(self.prefix.root, 'chain.reg')
        self.assertEqual(0, self.prefix.wine(['reg', 'export', key, harness.win_path(exported), '/y'])[0])
        with open(exported, 'rb') as f:
            text = f.read().decode('utf-16')
        with open(exported, 'wb') as f:
            f.write(re.sub(r'HKEY_LOCAL_MACHINE\\Software\\Wow6432Node', r'HKEY_CURRENT_USER\\Software', text,
                           flags=re.I).encode('utf-16'))
        self.assertEqual(0, self.prefix.wine(['regedit', '/S', harness.win_path(exported)])[0])
        user = r'HKCU\Software\Vantrel Setup\Chains' + '\\' + name
        # Imported, the volatile key would be an ordinary one; the restart takes the real one.
        self.assertEqual(0, self.prefix.wine(['reg', 'delete', user + '\\WaitingForRestart', '/f'])[0])
        self.assertEqual(0, self.prefix.wine(['reg', 'add', key, '/v', 'Content', '/t', 'REG_BINARY', '/d',
                                              '0000000000000000', '/f'])[0])
        self.prefix.restart()
        result = self.folder.run(extra_env=restricted)
        self.assertEqual(0, result.code)
        self.assertEqual(['installed before restart', 'installed before restart', 'installed'], self.verdicts())
        self.assertEqual(3, len(self.folder.recorded_calls()))
        self.assertIsNone(self.prefix.reg_export(user), 'its state removed as the chain ended')


class AnsweredRestartTest(harness.DisplayPrefixTestCase):
    """The restart question of a suspended run answered under Xvfb; the restart stand-in (the
    same program with the restart request recorded) takes the Yes."""

    def question(self):
        windows, _ = harness.window_info(self.prefix)
        return any(w['visible'] and any(c.get('text', '').startswith('You must restart') for c in w['controls'])
                   for w in windows)

    def answer(self, key):
        code, found = self.display.xdotool('search', '--sync', '--onlyvisible', '--name', harness.CAPTION)
        self.assertEqual(0, code)
        for window in found.split():
            self.display.xdotool('windowfocus', '--sync', window)
        self.assertEqual(0, self.display.xdotool('key', key)[0])

    def test_yes_ends_the_suspended_run_with_1641_and_no_with_1604(self):
        for key, code, requested in (('n', 1604, False), ('y', 1641, True)):
            with self.subTest(key=key):
                folder = harness.SetupFolder(self.prefix, settings().replace('SETUP_UI_MODE=SILENT\n', ''),
                                             {'pkg.exe': PKG}, program=harness.RESTART_STAND_IN)
                record = os.path.join(folder.root, 'restart.txt')
                running = folder.start(extra_env={'SETUP_RESTART_RECORD': harness.win_path(record)})
                harness.wait_for(self.question, what='the restart question')
                self.answer(key)
                self.assertEqual(code, running.wait(timeout=60).code)
                self.assertEqual(requested, os.path.exists(record), 'the restart requested')
                document = harness.result_document(os.path.join(folder.root, 'result.json'))
                self.assertEqual((code, True, requested), (document['exitCode'], document['suspended'],
                                                           document['restartRequested']))


if __name__ == '__main__':
    unittest.main()
