"""Where libraries loaded by name come from: a library planted beside the program or in its
current directory is never loaded, neither by the program nor by the system libraries it loads.

Wine prefers its own built-in libraries, so a planted copy of a system library's name proves
something only under an override that lets Wine take a native one first (`name=n,b`). With it,
Wine's msi.dll, loaded by full path from the system folder, loads its dependency mspatcha.dll by
name from the program's folder unless the search is restricted: the hole itself, shown for real
by LibrarySearchProbe without the restriction. Wine 8 honours SetDefaultDllDirectories; it does
not take the current directory out of the search for SetDllDirectoryW(""), so that call is shown
by Wine's trace of the calls a program makes, as are the order and the arguments of both."""
import os
import re
import shutil
import struct
import unittest

import harness
from harness import package_ini

CHECK_EXE = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')
PROBE_EXE = os.path.join(harness.TESTBIN, 'LibrarySearchProbe.exe')
STAND_IN = os.path.join(harness.TESTBIN, 'standin-9.9.9.9.dll')
# A dependency of Wine's msi.dll that nothing loads before it, and no known DLL.
DEPENDENCY = 'mspatcha'
OVERRIDES = 'winemenubuilder.exe=d;%s=n,b' % DEPENDENCY
CALL = re.compile(r'^([0-9a-f]{4}):Call ([\w.]+)\((.*)\) ret=([0-9a-f]{8})$')

SETTINGS = ('[SETUP]\nSETUP_PRODUCT_NAME=Search Demo\nSETUP_PRODUCT_NAMES=Upgrade\n'
            'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n' +
            package_ini('Upgrade', 'Installer upgrade', 'pkg.exe', '/record:{record}',
                        INSTALL_UPGRADE='MSI', INSTALL_MINIMAL_VERSION='1.0'))


def image_range(path):
    """The addresses a program's own code runs at: its image base and size."""
    with open(path, 'rb') as f:
        data = f.read()
    (pe_offset,) = struct.unpack_from('<I', data, 0x3C)
    optional = pe_offset + 24
    (base,) = struct.unpack_from('<I', data, optional + 28)
    (size,) = struct.unpack_from('<I', data, optional + 56)
    return base, base + size


class LibrarySearchTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)
        self.marker = os.path.join(self.prefix.root, 'loaded.txt')

    def loaded(self):
        """The paths of stand-in libraries whose code ran, in order."""
        if not os.path.exists(self.marker):
            return []
        with open(self.marker) as f:
            return f.read().splitlines()

    def env(self):
        return {'WINEDLLOVERRIDES': OVERRIDES, 'STANDIN_LOADED': harness.win_path(self.marker)}

    def planted_folder(self, program):
        """A setup folder with the program, the settings, and the dependency planted."""
        folder = harness.SetupFolder(self.prefix, SETTINGS, {'pkg.exe': harness.TEST_PACKAGE},
                                     program=harness.SETUP_EXE)
        shutil.copy(program, os.path.join(folder.path, os.path.basename(program)))
        shutil.copy(STAND_IN, os.path.join(folder.path, DEPENDENCY + '.dll'))
        shutil.copy(STAND_IN, os.path.join(folder.path, 'planted.dll'))
        return folder

    def probe(self, mode, *names):
        folder = self.planted_folder(PROBE_EXE)
        current = os.path.join(folder.root, 'current')
        os.makedirs(current)
        shutil.copy(STAND_IN, os.path.join(current, 'incurrent.dll'))
        code, output = self.prefix.wine(
            [harness.win_path(os.path.join(folder.path, 'LibrarySearchProbe.exe')), mode] +
            list(names), extra_env=self.env(), cwd=current)
        self.assertEqual(0, code, output)
        answers = dict(re.findall(r'^(\S+) (loaded|refused \d+)\r?$', output, flags=re.M))
        self.assertEqual(set(names), set(answers), output)
        return answers, folder

    def test_the_hole_is_real_without_the_restriction(self):
        answers, folder = self.probe('unrestricted', 'planted.dll', 'incurrent.dll', 'system:msi.dll')
        self.assertEqual({'planted.dll': 'loaded', 'incurrent.dll': 'loaded',
                          'system:msi.dll': 'loaded'}, answers)
        self.assertIn(harness.win_path(os.path.join(folder.path, DEPENDENCY + '.dll')).lower(),
                      [p.lower() for p in self.loaded()],
                      'msi.dll from the system folder loaded the planted dependency')

    def test_the_restriction_refuses_planted_libraries(self):
        answers, _ = self.probe('restricted', 'planted.dll', 'incurrent.dll', 'system:msi.dll')
        self.assertEqual({'planted.dll': 'refused 126', 'incurrent.dll': 'refused 126',
                          'system:msi.dll': 'loaded'}, answers,
                         'names beside the program and in the current directory are not found; '
                         'the system\'s own library still loads')
        self.assertEqual([], self.loaded(), 'no planted library ran')

    def test_setup_and_the_checker_never_load_the_planted_dependency(self):
        folder = self.planted_folder(CHECK_EXE)
        result = folder.run(extra_env=self.env())
        self.assertEqual(0, result.code)
        self.assertIn('[Info] Windows Installer upgrade is not required\r\n', result.log(),
                      'the probe loaded msi.dll and read its version')
        code, output = self.prefix.wine(
            [harness.win_path(os.path.join(folder.path, 'SetupCheck.exe')),
             harness.win_path(os.path.join(folder.path, 'setup.ini'))], extra_env=self.env())
        self.assertIn('not required', output, 'the checker ran the same probe')
        self.assertEqual([], self.loaded(), 'a planted library ran')

    def calls_of(self, program, arguments, folder):
        """The calls the program's own code made into the system, from Wine's trace."""
        path = os.path.join(folder.path, os.path.basename(program))
        low, high = image_range(path)
        _, trace = self.prefix.wine([harness.win_path(path)] + arguments,
                                    extra_env={'WINEDEBUG': '+relay'}, cwd=folder.root)
        calls = []
        for line in trace.splitlines():
            match = CALL.match(line)
            if match and low <= int(match.group(4), 16) < high:
                calls.append((match.group(2), match.group(3)))
        return calls

    def test_both_calls_come_first_with_their_arguments(self):
        folder = self.planted_folder(CHECK_EXE)
        for program, arguments in (
                (harness.SETUP_EXE, []),
                (CHECK_EXE, [harness.win_path(os.path.join(folder.path, 'setup.ini'))])):
            with self.subTest(os.path.basename(program)):
                calls = self.calls_of(program, arguments, folder)
                names = [name for name, _ in calls]
                # The calls' own lists run to thousands of entries: the messages stay short.
                self.assertTrue(('KERNEL32.SetDefaultDllDirectories', '00000800') in calls,
                                'the system folder only (LOAD_LIBRARY_SEARCH_SYSTEM32)')
                self.assertTrue('KERNEL32.SetDllDirectoryW' in names, 'the current directory out')
                restrict = names.index('KERNEL32.SetDefaultDllDirectories')
                directory = names.index('KERNEL32.SetDllDirectoryW')
                self.assertTrue(calls[directory][1].endswith('L""'), calls[directory])
                loads = [i for i, name in enumerate(names) if 'LoadLibrary' in name]
                self.assertTrue(loads, 'the program loads libraries of its own')
                self.assertLess(max(restrict, directory), loads[0],
                                'restricted before the program loads its first library: %s'
                                % calls[loads[0]][1])


if __name__ == '__main__':
    unittest.main()
