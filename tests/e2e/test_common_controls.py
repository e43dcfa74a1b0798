"""Setup.exe's manifest asks for the version 6 common controls (visual styles). They must come
from the system's side-by-side store only: a comctl32.dll, a private assembly of the same name
(a manifest beside Setup.exe, or a folder holding a manifest and the library) and Setup.exe.local
redirection, planted in the setup folder, are never loaded, also where Wine is told to prefer
native libraries. The stand-in library records every loading of itself. Put into the store in
place of the system's copy it is loaded, and with the assembly taken out of the store the very
same planted assemblies are: so these runs can tell a planted library that is used from one
that is not."""
import glob
import os
import shutil
import unittest

import harness
from harness import package_ini

STANDIN = os.path.join(harness.TESTBIN, 'standin-9.9.9.9.dll')
ASSEMBLY = 'Microsoft.Windows.Common-Controls'
STORE_PATTERN = 'x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0.*'

# Wine's own choice (its builtin library for a system name), and the two that make it take a
# native file first or only; on Windows every library is native.
OVERRIDES = {
    'builtin': 'winemenubuilder.exe=d',
    'native first': 'winemenubuilder.exe=d;comctl32=n,b',
    'native only': 'winemenubuilder.exe=d;comctl32=n',
}

# A private assembly made to be taken for the system's: by default the exact identity Setup.exe
# asks for, and the window classes of its dialogs.
PRIVATE_MANIFEST = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">\n'
    '  <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="%s"'
    ' processorArchitecture="%s" publicKeyToken="6595b64144ccf1df"/>\n'
    '  <file name="comctl32.dll"><windowClass>Button</windowClass><windowClass>Static</windowClass>'
    '<windowClass>msctls_progress32</windowClass></file>\n'
    '</assembly>\n')


def plant_library(folder, *parts):
    path = os.path.join(folder, *parts, 'comctl32.dll')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(STANDIN, path)
    return path


def plant_manifest(folder, *parts, version='6.0.0.0', processor='x86'):
    with open(os.path.join(folder, *parts, ASSEMBLY + '.manifest'), 'w') as f:
        f.write(PRIVATE_MANIFEST % (version, processor))


def beside(folder, store):
    return plant_library(folder)


def assembly_manifest(folder, store):
    path = plant_library(folder)
    plant_manifest(folder)
    return path


def assembly_folder(folder, store):
    path = plant_library(folder, ASSEMBLY)
    plant_manifest(folder, ASSEMBLY)
    return path


def assembly_folder_of_the_store_version(folder, store):
    path = plant_library(folder, ASSEMBLY)
    plant_manifest(folder, ASSEMBLY, version=store.split('_')[3])
    return path


def assembly_folder_for_any_processor(folder, store):
    path = plant_library(folder, ASSEMBLY)
    plant_manifest(folder, ASSEMBLY, processor='*')
    return path


def local_file(folder, store):
    open(os.path.join(folder, 'Setup.exe.local'), 'w').close()
    return plant_library(folder)


def local_folder(folder, store):
    return plant_library(folder, 'Setup.exe.local')


def local_store_folder(folder, store):
    return plant_library(folder, 'Setup.exe.local', store)


PLANTINGS = {
    'comctl32.dll beside Setup.exe': beside,
    'assembly manifest and comctl32.dll beside Setup.exe': assembly_manifest,
    'assembly folder beside Setup.exe': assembly_folder,
    'assembly folder of the store\'s own version': assembly_folder_of_the_store_version,
    'assembly folder for any processor': assembly_folder_for_any_processor,
    'Setup.exe.local file and comctl32.dll': local_file,
    'comctl32.dll in a Setup.exe.local folder': local_folder,
    'the store\'s assembly folder inside Setup.exe.local': local_store_folder,
}


def setUpModule():
    global display
    display = harness.Display()


def tearDownModule():
    display.close()


class CommonControlsTest(unittest.TestCase):
    arch = 'win64'

    def setUp(self):
        self.prefix = harness.Prefix(self.arch)
        # A run with a display creates the progress window for real, so the dialog's controls
        # are made from the assembly's window classes, and not only the library loaded.
        self.prefix.display = display.name
        self.addCleanup(self.prefix.close)
        found = glob.glob(os.path.join(self.prefix.drive_c, 'windows', 'winsxs', STORE_PATTERN))
        self.assertEqual(1, len(found), 'the prefix holds one x86 version 6 common controls assembly')
        self.store_folder = found[0]
        self.store = os.path.basename(found[0])

    def run_setup(self, planting, override):
        """Runs Setup.exe silently with one package beside the planted files. Gives what the
        stand-in recorded, or '' when nothing loaded it, and the path planted."""
        ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Styles Demo\nSETUP_PRODUCT_NAMES=A\nSETUP_UI_MODE=SILENT\n'
               'SETUP_LOG={log}\n' + package_ini('A', 'A package', 'pkg.exe', '/record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': harness.TEST_PACKAGE})
        planted = PLANTINGS[planting](folder.path, self.store) if planting else None
        marker = os.path.join(folder.root, 'loaded.txt')
        result = folder.run(extra_env={'WINEDLLOVERRIDES': OVERRIDES[override],
                                       'STANDIN_LOADED': harness.win_path(marker)})
        self.assertEqual(0, result.code)
        self.assertEqual(1, len(folder.recorded_calls()), 'the package ran')
        recorded = ''
        if os.path.exists(marker):
            with open(marker) as f:
                recorded = f.read()
        return recorded, planted

    def test_planted_common_controls_are_not_loaded(self):
        for planting in PLANTINGS:
            for override in OVERRIDES:
                with self.subTest(planting=planting, override=override):
                    recorded, _ = self.run_setup(planting, override)
                    self.assertEqual('', recorded, 'a planted library ran')

    def test_the_store_copy_is_the_one_loaded(self):
        store_library = os.path.join(self.store_folder, 'comctl32.dll')
        shutil.copy(STANDIN, store_library)
        expected = 'C:\\windows\\winsxs\\%s\\comctl32.dll\n' % self.store
        for override, loaded in (('builtin', ''), ('native first', expected), ('native only', expected)):
            with self.subTest(override=override):
                recorded, _ = self.run_setup(None, override)
                self.assertEqual(loaded.lower(), recorded.lower())

    def test_its_own_load_by_full_path_takes_the_system_folder_copy(self):
        # The program loads comctl32.dll by its full path in the system folder; Wine does not
        # send that load to the store, so both copies are loaded, each from the system's place.
        shutil.copy(STANDIN, os.path.join(self.prefix.system32_dir(), 'comctl32.dll'))
        recorded, _ = self.run_setup(None, 'native first')
        self.assertEqual('c:\\windows\\system32\\comctl32.dll\n', recorded.lower())

    def test_without_the_store_copy_a_planted_assembly_is_loaded(self):
        os.remove(os.path.join(self.prefix.drive_c, 'windows', 'winsxs', 'manifests',
                               self.store + '.manifest'))
        for planting in ('assembly manifest and comctl32.dll beside Setup.exe',
                         'assembly folder beside Setup.exe', 'assembly folder for any processor'):
            for override in ('native first', 'native only'):
                with self.subTest(planting=planting, override=override):
                    recorded, planted = self.run_setup(planting, override)
                    self.assertEqual(harness.win_path(planted) + '\n', recorded)


class CommonControls32BitTest(CommonControlsTest):
    arch = 'win32'


if __name__ == '__main__':
    unittest.main()
