"""The program files themselves: a 32-bit windowed program that imports only known system
DLLs, within its size, with the manifest and version information Windows and its tools read."""
import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness

# The libraries Windows always loads from its system folder, whatever lies beside a program.
KNOWN_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'shell32.dll',
              'shlwapi.dll', 'ole32.dll', 'msvcrt.dll'}


def pe_layout(data):
    """The optional header's offset and a function from an address (RVA) to a file offset."""
    (pe_offset,) = struct.unpack_from('<I', data, 0x3C)
    assert data[pe_offset:pe_offset + 4] == b'PE\0\0'
    _, sections, _, _, _, optional_size, _ = struct.unpack_from('<HHIIIHH', data, pe_offset + 4)
    optional = pe_offset + 24
    table = []
    for i in range(sections):
        base = optional + optional_size + 40 * i
        _, vsize, va, rsize, raw = struct.unpack_from('<8sIIII', data, base)
        table.append((va, max(vsize, rsize), raw))

    def at(rva):
        for va, size, raw in table:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError('rva outside the sections')

    return optional, at


def certificate_table(path):
    """(file offset, size) of a program's Authenticode signature, (0, 0) when unsigned: data
    directory 4, whose address is a file offset rather than an RVA."""
    with open(path, 'rb') as f:
        data = f.read()
    optional, _ = pe_layout(data)
    return struct.unpack_from('<II', data, optional + 96 + 4 * 8)


def unsigned_size(path):
    """The size of a program without its signature, which signing appends at the end."""
    offset, size = certificate_table(path)
    return offset if size else os.path.getsize(path)


def read_pe(path):
    with open(path, 'rb') as f:
        data = f.read()
    optional, at = pe_layout(data)
    (pe_offset,) = struct.unpack_from('<I', data, 0x3C)
    machine, = struct.unpack_from('<H', data, pe_offset + 4)
    magic, = struct.unpack_from('<H', data, optional)
    subsystem, = struct.unpack_from('<H', data, optional + 68)
    # Data directory 1 is the import table.
    import_rva, _ = struct.unpack_from('<II', data, optional + 96 + 8)
    names = []
    entry = at(import_rva)
    while True:
        _, _, _, name_rva, thunk = struct.unpack_from('<IIIII', data, entry)
        if name_rva == 0 and thunk == 0:
            break
        offset = at(name_rva)
        names.append(data[offset:data.index(b'\0', offset)].decode().lower())
        entry += 20
    return machine, magic, subsystem, names


def read_resources(path):
    """{(type, name, language): bytes} of a PE file's numbered resources."""
    with open(path, 'rb') as f:
        data = f.read()
    optional, at = pe_layout(data)
    # Data directory 2 is the resource table.
    resource_rva, _ = struct.unpack_from('<II', data, optional + 96 + 16)
    root = at(resource_rva)
    found = {}

    def walk(offset, path):
        named, numbered = struct.unpack_from('<HH', data, root + offset + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from('<II', data, root + offset + 16 + 8 * i)
            key = path + ((name & 0x7FFFFFFF) if not name & 0x80000000 else 'named',)
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, key)
            else:
                rva, size, _, _ = struct.unpack_from('<IIII', data, root + target)
                found[key] = data[at(rva):at(rva) + size]

    walk(0, ())
    return found


def version_block(data, offset=0):
    """One block of version information: (key, value, children)."""
    length, value_length, kind = struct.unpack_from('<HHH', data, offset)
    end = data.index(b'\0\0', offset + 6)
    while (end - offset - 6) % 2:
        end = data.index(b'\0\0', end + 1)
    key = data[offset + 6:end].decode('utf-16-le')
    position = (end + 2 + 3) & ~3
    if kind == 1:
        value = data[position:position + 2 * value_length].decode('utf-16-le').rstrip('\0')
        position += 2 * value_length
    else:
        value = data[position:position + value_length]
        position += value_length
    children = []
    position = (position + 3) & ~3
    while position < offset + length:
        child = version_block(data, position)
        children.append(child[:3])
        position = (position + child[3] + 3) & ~3
    return key, value, children, length


def version_strings(path):
    resources = read_resources(path)
    data = resources[(16, 1, 1033)]
    key, fixed, children, _ = version_block(data)
    strings = {}
    for child_key, _, tables in children:
        if child_key == 'StringFileInfo':
            for _, _, entries in tables:
                strings.update({k: v for k, v, _ in entries})
    return key, fixed, strings


