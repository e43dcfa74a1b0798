"""The program file itself: a 32-bit windowed program that imports only known system DLLs."""
import struct
import unittest

import harness

# The libraries Windows always loads from its system folder, whatever lies beside a program.
KNOWN_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'shell32.dll',
              'shlwapi.dll', 'ole32.dll', 'msvcrt.dll'}


def read_pe(path):
    with open(path, 'rb') as f:
        data = f.read()
    (pe_offset,) = struct.unpack_from('<I', data, 0x3C)
    assert data[pe_offset:pe_offset + 4] == b'PE\0\0'
    machine, sections, _, _, _, optional_size, _ = struct.unpack_from('<HHIIIHH', data, pe_offset + 4)
    optional = pe_offset + 24
    magic, = struct.unpack_from('<H', data, optional)
    subsystem, = struct.unpack_from('<H', data, optional + 68)
    # Data directory 1 is the import table.
    import_rva, _ = struct.unpack_from('<II', data, optional + 96 + 8)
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


class BuildTest(unittest.TestCase):
    def test_setup_is_a_32bit_windowed_program(self):
        machine, magic, subsystem, _ = read_pe(harness.SETUP_EXE)
        self.assertEqual(0x14C, machine, 'i386')
        self.assertEqual(0x10B, magic, 'PE32')
        self.assertEqual(2, subsystem, 'Windows GUI, no console')

    def test_setup_stays_within_64_kilobytes(self):
        import os
        size = os.path.getsize(harness.SETUP_EXE)
        self.assertLessEqual(size, 64 * 1024, 'Setup.exe is %d bytes' % size)

    def test_setup_imports_only_known_dlls(self):
        _, _, _, names = read_pe(harness.SETUP_EXE)
        self.assertTrue(names)
        for name in names:
            self.assertIn(name, KNOWN_DLLS, 'a planted %s beside Setup.exe would be loaded' % name)
        for name in ('msi.dll', 'comctl32.dll', 'version.dll'):
            self.assertNotIn(name, names, name + ' is loaded at run time from the system folder')


if __name__ == '__main__':
    unittest.main()
