"""The checks before anything is installed, without a display: the single-instance lock, the
Windows version (real, in prefixes set to older Windows), administrator rights (a real token
without them), the installed product (a real MSI), and when the start-up notice is asked."""
import os
import time
import unittest

import harness
from harness import package_ini, wait_for, GOOD_PRODUCT_CODE

GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
PKG = harness.TEST_PACKAGE
GLOBAL_LOCK = r'Global\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}'
LOCAL_LOCK = r'_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}'

TEXT_121 = 'Another installation is still running.\r\n'
TEXT_122 = ('This operating system does not meet the minimal system requirements.    \r\n'
            '%s requires Windows 2000 Service Pack 3 or later.\r\n')
TEXT_112 = 'Administrative privileges are required for installing %s.'
TEXT_124 = ('%s is already installed. To configure or remove this product, use Add/Remove '
            'Programs on the Control Panel.')
RESTRICTED = {'SETUP_LAUNCH_RESTRICTED': '1'}


def setup_ini(extra='', name='Demo Product', silent=True, package_args='/record:{record}'):
    """One package that records its start; the SETUP section gets the extra keys."""
    head = '[SETUP]\n'
    if name is not None:
        head += 'SETUP_PRODUCT_NAME=%s\n' % name
    head += 'SETUP_PRODUCT_NAMES=Pkg\nSETUP_LOG={log}\n'
    if silent:
        head += 'SETUP_UI_MODE=SILENT\n'
    return head + extra + package_ini('Pkg', 'Demo Package', 'pkg.exe', package_args)


class PreflightCase(unittest.TestCase):
    arch = 'win64'

    @classmethod
    def setUpClass(cls):
        cls.prefix = harness.Prefix(cls.arch)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def folder(self, ini, packages=None):
        return harness.SetupFolder(self.prefix, ini, packages or {'pkg.exe': PKG})

    def run_setup(self, ini, arguments='', extra_env=None, packages=None):
        folder = self.folder(ini, packages)
        return folder, folder.run(arguments, extra_env=extra_env)

    def assertRefused(self, folder, result, code, message, what=''):
        self.assertEqual(code, result.code, what)
        entries = result.entries()
        self.assertRegex(entries[0], harness.HEADER, what)
        self.assertEqual([message, harness.FOOTER], entries[1:], what)
        self.assertEqual([], folder.recorded_calls(), what + ': nothing ran')

    def assertRequirementTable(self, cases):
        """Each case: (what, SETUP keys, whether this Windows meets them)."""
        for what, keys, met in cases:
            with self.subTest(what):
                folder, result = self.run_setup(setup_ini(keys))
                if met:
                    self.assertRan(folder, result, what)
                else:
                    self.assertRefused(folder, result, 1603, TEXT_122 % 'Demo Product', what)

    def assertRan(self, folder, result, what=''):
        self.assertEqual(0, result.code, what)
        self.assertEqual(1, len(folder.recorded_calls()), what + ': the package ran')


class WindowsVersionTest(PreflightCase):
    """A fresh 64-bit prefix reports Windows 7 SP1: 6.1, build 7601, service pack 1."""

    def test_the_requirement_by_major_minor_and_service_pack(self):
        cases = [
            ('no requirement', '', True),
            ('the running version', 'SETUP_OSMAJVER=6\nSETUP_OSMINVER=1\n', True),
            ('an older major with a larger minor', 'SETUP_OSMAJVER=5\nSETUP_OSMINVER=2\n', True),
            ('a newer major', 'SETUP_OSMAJVER=7\n', False),
            ('a newer minor', 'SETUP_OSMAJVER=6\nSETUP_OSMINVER=2\n', False),
            ('the running service pack', 'SETUP_OSMAJVER=6\nSETUP_OSMINVER=1\nSETUP_SERVICEPACKMAJOR=1\n', True),
            ('a newer service pack', 'SETUP_OSMAJVER=6\nSETUP_OSMINVER=1\nSETUP_SERVICEPACKMAJOR=2\n', False),
            ('65539 requires service pack 3', 'SETUP_OSMAJVER=6\nSETUP_OSMINVER=1\nSETUP_SERVICEPACKMAJOR=65539\n', False),
            ('65537 requires service pack 1', 'SETUP_OSMAJVER=6\nSETUP_OSMINVER=1\nSETUP_SERVICEPACKMAJOR=65537\n', True),
            ('an older version with a newer service pack', 'SETUP_OSMAJVER=6\nSETUP_SERVICEPACKMAJOR=3\n', True),
            ('the build number is not asked', 'SETUP_OSMAJVER=6\nSETUP_OSMINVER=1\nSETUP_BUILDNUMBER=99999\n', True),
            ('WIN9X on Windows NT does not stop the run', 'SETUP_PLATFORM=WIN9X\n', True),
        ]
        self.assertRequirementTable(cases)

    def test_an_empty_product_name_and_a_percent_sign_are_shown_as_they_are(self):
        for name, shown in ((None, ''), ('100% Demo %s %d', '100% Demo %s %d')):
            with self.subTest(name=name):
                folder, result = self.run_setup(setup_ini('SETUP_OSMAJVER=99\n', name=name))
                self.assertRefused(folder, result, 1603, TEXT_122 % shown)


