"""Signed builds: tools/sign.sh signs copies of the built programs with a throw-away certificate
made here, osslsigncode verifies them against it, and the signed Setup.exe still does its job.

The certificates, keys and password are made at test time in a temporary folder of the build.
The password is random and must turn up in no output and no file; the signing tool is started
through a recorder that keeps its arguments and environment, i.e. what the process list shows.
Time stamps come from a time-stamp authority on the loopback address, answered by openssl.
"""
import http.server
import os
import secrets
import shlex
import shutil
import socket
import stat
import subprocess
import tempfile
import threading
import unittest

import harness
from harness import package_ini
from test_build import CHECK_EXE, certificate_table, unsigned_size, version_strings

SIGN_SH = os.path.join(harness.SOURCE, 'tools', 'sign.sh')
PROGRAMS = (('Setup.exe', harness.SETUP_EXE), ('SetupCheck.exe', CHECK_EXE))
SIGN_VARIABLES = ('SETUP_SIGN_PKCS12', 'SETUP_SIGN_CERT', 'SETUP_SIGN_KEY', 'SETUP_SIGN_PASSWORD',
                  'SETUP_SIGN_TIMESTAMP_URL')


def openssl(*args, env=None):
    subprocess.run(['openssl'] + list(args), check=True, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def password_env(password):
    """The environment through which openssl is handed a password: never its command line."""
    return dict(os.environ, SIGNING_TEST_PASSWORD=password)


def self_signed(folder, name, subject, usage, password=None):
    """A certificate, its key, and with a password the key encrypted with it."""
    cert = os.path.join(folder, name + '.pem')
    key = os.path.join(folder, name + '-key.pem')
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-sha256', '-days', '2', '-noenc',
            '-subj', '/CN=' + subject, '-keyout', key, '-out', cert,
            '-addext', 'keyUsage=critical,digitalSignature', '-addext', 'extendedKeyUsage=' + usage)
    if password:
        encrypted = os.path.join(folder, name + '-key-encrypted.pem')
        openssl('pkey', '-in', key, '-aes256', '-passout', 'env:SIGNING_TEST_PASSWORD',
                '-out', encrypted, env=password_env(password))
        return cert, key, encrypted
    return cert, key, None


