"""Packages that upgrade a system component run only when the machine's component is missing
or older: real files of the prefix (Wine's msi.dll 4.5.6001.22308, oledb32.dll 2.81.1117.0,
an mscoree.dll without version information) and stand-in libraries with chosen versions put
in the prefix's own system folders."""
import os
import shutil
import unittest

import harness
from harness import package_ini

PKG = harness.TEST_PACKAGE
NOT_REQUIRED = {
    'msi': '[Info] Windows Installer upgrade is not required\r\n',
    'net': '[Info] .NET Framework Runtime upgrade is not required\r\n',
    'mdac': '[Info] MDAC upgrade is not required\r\n',
}


def standin(version):
    return os.path.join(harness.TESTBIN, 'standin-%s.dll' % version)


class ProbeTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    @property
    def ole_db(self):
        return os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'Common Files', 'System',
                            'OLE DB', 'oledb32.dll')

    def run_packages(self, packages, extra_env=None, planted=None):
        """packages: (section, kind, minimal version or None); each runs the test package."""
        names = ','.join(p[0] for p in packages)
        ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Probe Demo\nSETUP_PRODUCT_NAMES=%s\n'
               'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n' % names)
        for section, kind, minimal in packages:
            keys = {'INSTALL_UPGRADE': kind}
            if minimal is not None:
                keys['INSTALL_MINIMAL_VERSION'] = minimal
            ini += package_ini(section, section + ' package', 'pkg.exe', '/record:{record}', **keys)
        files = {'pkg.exe': PKG}
        files.update(planted or {})
        folder = harness.SetupFolder(self.prefix, ini, files)
        result = folder.run(extra_env=extra_env)
        self.assertEqual(0, result.code)
        self.folder = folder
        return harness.strip_frame(self, result.log())

    def ran(self, section):
        path = harness.win_path(os.path.join(self.folder.path, 'pkg.exe'))
        return ['Installation started: %s package\r\n' % section,
                '  Command = "%s" %s\r\n' % (path, self.folder.fill('/record:{record}')),
                'Installation succeeded: %s package\r\n' % section]

    @staticmethod
    def skipped(section, kind=None, version=None):
        lines = []
        if kind is not None:
            lines = [NOT_REQUIRED[kind], '  System Version = %s\r\n' % version]
        return lines + ['Installation skipped: %s package\r\n' % section]

    def test_the_real_components_of_the_prefix(self):
        lines = self.run_packages([
            ('A', 'MSI', '4.5'),
            ('B', 'msi', '4.5.9999.0'),
            ('C', 'Msi', '4.6'),
            ('D', 'mDaC', '2.80'),
            ('E', 'MDAC', '2.82.0.0'),
            ('F', '.Net', '1.0'),
            ('G', '.NET', None),
            ('H', 'MSI', None),
            ('I', 'MSI', '4.99999999999'),
            ('J', 'MSI', '4,5,0,0'),
            ('K', 'MSI', '4.65536.0.0'),
            ('L', 'MSI', '4.6'),
            ('M', 'DirectX', '1.0'),
            ('N', '', '99.0'),
        ])
        msi = '4.5.6001.22308'
        self.assertEqual(
            self.skipped('A', 'msi', msi) +
            self.skipped('B', 'msi', msi) +  # the low words take no part
            self.ran('C') +
            self.skipped('D', 'mdac', '2.81.1117.0') +
            self.ran('E') +
            self.ran('F') +  # Wine's mscoree.dll has no version: it must run
            self.ran('G') +  # ... even with no minimal version
            self.skipped('H') +  # present, no minimal version: not needed, nothing logged
            self.skipped('I') +  # too large for 32 bits: not needed
            self.skipped('J', 'msi', msi) +  # commas for points
            self.ran('K') +  # 4.65536 is 5.0, not 4.0
            self.ran('L') +  # judged normally after a version that did not parse
            self.ran('M') +  # no probe for other kinds
            self.ran('N'), lines)

    def test_stand_in_components_with_chosen_versions(self):
        shutil.copy(standin('1.1.43.203'), os.path.join(self.prefix.system32_dir(), 'mscoree.dll'))
        shutil.copy(standin('2.71.90.0'), self.ole_db)
        lines = self.run_packages([
            ('A', '.NET', '1.1.43.57'),
            ('B', '.NET', '1.1.43.300'),
            ('C', '.NET', '1.1.43.203'),
            ('D', '.NET', '1.2.0.0'),
            ('E', 'MDAC', '2.80.0.0'),
            ('F', 'MDAC', '2.71.95.0'),
        ], extra_env={'WINEDLLOVERRIDES': 'winemenubuilder.exe=d;mscoree,oledb32=n,b'})
        self.assertEqual(
            self.skipped('A', 'net', '1.1.43.203') +
            self.ran('B') +  # .NET compares the low words too
            self.skipped('C', 'net', '1.1.43.203') +
            self.ran('D') +
            self.ran('E') +  # nothing logged by the probe
            self.skipped('F', 'mdac', '2.71.90.0'), lines)  # MDAC: the high words only

    def test_a_missing_component_and_one_without_a_root_block(self):
        os.remove(self.ole_db)
        lines = self.run_packages([('A', 'MDAC', None), ('B', 'MDAC', '1.0')])
        self.assertEqual(self.ran('A') + self.ran('B'), lines, 'missing: needed, whatever the version')

        shutil.copy(standin('noroot'), self.ole_db)
        lines = self.run_packages([('A', 'MDAC', '2.0'), ('B', 'MDAC', None), ('C', 'MDAC', '0.0.0.0')],
                                  extra_env={'WINEDLLOVERRIDES': 'winemenubuilder.exe=d;oledb32=n,b'})
        # A version that cannot be told counts as 0.0.0.0.
        self.assertEqual(self.ran('A') + self.skipped('B') + self.skipped('C', 'mdac', '0.0.0.0'),
                         lines)

    def test_a_root_block_that_is_short_or_unsigned_counts_as_no_fixed_version(self):
        # Both libraries carry 9.9.9.9 where a whole fixed version would hold it.
        for library in ('shortroot', 'badsignature'):
            with self.subTest(library):
                shutil.copy(standin(library), self.ole_db)
                lines = self.run_packages(
                    [('A', 'MDAC', '2.0'), ('B', 'MDAC', None), ('C', 'MDAC', '0.0.0.0')],
                    extra_env={'WINEDLLOVERRIDES': 'winemenubuilder.exe=d;oledb32=n,b'})
                self.assertEqual(self.ran('A') + self.skipped('B') +
                                 self.skipped('C', 'mdac', '0.0.0.0'), lines,
                                 'as version information without a root block: 0.0.0.0')

    def test_a_component_upgraded_between_two_probes_is_read_again(self):
        shutil.copy(standin('1.1.43.203'), self.ole_db)
        upgrade = '"/replace:%s*%s" /record:{record}' % (harness.win_path(standin('2.71.90.0')),
                                                         harness.win_path(self.ole_db))
        ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Probe Demo\nSETUP_PRODUCT_NAMES=Upgrade,Again,Other\n'
               'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n' +
               package_ini('Upgrade', 'Upgrade package', 'pkg.exe', upgrade, INSTALL_UPGRADE='MDAC',
                           INSTALL_MINIMAL_VERSION='2.0') +
               package_ini('Again', 'Again package', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MDAC',
                           INSTALL_MINIMAL_VERSION='2.5') +
               package_ini('Other', 'Other package', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MDAC',
                           INSTALL_MINIMAL_VERSION='2.80'))
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})
        result = folder.run(extra_env={'WINEDLLOVERRIDES': 'winemenubuilder.exe=d;oledb32=n,b'})
        self.assertEqual(0, result.code)
        self.folder = folder
        lines = harness.strip_frame(self, result.log())
        self.assertEqual('Installation started: Upgrade package\r\n', lines[0], '1.1 is older than 2.0')
        self.assertEqual(self.skipped('Again', 'mdac', '2.71.90.0'), lines[3:6],
                         'the upgraded library is read again: 2.71 meets 2.5')
        self.assertEqual(self.ran('Other'), lines[6:], '2.71 is older than 2.80')

    def test_a_library_planted_beside_setup_is_never_loaded(self):
        marker = os.path.join(self.prefix.root, 'loaded.txt')
        planted = {'mscoree.dll': standin('9.9.9.9'), 'msi.dll': standin('9.9.9.9')}
        lines = self.run_packages([('A', '.NET', '2.0'), ('B', 'MSI', '9.0')], planted=planted,
                                  extra_env={'WINEDLLOVERRIDES': 'winemenubuilder.exe=d;mscoree,msi=n,b',
                                             'STANDIN_LOADED': harness.win_path(marker)})
        self.assertEqual(self.ran('A') + self.ran('B'), lines,
                         'the system\'s components answer, not the planted 9.9.9.9')
        self.assertFalse(os.path.exists(marker), 'a planted library ran: %s'
                         % (open(marker).read() if os.path.exists(marker) else ''))