class RightsTest(PreflightCase):
    def test_a_user_without_rights_is_refused_when_they_are_required(self):
        folder, result = self.run_setup(setup_ini(), extra_env=RESTRICTED)
        # Text 112 has no line end: the log's closing line follows on the same line.
        self.assertRefused(folder, result, 1603, TEXT_112 % 'Demo Product')
        self.assertRegex(result.log_text(), r'installing Demo Product\.\[[^\r\n]*\] %s$'
                         % harness.FOOTER.replace('=', '='), 'the footer on the same line')

        folder, result = self.run_setup(setup_ini('SETUP_REQUIRES_ADMIN_PRIV=YES\n'),
                                        extra_env=RESTRICTED)
        self.assertRefused(folder, result, 1603, TEXT_112 % 'Demo Product', 'YES')

    def test_no_in_any_letter_case_asks_for_no_rights(self):
        for value in ('NO', 'no', 'No', 'nO'):
            with self.subTest(value):
                folder, result = self.run_setup(
                    setup_ini('SETUP_REQUIRES_ADMIN_PRIV=%s\n' % value), extra_env=RESTRICTED)
                self.assertRan(folder, result, value)

    def test_an_administrator_passes(self):
        folder, result = self.run_setup(setup_ini())
        self.assertRan(folder, result)

    def test_a_windows_too_old_is_told_before_the_missing_rights(self):
        folder, result = self.run_setup(setup_ini('SETUP_OSMAJVER=99\n'), extra_env=RESTRICTED)
        self.assertRefused(folder, result, 1603, TEXT_122 % 'Demo Product')


