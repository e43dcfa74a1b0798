"""Seeded bad input for the real Setup.exe: mutated settings files in several encodings and odd
command lines. Every case must end by itself, with 0 or 1603 (no lock is ever taken here),
never with a crash, and every log it leaves must be well formed.

SETUP_FUZZ_CASES sets how many cases run (default 120), SETUP_FUZZ_SEED the first seed. A
failing case prints its seed and is written to build/fuzz-failures/; copied into
tests/fixtures/fuzz/ (its setup.ini as NAME.ini, its command line as NAME.args) it is replayed
on every run. Everything a case names lies on a drive of its own (Q:), so that a value cut
short can never reach outside the scratch folder.
"""
import glob
import os
import random
import re
import shutil
import unittest

import harness

PKG = harness.TEST_PACKAGE
FIXTURE_DIR = os.path.join(harness.SOURCE, 'tests', 'fixtures', 'fuzz')
FAILURES = os.path.join(harness.BUILD, 'fuzz-failures')
CASES = int(os.environ.get('SETUP_FUZZ_CASES', '120'))
FIRST_SEED = int(os.environ.get('SETUP_FUZZ_SEED', '1000'))

FLAGS = ['YES', 'NO', 'yes', 'No', 'TRUE', '', '1', 'SILENT', 'DEPLOY', 'WIN32', 'WIN9X']
WORDS = ['Tools', 'Suite', 'Extras', 'Pkg:One', '[Br]ack', 'Ünïcode', '中文', 'a;b', 'x,y', '  ']


def huge(rnd):
    return rnd.choice('abc%X"é') * rnd.choice([1000, 5000, 70000])


def base_settings(rnd, case):
    names = ['P%d' % i for i in range(rnd.randint(1, 3))]
    setup = [('SETUP_PRODUCT_NAME', 'Fuzz Product %d' % case),
             ('SETUP_PRODUCT_NAMES', ', '.join(names)),
             ('SETUP_UI_MODE', 'SILENT'),
             ('SETUP_LOG', 'Q:\\c%d\\setup.log' % case)]
    if rnd.random() < 0.3:
        setup.append(('SETUP_MODE', 'DEPLOY'))
    sections = [('SETUP', setup)]
    for name in names:
        keys = [('PRODUCT_NAME', name + ' package'), ('INSTALL_CMD', 'pkg.exe'),
                ('INSTALL_CMD_ARGS', '/exit:%d' % rnd.choice([0, 0, 3010, 1603]))]
        if rnd.random() < 0.5:
            keys += [('INSTALL_UNDO_CMD', 'pkg.exe'), ('INSTALL_UNDO_CMD_ARGS', '/undo')]
        sections.append((name, keys))
    return sections


def mutate(rnd, sections, case):
    for _ in range(rnd.randint(1, 4)):
        kind = rnd.randrange(14)
        section = rnd.randrange(len(sections))
        name, keys = sections[section]
        if kind == 0 and keys:
            i = rnd.randrange(len(keys))
            keys[i] = (keys[i][0], huge(rnd))
        elif kind == 1 and keys:
            i = rnd.randrange(len(keys))
            value = keys[i][1]
            cut = rnd.randrange(len(value) + 1)
            keys[i] = (keys[i][0], value[:cut] + '\0' + value[cut:])
        elif kind == 2:
            sections.append(sections[section])
        elif kind == 3 and len(sections) > 1:
            del sections[section]
        elif kind == 4:
            sections[0][1].append(('SETUP_PRODUCT_NAMES', ','.join('P%d' % (i % 3) for i in range(rnd.randint(31, 45)))))
        elif kind == 5 and keys:
            i = rnd.randrange(len(keys))
            keys[i] = (keys[i][0], keys[i][1] + rnd.choice(['%FUZZ_CHAIN%', '%UNDEFINED_FUZZ%', '%TEMP%', '%%', '%']))
        elif kind == 6 and keys:
            i = rnd.randrange(len(keys))
            keys[i] = (keys[i][0], '"' + keys[i][1] + rnd.choice(['"', '', '""']))
        elif kind == 7:
            sections.append((rnd.choice(WORDS), [('PRODUCT_NAME', rnd.choice(WORDS)), ('INSTALL_CMD', 'pkg.exe')]))
            sections[0][1].append(('SETUP_PRODUCT_NAMES', ','.join(s[0] for s in sections[1:])))
        elif kind == 8:
            keys.append((rnd.choice(['INSTALL_UPGRADE', 'INSTALL_MINIMAL_VERSION', 'INSTALL_PLATFORM',
                                     'INSTATLL_ON_TABLETPC', 'REINSTALL_IF_EXISTS', 'INSTALL_PRODUCT_CODE',
                                     'INSTALL_IGNORE_FAILURE', 'SETUP_REQUIRES_ADMIN_PRIV',
                                     'SETUP_OSMAJVER', 'SETUP_SERVICEPACKMAJOR', 'SETUP_PRODUCT_CODE']),
                         rnd.choice(FLAGS + ['MSI', '.NET', 'MDAC', '4.5', '99999999999', '{x}',
                                             '{00000000-0000-0000-0000-000000000000}', '-1'])))
        elif kind == 9:
            sections[0][1][:] = [(k, v) for k, v in sections[0][1] if k != 'SETUP_UI_MODE']
        elif kind == 10 and keys:
            i = rnd.randrange(len(keys))
            keys[i] = (keys[i][0], keys[i][1] + rnd.choice(['é', '中', '\U0001F600', 'ß', '\u200b']))
        elif kind == 11:
            sections[section] = (name, [])
        elif kind == 12 and keys:
            i = rnd.randrange(len(keys))
            keys[i] = (rnd.choice(['', ' ', '=', keys[i][0].lower(), keys[i][0] + ' ']), keys[i][1])
        elif kind == 13:
            keys.append((keys[0][0] if keys else 'X', rnd.choice(FLAGS)))
    return sections