class KeptLibrariesTest(unittest.TestCase):
    """A package that upgrades Windows Installer, the .NET Framework or MDAC replaces the very
    libraries the probes load: none of them may be loaded in Setup.exe while a package runs."""

    LIBRARIES = ('msi.dll', 'mscoree.dll', 'oledb32.dll')

    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def loaded(self, pid):
        with open('/proc/%d/maps' % pid) as f:
            maps = f.read().lower()
        return [name for name in self.LIBRARIES if '/' + name in maps]

    def test_no_probed_library_is_loaded_while_a_package_runs(self):
        folder = harness.SetupFolder(self.prefix, None, {'pkg.exe': PKG})
        release = harness.Release(folder.root)
        self.addCleanup(release)
        # Skipped by their probes, which load the libraries; then a package that runs, while the
        # test looks into Setup.exe's memory map; then two more probes.
        ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Probe Demo\nSETUP_PRODUCT_NAMES=Msi,Mdac,Runs,Again,Mdac2\n'
               'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n' +
               package_ini('Msi', 'Msi', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MSI',
                           INSTALL_MINIMAL_VERSION='1.0', INSTALL_PRODUCT_CODE=harness.GOOD_PRODUCT_CODE) +
               package_ini('Mdac', 'Mdac', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MDAC',
                           INSTALL_MINIMAL_VERSION='1.0') +
               package_ini('Runs', 'Runs', 'pkg.exe', '/record:{record} ' + release.argument,
                           INSTALL_UPGRADE='.NET', INSTALL_MINIMAL_VERSION='1.0') +
               package_ini('Again', 'Again', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MSI',
                           INSTALL_MINIMAL_VERSION='1.0') +
               package_ini('Mdac2', 'Mdac2', 'pkg.exe', '/record:{record}', INSTALL_UPGRADE='MDAC',
                           INSTALL_MINIMAL_VERSION='1.0'))
        folder.write_ini(ini)
        running = folder.start()
        harness.wait_for(lambda: folder.recorded_calls(), what='the package')
        pid = harness.find_process(self.prefix.path, 'Setup.exe')
        self.assertIsNotNone(pid)
        during = self.loaded(pid)
        release()
        result = running.wait()
        self.assertEqual(0, result.code)
        self.assertEqual([], during, 'loaded in Setup.exe while the package ran')
        lines = harness.strip_frame(self, result.log())
        # The probes after the package load them again, and still answer.
        self.assertEqual(2, lines.count(NOT_REQUIRED['msi']), lines)
        self.assertEqual(2, lines.count(NOT_REQUIRED['mdac']), lines)
        self.assertEqual(1, len(folder.recorded_calls()), 'only the .NET package ran')


if __name__ == '__main__':
    unittest.main()