class InstalledProductTest(PreflightCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        folder = harness.SetupFolder(cls.prefix, None, {'good.msi': GOOD_MSI})
        code = cls.prefix.msiexec('/i', os.path.join(folder.path, 'good.msi'), '/qn')
        if code != 0 or not cls.prefix.product_installed():
            raise AssertionError('the test product did not install: %s' % code)

    def test_an_installed_product_is_refused(self):
        cases = [
            ('the code', GOOD_PRODUCT_CODE),
            ('in lower case', GOOD_PRODUCT_CODE.lower()),
            ('a longer code is cut to its first 38 characters', GOOD_PRODUCT_CODE + 'TRAILING'),
        ]
        for what, code in cases:
            with self.subTest(what):
                folder, result = self.run_setup(setup_ini('SETUP_PRODUCT_CODE=%s\n' % code))
                self.assertRefused(folder, result, 1603, TEXT_124 % 'Demo Product', what)
                self.assertIn('Control Panel.[', result.log_text(), 'no line end after text 124')

    def test_a_percent_sign_in_the_name_is_logged_unchanged(self):
        folder, result = self.run_setup(setup_ini('SETUP_PRODUCT_CODE=%s\n' % GOOD_PRODUCT_CODE,
                                                  name='Demo 100%s %d%%'))
        self.assertRefused(folder, result, 1603, TEXT_124 % 'Demo 100%s %d%%')

    def test_no_code_or_another_product_goes_on(self):
        cases = [
            ('no code', ''),
            ('an empty code', 'SETUP_PRODUCT_CODE=\n'),
            ('a product not installed', 'SETUP_PRODUCT_CODE={00000000-1111-2222-3333-444444444444}\n'),
            ('not a product code', 'SETUP_PRODUCT_CODE=nonsense\n'),
        ]
        for what, keys in cases:
            with self.subTest(what):
                folder, result = self.run_setup(setup_ini(keys))
                self.assertRan(folder, result, what)

    def test_the_rights_are_told_before_the_installed_product(self):
        folder, result = self.run_setup(setup_ini('SETUP_PRODUCT_CODE=%s\n' % GOOD_PRODUCT_CODE),
                                        extra_env=RESTRICTED)
        self.assertRefused(folder, result, 1603, TEXT_112 % 'Demo Product')


class NoticeWithoutDisplayTest(PreflightCase):
    """Without a display a dialog cannot be created: a notice that is asked ends the run."""

    def test_a_notice_that_cannot_be_shown_ends_the_run(self):
        folder, result = self.run_setup(setup_ini('SETUP_STARTUP_MESSAGE=YES\n', silent=False))
        self.assertEqual(1603, result.code)
        self.assertEqual([harness.FOOTER], result.entries()[1:], 'only the opening and closing lines')
        self.assertEqual([], folder.recorded_calls())

    def test_the_quiet_switch_and_the_silent_flag_each_suppress_the_notice(self):
        cases = [
            ('quiet switch', '/Q', False),
            ('quiet switch, long word', '-quiet', False),
            ('silent flag', '', True),
        ]
        for what, arguments, silent in cases:
            with self.subTest(what):
                folder, result = self.run_setup(
                    setup_ini('SETUP_STARTUP_MESSAGE=YES\n', silent=silent), arguments)
                self.assertRan(folder, result, what)

    def test_a_notice_not_asked_for(self):
        for keys in ('', 'SETUP_STARTUP_MESSAGE=NO\n', 'SETUP_STARTUP_MESSAGE=TRUE\n'):
            with self.subTest(keys):
                folder, result = self.run_setup(setup_ini(keys, silent=False))
                self.assertRan(folder, result, keys)


class LockTest(PreflightCase):
    def hold_lock(self, name):
        """A process of the test tools that holds a mutex of the lock's name for a while."""
        holder = self.folder('')
        flag = os.path.join(holder.root, 'held.txt')
        process = self.prefix.start_wine(
            [PKG, '/holdmutex:' + name, '/delay:60000', '/record:' + harness.win_path(flag)])
        self.addCleanup(lambda: (self.prefix.kill_program('TestPackage.exe'), process.wait()))
        wait_for(lambda: os.path.exists(flag), what='the mutex holder')
        return process

    def test_another_program_holding_the_name_shuts_the_setup_out(self):
        self.hold_lock(GLOBAL_LOCK)
        folder, result = self.run_setup(setup_ini())
        self.assertRefused(folder, result, 1618, TEXT_121)
        # The lock is asked before the Windows version.
        folder, result = self.run_setup(setup_ini('SETUP_OSMAJVER=99\n'), extra_env=RESTRICTED)
        self.assertRefused(folder, result, 1618, TEXT_121, 'too old and without rights as well')

    def test_the_local_name_does_not_shut_out_a_setup_on_windows_2000_or_later(self):
        self.hold_lock(LOCAL_LOCK)
        folder, result = self.run_setup(setup_ini())
        self.assertRan(folder, result)

    def test_a_second_setup_while_the_first_runs_a_package(self):
        first = self.folder(None)
        release = harness.Release(first.root)
        self.addCleanup(release)
        first.write_ini(setup_ini(package_args=release.argument + ' /record:{record}'))
        running = first.start()
        wait_for(lambda: first.recorded_calls(), what='the first setup\'s package')
        second, result = self.run_setup(setup_ini())
        self.assertRefused(second, result, 1618, TEXT_121)
        self.assertIsNone(running.poll(), 'the first setup still runs')
        release()
        self.assertEqual(0, running.wait().code)
        # Once the first has ended, the lock is free again.
        third, result = self.run_setup(setup_ini())
        self.assertRan(third, result, 'after the first ended')

    def test_a_setup_that_was_killed_leaves_the_lock_free(self):
        first = self.folder(setup_ini(package_args='/delay:60000 /record:{record}'))
        running = first.start()
        wait_for(lambda: first.recorded_calls(), what='the first setup\'s package')
        second, result = self.run_setup(setup_ini())
        self.assertEqual(1618, result.code, 'the first holds the lock')
        self.assertGreater(self.prefix.kill_program('Setup.exe'), 0)
        self.prefix.kill_program('pkg.exe')
        running.wait()
        third, result = wait_for(lambda: (lambda f, r: (f, r) if r.code != 1618 else None)(
            *self.run_setup(setup_ini())), timeout=30, what='the lock to be free')
        self.assertRan(third, result, 'after the first was killed')


class OldWindowsTest(PreflightCase):
    """32-bit prefixes set to Windows 98, NT 4 and 2000: the platform really answers so."""
    arch = 'win32'

    def setUp(self):
        self.addCleanup(self.prefix.set_product_suite, None)
        self.addCleanup(self.prefix.set_windows_version, None)

    def lock_names(self, extra_env=None):
        """Runs a setup whose package looks from outside which lock name the setup took."""
        folder, result = self.run_setup(setup_ini(
            package_args='/probemutex:%s /probemutex:%s /record:{record}' % (GLOBAL_LOCK, LOCAL_LOCK)),
            extra_env=extra_env)
        self.assertEqual(0, result.code)
        probes = [c for c in folder.recorded_calls() if c.startswith('mutex ')]
        return {line.split(' ')[1]: line.split(' ')[2] for line in probes}

    def test_windows_98_has_no_rights_test_and_takes_the_local_name(self):
        self.prefix.set_windows_version('win98')
        names = self.lock_names(extra_env=RESTRICTED)
        self.assertEqual({GLOBAL_LOCK: 'missing', LOCAL_LOCK: 'exists'}, names)

    def test_nt4_reads_the_groups_and_a_deny_only_administrators_entry_counts(self):
        self.prefix.set_windows_version('nt40')
        folder, result = self.run_setup(setup_ini(), extra_env=RESTRICTED)
        self.assertRan(folder, result, 'deny-only Administrators on NT 4')

    def test_nt4_takes_the_global_name_only_as_terminal_server(self):
        self.prefix.set_windows_version('nt40')
        cases = [
            ('no ProductSuite', None, 'local'),
            ('Terminal Server among the strings', ['Small Business', 'Terminal Server'], 'global'),
            ('only in other letter case', ['terminal server'], 'local'),
        ]
        for what, suite, expected in cases:
            with self.subTest(what):
                self.prefix.set_product_suite(suite)
                names = self.lock_names()
                taken = GLOBAL_LOCK if expected == 'global' else LOCAL_LOCK
                other = LOCAL_LOCK if expected == 'global' else GLOBAL_LOCK
                self.assertEqual({taken: 'exists', other: 'missing'}, names, what)

    def test_windows_2000_takes_the_global_name_whatever_the_mark(self):
        self.prefix.set_windows_version('win2k')
        self.prefix.set_product_suite(['terminal server'])
        self.assertEqual({GLOBAL_LOCK: 'exists', LOCAL_LOCK: 'missing'}, self.lock_names())

    def test_windows_2000_service_pack_4_against_the_requirement(self):
        self.prefix.set_windows_version('win2k')
        cases = [
            ('Windows 2000 SP3', 'SETUP_OSMAJVER=5\nSETUP_OSMINVER=0\nSETUP_SERVICEPACKMAJOR=3\n', True),
            ('Windows 2000 SP5', 'SETUP_OSMAJVER=5\nSETUP_OSMINVER=0\nSETUP_SERVICEPACKMAJOR=5\n', False),
            ('Windows XP', 'SETUP_OSMAJVER=5\nSETUP_OSMINVER=1\n', False),
        ]
        self.assertRequirementTable(cases)

    def test_a_user_without_rights_on_nt4_is_an_administrator_only_by_the_list(self):
        # Windows 2000 asks the platform's membership test, which sees the group disabled.
        self.prefix.set_windows_version('win2k')
        folder, result = self.run_setup(setup_ini(), extra_env=RESTRICTED)
        self.assertRefused(folder, result, 1603, TEXT_112 % 'Demo Product')


if __name__ == '__main__':
    unittest.main()