class TimeStampAuthority:
    """An RFC 3161 time-stamp server on 127.0.0.1 whose replies openssl signs."""

    def __init__(self, folder):
        self.folder = folder
        self.cert, self.key, _ = self_signed(folder, 'tsa', 'Vantrel Test Time Stamps',
                                             'critical,timeStamping')
        self.config = os.path.join(folder, 'tsa.cnf')
        with open(os.path.join(folder, 'tsa-serial'), 'w') as f:
            f.write('01\n')
        with open(self.config, 'w') as f:
            f.write('[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\n'
                    'serial = %s\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n'
                    'digests = sha256, sha384, sha512, sha1\naccuracy = secs:1\n'
                    'ess_cert_id_alg = sha256\n' % os.path.join(folder, 'tsa-serial'))
        self.requests = []
        authority = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers['Content-Length']))
                authority.requests.append(self.headers.get('Content-Type'))
                query = os.path.join(authority.folder, 'query.tsq')
                reply = os.path.join(authority.folder, 'reply.tsr')
                with open(query, 'wb') as f:
                    f.write(body)
                openssl('ts', '-reply', '-config', authority.config, '-queryfile', query,
                        '-signer', authority.cert, '-inkey', authority.key, '-out', reply)
                with open(reply, 'rb') as f:
                    data = f.read()
                self.send_response(200)
                self.send_header('Content-Type', 'application/timestamp-reply')
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def closed_loopback_url():
    """A loopback address on which nothing listens: a port just bound and released."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        port = s.getsockname()[1]
    return 'http://127.0.0.1:%d/' % port


class SigningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(os.path.join(harness.BUILD, 'tmp'), exist_ok=True)
        cls.root = tempfile.mkdtemp(prefix='signing-', dir=os.path.join(harness.BUILD, 'tmp'))
        cls.keys = os.path.join(cls.root, 'keys')
        os.makedirs(cls.keys)
        # Blanks and punctuation, as real passwords have; random, so that a find is no accident.
        cls.password = 'p w$%s!' % secrets.token_urlsafe(18)
        cls.cert, cls.key, cls.encrypted_key = self_signed(
            cls.keys, 'signer', 'Vantrel Test Signer', 'codeSigning', cls.password)
        cls.pfx = os.path.join(cls.keys, 'signer.pfx')
        openssl('pkcs12', '-export', '-inkey', cls.key, '-in', cls.cert, '-out', cls.pfx,
                '-passout', 'env:SIGNING_TEST_PASSWORD', env=password_env(cls.password))
        cls.other_cert, _, _ = self_signed(cls.keys, 'other', 'Somebody Else', 'codeSigning')
        cls.real_tool = shutil.which('osslsigncode')
        assert cls.real_tool, 'osslsigncode is missing (tools/install-deps.sh)'

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.case()

    def case(self):
        """A fresh folder with copies of the built programs; each sub-case gets its own."""
        self.work = tempfile.mkdtemp(prefix='case-', dir=self.root)
        self.out = os.path.join(self.work, 'bin')
        self.tmp = os.path.join(self.work, 'tmp')
        self.tool_dir = os.path.join(self.work, 'tool')
        for path in (self.out, self.tmp, self.tool_dir):
            os.makedirs(path)
        for name, source in PROGRAMS:
            shutil.copy2(source, os.path.join(self.out, name))
        # The recorder stands first on PATH: what it writes is what ps would show of the tool.
        self.record = os.path.join(self.work, 'record')
        recorder = os.path.join(self.tool_dir, 'osslsigncode')
        with open(recorder, 'w') as f:
            f.write('#!/bin/bash\n'
                    'printf "%%s\\n" "$@" >> "%s.args"\n'
                    'echo ---- >> "%s.args"\n'
                    'cat /proc/$$/environ | tr "\\0" "\\n" > "%s.env"\n'
                    'exec "%s" "$@"\n' % (self.record, self.record, self.record, self.real_tool))
        os.chmod(recorder, 0o755)

    def sign(self, variables, files=None):
        env = {k: v for k, v in os.environ.items() if k not in SIGN_VARIABLES}
        env.update(variables)
        env['PATH'] = self.tool_dir + os.pathsep + env['PATH']
        env['TMPDIR'] = self.tmp
        files = files or [os.path.join(self.out, name) for name, _ in PROGRAMS]
        completed = subprocess.run(['bash', SIGN_SH] + files, env=env, cwd=self.work,
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                   timeout=120)
        output = completed.stdout + completed.stderr
        # Masked before any assertion can show it; whether it was there is kept.
        self.password_in_output = self.password in output
        return completed.returncode, output.replace(self.password, '<the password>')

    def verify(self, path, ca=None, tsa=None):
        args = [self.real_tool, 'verify', '-CAfile', ca or self.cert]
        if tsa:
            args += ['-TSA-CAfile', tsa]
        completed = subprocess.run(args + ['-in', path], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=60)
        return completed.returncode, completed.stdout + completed.stderr

    def recorded_calls(self):
        with open(self.record + '.args') as f:
            return [call.strip('\n').split('\n') for call in f.read().split('----\n') if call.strip()]

    def assert_signed(self, path, original):
        code, report = self.verify(path)
        self.assertEqual(0, code, report)
        self.assertIn('Signature verification: ok', report)
        self.assertIn('Number of verified signatures: 1', report)
        self.assertIn('Message digest algorithm  : SHA256', report)
        self.assertIn('Subject: /CN=Vantrel Test Signer', report)
        # The signature is appended: the program before it is the unsigned one, byte for byte
        # but for the header's checksum and certificate-table entry.
        offset, size = certificate_table(path)
        self.assertGreater(size, 0)
        self.assertEqual(os.path.getsize(original), offset)
        self.assertEqual(os.path.getsize(original), unsigned_size(path))
        self.assertEqual(version_strings(original), version_strings(path),
                         'the version information reads back from the signed file')
        self.assertEqual(stat.S_IMODE(os.stat(original).st_mode),
                         stat.S_IMODE(os.stat(path).st_mode))
        return report

    def assert_password_nowhere(self):
        # Found or not, only the place is told: a failing test shows no password either.
        self.assertFalse(self.password_in_output, 'the password is in the output')
        secret = self.password.encode()
        for folder, _, names in os.walk(self.root):
            for name in names:
                with open(os.path.join(folder, name), 'rb') as f:
                    self.assertFalse(secret in f.read(),
                                     'the password is in ' + os.path.join(folder, name))
        # Nothing of the signing is left: no temporary files, beside the programs or in TMPDIR.
        self.assertEqual(sorted(name for name, _ in PROGRAMS), sorted(os.listdir(self.out)))
        self.assertEqual([], os.listdir(self.tmp))

    def test_both_ways_of_giving_the_certificate(self):
        for label, variables, password_given in (
                ('PKCS#12 with a password',
                 {'SETUP_SIGN_PKCS12': self.pfx, 'SETUP_SIGN_PASSWORD': self.password}, True),
                ('PEM certificate and encrypted key',
                 {'SETUP_SIGN_CERT': self.cert, 'SETUP_SIGN_KEY': self.encrypted_key,
                  'SETUP_SIGN_PASSWORD': self.password}, True),
                ('PEM certificate and plain key',
                 {'SETUP_SIGN_CERT': self.cert, 'SETUP_SIGN_KEY': self.key}, False)):
            with self.subTest(label):
                self.case()
                code, output = self.sign(variables)
                self.assertEqual(0, code, output)
                for name, original in PROGRAMS:
                    report = self.assert_signed(os.path.join(self.out, name), original)
                    self.assertIn('Timestamp is not available', report, 'no URL, no time stamp')
                    self.assertIn('Signed %s (SHA-256, no time stamp)' % os.path.join(self.out, name),
                                  output)
                calls = self.recorded_calls()
                self.assertEqual(2, len(calls))
                for call in calls:
                    self.assertEqual(['sign'], call[:1])
                    self.assertEqual('sha256', call[call.index('-h') + 1])
                    self.assertEqual(password_given, '-readpass' in call)
                    self.assertNotIn('-ts', call)
                    self.assertNotIn('-pass', call)
                with open(self.record + '.env') as f:
                    inherited = [line for line in f if line.startswith('SETUP_SIGN_PASSWORD=')]
                self.assertEqual(0, len(inherited), 'the tool does not inherit the password')
                self.assert_password_nowhere()

    def test_a_verification_that_must_fail_does(self):
        code, output = self.sign({'SETUP_SIGN_PKCS12': self.pfx, 'SETUP_SIGN_PASSWORD': self.password})
        self.assertEqual(0, code, output)
        signed = os.path.join(self.out, 'Setup.exe')
        code, report = self.verify(signed, ca=self.other_cert)
        self.assertNotEqual(0, code, 'another certificate as the only CA: ' + report)
        tampered = os.path.join(self.work, 'tampered.exe')
        with open(signed, 'rb') as f:
            data = bytearray(f.read())
        data[0x400] ^= 0xFF  # a byte of the code section
        with open(tampered, 'wb') as f:
            f.write(data)
        code, report = self.verify(tampered)
        self.assertNotEqual(0, code, 'a changed byte: ' + report)
        code, report = self.verify(harness.SETUP_EXE)
        self.assertNotEqual(0, code, 'the unsigned program: ' + report)

    def test_refusals_leave_the_files_as_they_were(self):
        unreachable = closed_loopback_url()
        for label, variables, message in (
                ('a wrong password', {'SETUP_SIGN_PKCS12': self.pfx,
                                      'SETUP_SIGN_PASSWORD': 'wrong ' + self.password[::-1]},
                 'Wrong password'),
                ('an encrypted key without its password',
                 {'SETUP_SIGN_CERT': self.cert, 'SETUP_SIGN_KEY': self.encrypted_key},
                 'Failed to decode private key'),
                ('a time-stamp server that cannot be reached',
                 {'SETUP_SIGN_PKCS12': self.pfx, 'SETUP_SIGN_PASSWORD': self.password,
                  'SETUP_SIGN_TIMESTAMP_URL': unreachable}, unreachable),
                ('no certificate at all', {'SETUP_SIGN_PASSWORD': self.password},
                 'nothing to sign with'),
                ('both kinds at once', {'SETUP_SIGN_PKCS12': self.pfx, 'SETUP_SIGN_CERT': self.cert,
                                        'SETUP_SIGN_KEY': self.key}, 'not both'),
                ('a certificate without its key', {'SETUP_SIGN_CERT': self.cert}, 'go together'),
                ('a missing key file', {'SETUP_SIGN_PKCS12': os.path.join(self.keys, 'none.pfx')},
                 'no file')):
            with self.subTest(label):
                self.case()
                code, output = self.sign(variables)
                self.assertNotEqual(0, code, output)
                self.assertIn(message, output)
                self.assertIn('sign.sh: ', output)
                for name, original in PROGRAMS:
                    with open(os.path.join(self.out, name), 'rb') as f, open(original, 'rb') as g:
                        self.assertEqual(g.read(), f.read(), name + ' is left unsigned')
                self.assertNotIn('Signed ', output)
                self.assert_password_nowhere()

    def test_a_key_needing_a_password_never_waits_at_a_terminal(self):
        # Run on a terminal of its own, as a developer's build would be: the tool must not
        # open it to ask for the password.
        env = {k: v for k, v in os.environ.items() if k not in SIGN_VARIABLES}
        env.update({'SETUP_SIGN_CERT': self.cert, 'SETUP_SIGN_KEY': self.encrypted_key,
                    'TMPDIR': self.tmp, 'PATH': self.tool_dir + os.pathsep + env['PATH']})
        command = ' '.join(shlex.quote(a) for a in ['bash', SIGN_SH, os.path.join(self.out, 'Setup.exe')])
        try:
            completed = subprocess.run(['script', '-qec', command, '/dev/null'], env=env,
                                       cwd=self.work, stdin=subprocess.DEVNULL,
                                       capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            self.fail('the signing waits for a password on the terminal')
        self.assertNotEqual(0, completed.returncode, completed.stdout)
        self.assertIn('Failed to decode private key', completed.stdout)
        self.assertEqual([], os.listdir(self.tmp))

    def test_the_unreachable_time_stamp_server_was_asked(self):
        unreachable = closed_loopback_url()
        code, output = self.sign({'SETUP_SIGN_CERT': self.cert, 'SETUP_SIGN_KEY': self.key,
                                  'SETUP_SIGN_TIMESTAMP_URL': unreachable})
        self.assertNotEqual(0, code)
        self.assertIn('Connecting to ' + unreachable, output)
        self.assertIn('RFC 3161 timestamping failed', output)
        self.assertEqual([['sign', '-certs', self.cert, '-key', self.key, '-h', 'sha256',
                           '-ts', unreachable, '-in', os.path.join(self.out, 'Setup.exe'),
                           '-out']], [call[:-1] for call in self.recorded_calls()],
                         'the first file fails and the second is not tried')

    def test_a_time_stamp_from_the_given_server(self):
        authority = TimeStampAuthority(tempfile.mkdtemp(prefix='tsa-', dir=self.root))
        self.addCleanup(authority.close)
        code, output = self.sign({'SETUP_SIGN_PKCS12': self.pfx, 'SETUP_SIGN_PASSWORD': self.password,
                                  'SETUP_SIGN_TIMESTAMP_URL': authority.url})
        self.assertEqual(0, code, output)
        self.assertEqual(['application/timestamp-query'] * 2, authority.requests)
        for name, original in PROGRAMS:
            path = os.path.join(self.out, name)
            self.assertIn('Signed %s (SHA-256, time stamp from %s)' % (path, authority.url), output)
            code, report = self.verify(path, tsa=authority.cert)
            self.assertEqual(0, code, report)
            self.assertIn('Timestamp Server Signature verification: ok', report)
            self.assertIn('Issuer: /CN=Vantrel Test Time Stamps', report)
            self.assertIn('Hash Algorithm: sha256', report)
            self.assertIn('Signature verification: ok', report)
            self.assertEqual(os.path.getsize(original), unsigned_size(path))
            self.assertEqual(version_strings(original), version_strings(path))
        self.assert_password_nowhere()

    def test_signing_twice_keeps_one_signature(self):
        variables = {'SETUP_SIGN_CERT': self.cert, 'SETUP_SIGN_KEY': self.key}
        for _ in range(2):
            code, output = self.sign(variables)
            self.assertEqual(0, code, output)
        for name, original in PROGRAMS:
            self.assert_signed(os.path.join(self.out, name), original)

    def test_the_signed_programs_do_their_job_under_wine(self):
        code, output = self.sign({'SETUP_SIGN_PKCS12': self.pfx, 'SETUP_SIGN_PASSWORD': self.password})
        self.assertEqual(0, code, output)
        signed_setup = os.path.join(self.out, 'Setup.exe')
        self.assertGreater(certificate_table(signed_setup)[1], 0)
        prefix = harness.Prefix()
        self.addCleanup(prefix.close)
        ini = ('[SETUP]\nSETUP_PRODUCT_NAME=Signed Demo\nSETUP_PRODUCT_NAMES=Tools\n'
               'SETUP_UI_MODE=SILENT\nSETUP_LOG={log}\n' +
               package_ini('Tools', 'Demo Tools', 'tools.exe', '/exit:0 /record:{record}'))
        folder = harness.SetupFolder(prefix, ini, {'tools.exe': harness.TEST_PACKAGE},
                                     program=signed_setup)
        with open(os.path.join(folder.path, 'Setup.exe'), 'rb') as f, open(signed_setup, 'rb') as g:
            self.assertEqual(g.read(), f.read(), 'the folder holds the signed program')
        result = folder.run()
        self.assertEqual(0, result.code)
        lines = harness.strip_frame(self, result.entries())
        self.assertEqual('Installation started: Demo Tools\r\n', lines[0])
        self.assertEqual('Installation succeeded: Demo Tools\r\n', lines[-1])
        self.assertEqual(1, len(folder.recorded_calls()), 'the package ran once')
        code, report = prefix.wine([os.path.join(self.out, 'SetupCheck.exe'),
                                    harness.win_path(os.path.join(folder.path, 'setup.ini'))])
        self.assertEqual(0, code, report)
        self.assertIn('0 error(s), 0 warning(s)', report)


class BuildHookTest(unittest.TestCase):
    """The opt-in step of the build: a build of its own of the two programs, configured with
    SETUP_SIGN=ON and given the certificate through the environment only."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(os.path.join(harness.BUILD, 'tmp'), exist_ok=True)
        cls.root = tempfile.mkdtemp(prefix='signing-build-', dir=os.path.join(harness.BUILD, 'tmp'))
        cls.password = 'b u$%s!' % secrets.token_urlsafe(18)
        cls.cert, _, cls.key = self_signed(cls.root, 'signer', 'Vantrel Test Signer', 'codeSigning',
                                           cls.password)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def cmake(self, args, variables=None):
        env = {k: v for k, v in os.environ.items() if k not in SIGN_VARIABLES}
        env.update(variables or {})
        completed = subprocess.run(['cmake'] + args, env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=900)
        output = completed.stdout + completed.stderr
        self.assertFalse(self.password in output, 'the password is in the output of the build')
        return completed.returncode, output.replace(self.password, '<the password>')

    def configure(self, name, *options):
        folder = os.path.join(self.root, name)
        code, output = self.cmake(['-S', harness.SOURCE, '-B', folder, '-G', 'Ninja',
                                   '-DCMAKE_BUILD_TYPE=Release', '-DSETUP_BUILD_TESTS=OFF'] +
                                  list(options))
        self.assertEqual(0, code, output)
        return folder

    def test_without_the_option_the_build_signs_nothing(self):
        folder = self.configure('plain')
        with open(os.path.join(folder, 'build.ninja')) as f:
            self.assertNotIn('sign.sh', f.read())

    def test_the_build_signs_both_programs_after_the_size_check(self):
        folder = self.configure('signed', '-DSETUP_SIGN=ON')
        variables = {'SETUP_SIGN_CERT': self.cert, 'SETUP_SIGN_KEY': self.key,
                     'SETUP_SIGN_PASSWORD': self.password}
        code, output = self.cmake(['--build', folder, '--target', 'Setup', 'SetupCheck', '--', '-v'],
                                  variables)
        self.assertEqual(0, code, output[-3000:])
        link = [line for line in output.splitlines() if '-o bin/Setup.exe ' in line]
        self.assertEqual(1, len(link), 'one link of Setup.exe')
        self.assertIn('CheckSize.cmake', link[0])
        self.assertLess(link[0].index('CheckSize.cmake'), link[0].index('SignProgram.cmake'),
                        'the size check runs on the unsigned program')
        for name in ('Setup.exe', 'SetupCheck.exe'):
            path = os.path.join(folder, 'bin', name)
            completed = subprocess.run(['osslsigncode', 'verify', '-CAfile', self.cert, '-in', path],
                                       stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                       timeout=60)
            self.assertEqual(0, completed.returncode, completed.stdout + completed.stderr)
            self.assertIn('Message digest algorithm  : SHA256', completed.stdout)
            self.assertIn('Signed %s (SHA-256, no time stamp)' % path, output)
        self.assertLessEqual(unsigned_size(os.path.join(folder, 'bin', 'Setup.exe')), 192 * 1024)
        # The build keeps neither the password nor where the key lies.
        secret = self.password.encode()
        for place, _, names in os.walk(folder):
            for name in names:
                with open(os.path.join(place, name), 'rb') as f:
                    data = f.read()
                self.assertFalse(secret in data, 'the password is in ' + os.path.join(place, name))
                self.assertFalse(self.key.encode() in data,
                                 'the key path is in ' + os.path.join(place, name))
        # Asked for signing without a certificate, the build fails, and again on the next try,
        # rather than pass with an unsigned program.
        os.remove(os.path.join(folder, 'bin', 'Setup.exe'))
        for _ in range(2):
            code, output = self.cmake(['--build', folder, '--target', 'Setup'])
            self.assertNotEqual(0, code, output)
            self.assertIn('nothing to sign with', output)
            self.assertFalse(os.path.exists(os.path.join(folder, 'bin', 'Setup.exe')))


if __name__ == '__main__':
    unittest.main()