def render(rnd, sections):
    lines = []
    for name, keys in sections:
        lines.append('[%s]' % name)
        lines += ['%s=%s' % kv for kv in keys]
    text = '\r\n'.join(lines) + '\r\n'
    encoding = rnd.choice(['ansi', 'utf16', 'utf16-nobom', 'utf8-bom', 'odd'])
    if encoding == 'ansi':
        data = text.encode('cp1252', errors='replace')
    elif encoding == 'utf16':
        data = b'\xff\xfe' + text.encode('utf-16-le', errors='surrogatepass')
    elif encoding == 'utf16-nobom':
        data = text.encode('utf-16-le', errors='surrogatepass')
    elif encoding == 'utf8-bom':
        data = b'\xef\xbb\xbf' + text.encode('utf-8', errors='surrogatepass')
    else:
        data = b'\xff\xfe' + text.encode('utf-16-le', errors='surrogatepass') + b'\x41'
    if rnd.random() < 0.2 and data:
        flipped = bytearray(data)
        for _ in range(rnd.randint(1, 5)):
            flipped[rnd.randrange(len(flipped))] = rnd.randrange(256)
        data = bytes(flipped)
    return data


def command_line(rnd, case):
    choices = [
        '', '/Q', '-quiet', '/R Q:\\c%d\\after.exe' % case, '/C P0:/exit:0',
        ' '.join('/C P%d:/x%d' % (i % 3, i) for i in range(50)), '/', '-', '/C', '/R', '/C :', '/C P0:',
        '"/C" "P1:a b c"', '/C "P0:' + 'z' * 5000 + '"', '/R "' + 'r' * 1100 + '"', 'other.ini',
        'sétup', '/C P0:%FUZZ_CHAIN%', '/Q /R /C', '"' * 3,
    ]
    return ' '.join(rnd.choice(choices) for _ in range(rnd.randint(0, 3)))