class BuildTest(unittest.TestCase):
    def test_setup_is_a_32bit_windowed_program(self):
        machine, magic, subsystem, _ = read_pe(harness.SETUP_EXE)
        self.assertEqual(0x14C, machine, 'i386')
        self.assertEqual(0x10B, magic, 'PE32')
        self.assertEqual(2, subsystem, 'Windows GUI, no console')

    def test_setup_stays_within_192_kilobytes(self):
        # The limit is the program's: a signed build (tools/sign.sh) adds its signature on top.
        size = unsigned_size(harness.SETUP_EXE)
        self.assertLessEqual(size, 192 * 1024, 'Setup.exe is %d bytes' % size)

    def test_the_builds_own_check_stops_past_192_kilobytes(self):
        # The check after the link, with the limit this build gives it: a file of exactly the
        # limit passes, one byte more fails the build.
        with open(os.path.join(harness.BUILD, 'build.ninja')) as f:
            limits = set(re.findall(r'-DLIMIT=(\d+) -P \S*CheckSize\.cmake', f.read()))
        self.assertEqual({str(192 * 1024)}, limits)
        limit = limits.pop()
        check = os.path.join(harness.SOURCE, 'cmake', 'CheckSize.cmake')
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, 'Setup.exe')
            for size, passes in ((192 * 1024, True), (192 * 1024 + 1, False)):
                with open(program, 'wb') as f:
                    f.write(b'\0' * size)
                completed = subprocess.run(['cmake', '-DFILE=' + program, '-DLIMIT=' + limit,
                                            '-P', check], stdin=subprocess.DEVNULL,
                                           capture_output=True, text=True, timeout=60)
                self.assertEqual(passes, completed.returncode == 0, (size, completed.stderr))

    def test_setup_imports_only_known_dlls(self):
        _, _, _, names = read_pe(harness.SETUP_EXE)
        self.assertTrue(names)
        for name in names:
            self.assertIn(name, KNOWN_DLLS, 'a planted %s beside Setup.exe would be loaded' % name)
        for name in ('msi.dll', 'comctl32.dll', 'version.dll'):
            self.assertNotIn(name, names, name + ' is loaded at run time from the system folder')
        # The path functions are the program's own, and the shell's two functions it uses are
        # looked up at run time: the two imports (and shcore, which they bring) cost every
        # run 0.7 to 0.9 MB of resident memory under Wine.
        for name in ('shlwapi.dll', 'shell32.dll'):
            self.assertNotIn(name, names, name + ' is not imported')


ASM = '{urn:schemas-microsoft-com:asm.v1}'
ASM3 = '{urn:schemas-microsoft-com:asm.v3}'
COMPATIBILITY = '{urn:schemas-microsoft-com:compatibility.v1}'
WINDOWS_SETTINGS = '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}'
SUPPORTED_OS = {
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}',  # Vista
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',  # 7
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}',  # 8
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',  # 8.1
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}',  # 10 and 11
}
# Windows' shared assembly of the version 6 common controls, found in WinSxS by its public key.
COMMON_CONTROLS_6 = {'type': 'win32', 'name': 'Microsoft.Windows.Common-Controls', 'version': '6.0.0.0',
                     'processorArchitecture': '*', 'publicKeyToken': '6595b64144ccf1df', 'language': '*'}
CHECK_EXE = os.path.join(harness.BUILD, 'bin', 'SetupCheck.exe')


def project_version():
    with open(os.path.join(harness.SOURCE, 'CMakeLists.txt')) as f:
        return re.search(r'project\(Setup VERSION (\d+)\.(\d+)\.(\d+)', f.read()).groups()


class ProgramInfoTest(unittest.TestCase):
    """The manifest and the version information, read back from the built files."""

    def manifest(self, path):
        resources = read_resources(path)
        self.assertIn((24, 1, 1033), resources, 'a manifest of number 1')
        return ElementTree.fromstring(resources[(24, 1, 1033)])

    def test_the_manifest_of_setup(self):
        root = self.manifest(harness.SETUP_EXE)
        self.assertEqual(ASM + 'assembly', root.tag)
        levels = root.findall('.//' + ASM3 + 'requestedExecutionLevel')
        self.assertEqual(1, len(levels))
        self.assertEqual({'level': 'highestAvailable'}, levels[0].attrib, 'no uiAccess')
        found = {e.get('Id') for e in root.findall('.//%sapplication/%ssupportedOS' % (COMPATIBILITY, COMPATIBILITY))}
        self.assertEqual(SUPPORTED_OS, found, 'every Windows from Vista to 10/11')
        dpi = root.findall('.//' + WINDOWS_SETTINGS + 'dpiAware')
        self.assertEqual(['true'], [e.text for e in dpi])
        dependencies = root.findall(ASM + 'dependency')
        self.assertEqual(1, len(dependencies), 'one dependency: the common controls of visual styles')
        identities = dependencies[0].findall(ASM + 'dependentAssembly/' + ASM + 'assemblyIdentity')
        self.assertEqual([COMMON_CONTROLS_6], [e.attrib for e in identities])
        identity = root.find(ASM + 'assemblyIdentity')
        self.assertEqual('.'.join(project_version()) + '.0', identity.get('version'))
        self.assertEqual('x86', identity.get('processorArchitecture'))

    def test_the_manifest_of_the_checker(self):
        root = self.manifest(CHECK_EXE)
        levels = root.findall('.//' + ASM3 + 'requestedExecutionLevel')
        self.assertEqual([{'level': 'asInvoker'}], [e.attrib for e in levels])
        found = {e.get('Id') for e in root.findall('.//%ssupportedOS' % COMPATIBILITY)}
        self.assertEqual(SUPPORTED_OS, found)

    def test_version_information(self):
        major, minor, patch = (int(v) for v in project_version())
        text = '%d.%d.%d.0' % (major, minor, patch)
        for path, description, internal, file_name in (
                (harness.SETUP_EXE, 'Vantrel Setup', 'Setup', 'Setup.exe'),
                (CHECK_EXE, 'Vantrel Setup settings checker', 'SetupCheck', 'SetupCheck.exe')):
            with self.subTest(file_name):
                key, fixed, strings = version_strings(path)
                self.assertEqual('VS_VERSION_INFO', key)
                signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<IIIIII', fixed)
                self.assertEqual(0xFEEF04BD, signature)
                self.assertEqual(((major << 16) | minor, patch << 16), (file_ms, file_ls))
                self.assertEqual((file_ms, file_ls), (product_ms, product_ls))
                self.assertEqual({'FileDescription': description, 'FileVersion': text,
                                  'InternalName': internal, 'OriginalFilename': file_name,
                                  'ProductName': 'Vantrel Setup', 'ProductVersion': text}, strings)


if __name__ == '__main__':
    unittest.main()