class FuzzTest(harness.PrefixTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.drive = os.path.join(cls.prefix.root, 'q')
        os.makedirs(cls.drive)
        os.symlink(cls.drive, os.path.join(cls.prefix.path, 'dosdevices', 'q:'))
        os.makedirs(cls.prefix.temp_dir, exist_ok=True)

    def run_case(self, case, data, arguments):
        folder = os.path.join(self.drive, 'c%d' % case)
        os.makedirs(folder)
        shutil.copy(harness.SETUP_EXE, os.path.join(folder, 'Setup.exe'))
        shutil.copy(PKG, os.path.join(folder, 'pkg.exe'))
        with open(os.path.join(folder, 'setup.ini'), 'wb') as f:
            f.write(data)
        before_temp = set(os.listdir(self.prefix.temp_dir))
        before_drive = {p for p in glob.glob(os.path.join(self.drive, '*')) if os.path.isfile(p)}
        result_path = os.path.join(folder, 'exit-code.txt')
        env = {'SETUP_LAUNCH_COMMAND': ('"Q:\\c%d\\Setup.exe" %s' % (case, arguments)).rstrip(),
               'SETUP_LAUNCH_RESULT': 'Q:\\c%d\\exit-code.txt' % case,
               'FUZZ_CHAIN': '%FUZZ_CHAIN2%', 'FUZZ_CHAIN2': '%UNDEFINED_FUZZ%',
               # The packages write their records outside the case's drive, whatever a
               # mutation does to their arguments: every new file there is a log.
               'TESTPKG_RECORD': harness.win_path(os.path.join(self.prefix.root, 'records-%d.txt' % case))}
        self.prefix.wine([harness.LAUNCH_EXE], extra_env=env, timeout=60, cwd=folder)
        with open(result_path) as f:
            text = f.read().strip()
        self.assertTrue(text.isdigit(), 'Setup.exe did not start: %s' % text)
        code = int(text)
        logs = [os.path.join(folder, n) for n in os.listdir(folder) if n not in (
            'Setup.exe', 'pkg.exe', 'setup.ini', 'exit-code.txt', 'calls.txt')]
        logs += [os.path.join(self.prefix.temp_dir, n) for n in
                 set(os.listdir(self.prefix.temp_dir)) - before_temp]
        logs += [p for p in glob.glob(os.path.join(self.drive, '*'))
                 if os.path.isfile(p) and p not in before_drive]
        return code, [p for p in logs if os.path.isfile(p)]

    def assertWellFormedLog(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        if not data:
            return
        self.assertFalse(data.startswith(b'\xff\xfe'), '%s begins with a byte-order mark' % path)
        self.assertEqual(0, len(data) % 2, '%s is not whole UTF-16' % path)
        text = data.decode('utf-16-le', errors='surrogatepass')
        starts = [m.start() for m in harness.TIME_PREFIX_ANYWHERE.finditer(text)]
        self.assertTrue(starts and starts[0] == 0, '%s: the first line has no time prefix' % path)
        entries = [text[b:e] for b, e in zip(starts, starts[1:] + [len(text)])]
        self.assertRegex(entries[0], r'\] === Installation started on .+ by .+ ===\r\n$', path)
        self.assertRegex(entries[-1], r'\] === Installation ended ===\r\n(\r\n)?$', path)
        for entry in entries:
            # Within an entry, a line break is followed by the next time prefix or by more text
            # of the same message (texts 121, 122 and the system's error texts span lines).
            self.assertNotIn('\0', entry, '%s holds a NUL' % path)

    def check(self, case, data, arguments, what):
        try:
            code, logs = self.run_case(case, data, arguments)
            self.assertIn(code, (0, 1603), 'exit code %d (0x%X)' % (code, code))
            for log in logs:
                self.assertWellFormedLog(log)
        except Exception:
            os.makedirs(FAILURES, exist_ok=True)
            with open(os.path.join(FAILURES, '%s.ini' % what), 'wb') as f:
                f.write(data)
            with open(os.path.join(FAILURES, '%s.args' % what), 'w', encoding='utf-8') as f:
                f.write(arguments)
            print('fuzz case %s failed; kept in %s' % (what, FAILURES))
            raise
        return code

    def test_kept_fixtures(self):
        for number, ini in enumerate(sorted(glob.glob(os.path.join(FIXTURE_DIR, '*.ini')))):
            name = os.path.splitext(os.path.basename(ini))[0]
            with self.subTest(name):
                with open(ini, 'rb') as f:
                    data = f.read()
                args_path = os.path.splitext(ini)[0] + '.args'
                arguments = ''
                if os.path.exists(args_path):
                    with open(args_path, encoding='utf-8') as f:
                        arguments = f.read().strip()
                self.check(900000 + number, data, arguments, name)

    def test_seeded_cases(self):
        codes = {}
        for seed in range(FIRST_SEED, FIRST_SEED + CASES):
            rnd = random.Random(seed)
            sections = mutate(rnd, base_settings(rnd, seed), seed)
            data = render(rnd, sections)
            arguments = command_line(rnd, seed)
            with self.subTest(seed=seed):
                code = self.check(seed, data, arguments, 'seed-%d' % seed)
                codes[code] = codes.get(code, 0) + 1
        self.assertGreater(codes.get(0, 0), 0, 'some cases still install: %s' % codes)
        self.assertGreater(codes.get(1603, 0), 0, 'some cases fail: %s' % codes)

    def test_a_value_ends_at_an_embedded_nul(self):
        # Windows reads a settings value up to its first NUL: the log goes where that part says.
        case = 800001
        text = ('[SETUP]\r\nSETUP_PRODUCT_NAME=Nul\r\nSETUP_PRODUCT_NAMES=P0\r\nSETUP_UI_MODE=SILENT\r\n'
                'SETUP_LOG=Q:\\c%d\\kept.log\0.ignored\r\n[P0]\r\nPRODUCT_NAME=P0\r\nINSTALL_CMD=pkg.exe\r\n'
                'INSTALL_CMD_ARGS=/exit:0\r\n' % case)
        for encoding, data in (('ansi', text.encode('cp1252')),
                               ('utf16', b'\xff\xfe' + text.encode('utf-16-le'))):
            with self.subTest(encoding):
                code = self.check(case, data, '', 'nul-' + encoding)
                self.assertEqual(0, code)
                folder = os.path.join(self.drive, 'c%d' % case)
                self.assertTrue(os.path.exists(os.path.join(folder, 'kept.log')), os.listdir(folder))
                shutil.rmtree(folder)


if __name__ == '__main__':
    unittest.main()
