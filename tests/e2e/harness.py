"""Runs the real Setup.exe under Wine in a setup folder of the test's own.

Everything here works on a Wine prefix of the test run (never ~/.wine): a template prefix per
architecture is made once under the build folder, and each scenario group gets a copy of it,
removed again afterwards. Setup.exe is started through the Launch helper, which hands back the
full 32-bit exit code (plain `wine` keeps only its low 8 bits).
"""
import fcntl
import getpass
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

try:
    import jsonschema
except ImportError:
    # A Python of its own (pyenv, a virtual environment) does not see the packages Debian
    # installs for its system Python: take Debian's copy, which tools/install-deps.sh installs.
    import sys
    sys.path.append('/usr/lib/python3/dist-packages')
    try:
        import jsonschema
    except ImportError:
        jsonschema = None
if jsonschema is None:
    raise ImportError('the end-to-end tests validate every result file and every SetupCheck --json '
                      'document against docs/schema and need python3-jsonschema '
                      '(apt-get install python3-jsonschema)') from None

BUILD = os.environ.get('SETUP_BUILD_DIR') or os.path.abspath(
    os.path.join(os.path.dirname(__file__), '..', '..', 'build'))
SOURCE = os.environ.get('SETUP_SOURCE_DIR') or os.path.abspath(
    os.path.join(os.path.dirname(__file__), '..', '..'))
WINE_ROOT = os.path.join(BUILD, 'wine', 'e2e')
SETUP_EXE = os.path.join(BUILD, 'bin', 'Setup.exe')
LAUNCH_EXE = os.path.join(BUILD, 'testbin', 'Launch.exe')
TEST_PACKAGE = os.path.join(BUILD, 'testbin', 'TestPackage.exe')
WININFO_EXE = os.path.join(BUILD, 'testbin', 'WinInfo.exe')
RESTART_STAND_IN = os.path.join(BUILD, 'testbin', 'SetupRestartStandIn.exe')
SESSION_STAND_IN = os.path.join(BUILD, 'testbin', 'SetupSessionStandIn.exe')
TESTBIN = os.path.join(BUILD, 'testbin')
FIXTURES = os.path.join(BUILD, 'fixtures')
SCREENSHOTS = os.path.join(BUILD, 'screenshots')

SCHEMAS = os.path.join(SOURCE, 'docs', 'schema')
RESULT_SCHEMA = 'result-file.schema.json'
CHECK_SCHEMA = 'setupcheck.schema.json'

GOOD_PRODUCT_CODE = '{6D1A2B3C-4E5F-4A6B-8C7D-9E0F1A2B3C4D}'
CAPTION = 'Vantrel Setup'
TIME_PREFIX = re.compile(r'^\[(\d{1,2})/(\d{1,2})/(\d{4}) (\d{2}):(\d{2}):(\d{2})\] ')
TIME_PREFIX_ANYWHERE = re.compile(r'\[\d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2}\] ')


def win_path(unix_path):
    """A Linux path as Windows programs under Wine see it, through drive Z:."""
    return 'Z:' + os.path.abspath(unix_path).replace('/', '\\')


_validators = {}


def schema_validator(name):
    """The validator of a schema of docs/schema, read and checked once per test process."""
    if name not in _validators:
        with open(os.path.join(SCHEMAS, name), encoding='utf-8') as f:
            schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schema)
        _validators[name] = jsonschema.Draft202012Validator(schema)
    return _validators[name]


def validate_document(document, schema, what):
    """Raises an AssertionError naming the document and what the schema says of it, unless the
    document matches; gives the document back."""
    errors = list(schema_validator(schema).iter_errors(document))
    if errors:
        error = jsonschema.exceptions.best_match(errors)
        place = ''.join('[%r]' % part for part in error.absolute_path) or 'the whole document'
        raise AssertionError('%s does not match %s: %s, at %s (%d error(s) in all)\n%s'
                             % (what, schema, error.message, place, len(errors),
                                json.dumps(document, ensure_ascii=False)[:2000]))
    return document


def result_document(path, what=None):
    """The result file Setup.exe wrote there, parsed and checked against its schema."""
    what = what or 'the result file ' + path
    with open(path, 'rb') as f:
        data = f.read()
    try:
        document = json.loads(data.decode('utf-8'))
    except ValueError as e:
        raise AssertionError('%s is not a JSON document (%s): %r' % (what, e, data[:200])) from None
    return validate_document(document, RESULT_SCHEMA, what)


def check_document(output, what='the output of SetupCheck --json'):
    """The document in SetupCheck --json's output, parsed and checked against its schema."""
    start, end = output.find('{'), output.rfind('}')
    try:
        if start < 0:
            raise ValueError('no object')
        document = json.loads(output[start:end + 1])
    except ValueError as e:
        raise AssertionError('%s is not a JSON document (%s): %r' % (what, e, output[:400])) from None
    return validate_document(document, CHECK_SCHEMA, what)


def split_command_line(command):
    """A Windows command line's arguments as a program's C runtime splits the plain ones the
    tests write: blanks apart, double quotes around blanks."""
    arguments, current, quoted, started = [], '', False, False
    for c in command:
        if c == '"':
            quoted, started = not quoted, True
        elif c in ' \t' and not quoted:
            if started:
                arguments.append(current)
            current, started = '', False
        else:
            current, started = current + c, True
    if started:
        arguments.append(current)
    return arguments


def _checker_json_run(args, extra_env):
    """Whether the program run is SetupCheck with --json among its own options (those before
    the settings path), started by itself or through the launcher."""
    argv = [str(a) for a in args]
    if argv and os.path.basename(argv[0]).lower() == 'launch.exe' and extra_env and \
            'SETUP_LAUNCH_COMMAND' in extra_env and 'SETUP_LAUNCH_COUNT' not in extra_env:
        argv = split_command_line(extra_env['SETUP_LAUNCH_COMMAND'])
    if not argv or re.split(r'[\\/]', argv[0])[-1].lower() != 'setupcheck.exe':
        return False
    options = []
    for argument in argv[1:]:
        if argument not in ('--json', '--pin'):
            break
        options.append(argument)
    return '--json' in options


def _base_env(prefix, arch):
    env = dict(os.environ)
    env.update({
        'WINEPREFIX': prefix,
        'WINEARCH': arch,
        'WINEDEBUG': '-all',
        'WINEDLLOVERRIDES': 'winemenubuilder.exe=d',
        # Debian's wineserver keeps its socket under TMPDIR; one folder for all of the run.
        'TMPDIR': os.path.join(WINE_ROOT, 'tmp'),
    })
    env.pop('DISPLAY', None)
    # Wine takes the user's UI language from the locale: every run speaks English unless its
    # test asks for another language, whatever the machine's locale is.
    for name in ('LC_ALL', 'LC_MESSAGES'):
        env.pop(name, None)
    env['LANG'] = 'C.UTF-8'
    return env


def _template(arch):
    """The booted template prefix of an architecture, made once for the whole build."""
    path = os.path.join(WINE_ROOT, 'template-' + arch)
    os.makedirs(os.path.join(WINE_ROOT, 'tmp'), exist_ok=True)
    with open(os.path.join(WINE_ROOT, 'template-%s.lock' % arch), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(path, '.setup-ready')):
            shutil.rmtree(path, ignore_errors=True)
            env = _base_env(path, arch)
            with open(os.devnull, 'w') as null:
                subprocess.run(['wineboot', '-i'], env=env, stdin=subprocess.DEVNULL,
                               stdout=null, stderr=null, check=False, timeout=300)
                # Wine draws the captions itself: there is no window manager under Xvfb.
                subprocess.run(['wine', 'reg', 'add', r'HKCU\Software\Wine\X11 Driver', '/v',
                                'Managed', '/d', 'N', '/f'], env=env, stdin=subprocess.DEVNULL,
                               stdout=null, stderr=null, check=False, timeout=120)
                subprocess.run(['wineserver', '-w'], env=env, check=False, timeout=300)
            open(os.path.join(path, '.setup-ready'), 'w').close()
        _install_wine_fonts(path)
    return path


# Debian's fonts-wine puts Wine's own fonts (Marlett, Tahoma, ...) in Wine's data folder, and
# this Wine looks for them only in the prefix's Fonts folder: without a copy there, the caption
# buttons show the letter that stands for Marlett's glyph. Checked for each template, so a
# template made before the fonts were installed gets them too.
WINE_FONTS = '/usr/share/wine/fonts'


def _install_wine_fonts(prefix_path):
    if not os.path.isdir(WINE_FONTS):
        return
    target = os.path.join(prefix_path, 'drive_c', 'windows', 'Fonts')
    os.makedirs(target, exist_ok=True)
    present = {name.lower() for name in os.listdir(target)}
    for name in os.listdir(WINE_FONTS):
        if name.lower() not in present:
            # Whole or not at all: another run may be copying the template meanwhile.
            partial = os.path.join(target, name + '.partial')
            shutil.copy(os.path.join(WINE_FONTS, name), partial)
            os.replace(partial, os.path.join(target, name))


# Windows' Tahoma, the font the shell dialog font stands for, has Greek and Hebrew and links to
# fonts of the East Asian scripts; Wine's Tahoma has Latin, Cyrillic and Arabic only and no
# links, so that the other scripts would be measured and drawn as boxes. Linked to the fonts of
# the machine: Noto Sans (Greek), Noto Sans Hebrew, WenQuanYi Micro Hei (Chinese, Japanese,
# Korean). Wine still draws Hebrew as boxes: it takes no linked font for text it lays out from
# right to left.
SHELL_FONT_LINKS = ['NotoSans-Regular.ttf,Noto Sans', 'NotoSansHebrew-Regular.ttf,Noto Sans Hebrew',
                    'wqy-microhei.ttc,WenQuanYi Micro Hei']
SYSTEM_LINK = r'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'


def link_shell_font(prefix):
    """Links Wine's Tahoma to the fonts of the scripts it lacks, for the programs the prefix
    starts afterwards."""
    code, output = prefix.wine(['reg', 'add', SYSTEM_LINK, '/v', 'Tahoma', '/t', 'REG_MULTI_SZ',
                                '/d', '\\0'.join(SHELL_FONT_LINKS), '/f'])
    if code != 0:
        raise AssertionError('cannot link the shell dialog font: ' + output)


class Prefix:
    """A Wine prefix of the test's own, copied from the template and removed at close."""

    def __init__(self, arch='win64'):
        self.arch = arch
        template = _template(arch)
        os.makedirs(os.path.join(WINE_ROOT, 'runs'), exist_ok=True)
        self.root = tempfile.mkdtemp(prefix=arch + '-', dir=os.path.join(WINE_ROOT, 'runs'))
        self.path = os.path.join(self.root, 'prefix')
        subprocess.run(['cp', '-a', template, self.path], check=True)
        self.display = None
        self.started = []
        # One server for the prefix's whole life: a server that ends between two quick runs
        # would refuse the next one ("Connection reset by peer").
        with open(os.devnull, 'w') as null:
            subprocess.run(['wineserver', '-p'], env=self.env(), stdout=null, stderr=null,
                           check=False, timeout=60)

    def env(self, extra=None):
        env = _base_env(self.path, self.arch)
        if self.display is not None:
            env['DISPLAY'] = self.display
        if extra:
            env.update(extra)
        return env

    def wine(self, args, extra_env=None, timeout=300, cwd=None):
        """Runs a program in the prefix; its output goes through files, never a pipe that
        Wine's background services would hold open."""
        out_path = os.path.join(self.root, 'wine-out.txt')
        with open(out_path, 'w') as out:
            completed = subprocess.run(['wine'] + list(args), env=self.env(extra_env),
                                       stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT, timeout=timeout, cwd=cwd)
        with open(out_path, errors='replace') as out:
            output = out.read()
        # Every document the checker writes for a pipeline is held to its schema, whatever
        # the test then looks at.
        if _checker_json_run(args, extra_env):
            command = (extra_env or {}).get('SETUP_LAUNCH_COMMAND') or ' '.join(map(str, args))
            check_document(output, 'the output of ' + command)
        return completed.returncode, output

    def start_wine(self, args, extra_env=None, cwd=None):
        with open(os.path.join(self.root, 'wine-bg-%d.txt' % time.monotonic_ns()), 'w') as out:
            process = subprocess.Popen(['wine'] + list(args), env=self.env(extra_env),
                                       stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT, cwd=cwd)
        self.started.append(process)
        return process

    def end_left_running(self):
        """Ends what a test started and left running (a test that failed half-way): a setup
        still waiting for an answer would hold the mutex and its window for the next test."""
        left = [p for p in self.started if p.poll() is None]
        self.started = []
        if left:
            self.kill_program('Setup.exe')
            for process in left:
                process.kill()
                process.wait(timeout=60)

    def unix_path(self, windows_path, cwd):
        """Where a Windows path of this prefix lies on Linux, through its drive letters; a
        relative path is taken from cwd. None for a path of another form."""
        match = re.match(r'^([A-Za-z]):[\\/](.*)$', windows_path)
        if match:
            base = os.path.join(self.path, 'dosdevices', match.group(1).lower() + ':')
            rest = match.group(2)
        elif re.match(r'^([A-Za-z]:|[\\/])', windows_path):
            return None
        else:
            base, rest = cwd, windows_path
        return os.path.join(base, *[part for part in re.split(r'[\\/]', rest) if part])

    def windows_env(self, extra_env=None):
        """The environment a program of this prefix sees, for expanding references as it does:
        Wine's own folders over Linux's, then the run's; the launcher's TEMP last."""
        env = dict(os.environ)
        temp = 'C:\\users\\%s\\Temp' % getpass.getuser()
        env.update({'TEMP': temp, 'TMP': temp, 'WINDIR': 'C:\\windows',
                    'SYSTEMROOT': 'C:\\windows', 'SYSTEMDRIVE': 'C:'})
        env.update(extra_env or {})
        if 'SETUP_LAUNCH_TEMP' in env:
            env['TEMP'] = env['TMP'] = env['SETUP_LAUNCH_TEMP']
        return {k.upper(): v for k, v in env.items()}

    @property
    def drive_c(self):
        return os.path.join(self.path, 'drive_c')

    @property
    def temp_dir(self):
        """The folder GetTempPathW names in this prefix."""
        return os.path.join(self.drive_c, 'users', getpass.getuser(), 'Temp')

    def system32_dir(self):
        """Where a 32-bit program's system folder lies: syswow64 on 64-bit Windows."""
        windows = os.path.join(self.drive_c, 'windows')
        return os.path.join(windows, 'syswow64' if self.arch == 'win64' else 'system32')

    def reg_export(self, key):
        """The key's values exactly as the registry holds them (reg export writes UTF-16;
        reg query is lossy for text outside ASCII). None when the key does not exist."""
        out = os.path.join(self.root, 'export.reg')
        if os.path.exists(out):
            os.remove(out)
        code, _ = self.wine(['reg', 'export', key, win_path(out), '/y'])
        if code != 0 or not os.path.exists(out):
            return None
        with open(out, 'rb') as f:
            data = f.read()
        return data.decode('utf-16') if data[:2] in (b'\xff\xfe', b'\xfe\xff') else data.decode('latin-1')

    def set_windows_version(self, version):
        """Makes Wine report that Windows (win98, nt40, win2k, winxp, win7, ...) to the
        programs started afterwards; None goes back to the prefix's own."""
        key = r'HKCU\Software\Wine'
        if version is None:
            self.wine(['reg', 'delete', key, '/v', 'Version', '/f'])
        else:
            code, out = self.wine(['reg', 'add', key, '/v', 'Version', '/d', version, '/f'])
            if code != 0:
                raise AssertionError('cannot set the Windows version: ' + out)

    def set_product_suite(self, strings):
        """Writes the ProductSuite multi-string of old Windows NT; None removes it."""
        key = r'HKLM\System\CurrentControlSet\Control\ProductOptions'
        if strings is None:
            self.wine(['reg', 'delete', key, '/v', 'ProductSuite', '/f'])
            return
        code, out = self.wine(['reg', 'add', key, '/v', 'ProductSuite', '/t', 'REG_MULTI_SZ',
                               '/d', '\\0'.join(strings), '/f'])
        if code != 0:
            raise AssertionError('cannot write ProductSuite: ' + out)

    def kill_program(self, fragment):
        """Kills, as abruptly as a crash, the Wine processes of this prefix whose command line
        holds the fragment. Returns how many there were."""
        killed = 0
        for pid in os.listdir('/proc'):
            if not pid.isdigit():
                continue
            try:
                with open('/proc/%s/cmdline' % pid, 'rb') as f:
                    cmdline = f.read().replace(b'\0', b' ').decode('utf-8', 'replace')
                with open('/proc/%s/environ' % pid, 'rb') as f:
                    environ = f.read().split(b'\0')
            except OSError:
                continue
            if fragment in cmdline and ('WINEPREFIX=' + self.path).encode() in environ:
                try:
                    os.kill(int(pid), 9)
                    killed += 1
                except OSError:
                    pass
        return killed

    def msiexec(self, *args):
        return self.wine(['msiexec'] + list(args))[0]

    def product_installed(self, code=GOOD_PRODUCT_CODE, marker=('SetupTestGood', 'payload.txt')):
        """Whether the test product is on the machine: its registration with Windows Installer
        and its installed file must agree."""
        registered = self.reg_export(
            r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' + '\\' + code) is not None
        files = any(os.path.exists(os.path.join(self.drive_c, d, *marker))
                    for d in ('Program Files (x86)', 'Program Files'))
        if registered != files:
            raise AssertionError('the product is half installed: registered %s, files %s'
                                 % (registered, files))
        return registered

    def restart(self):
        """The machine's restart: the wineserver stops, and the next program boots the prefix
        again (volatile keys are gone, the boot time moves). A server is kept alive afterwards,
        as at the start, so that no idle exit restarts it again."""
        with open(os.devnull, 'w') as null:
            subprocess.run(['wineserver', '-k'], env=self.env(), stdout=null, stderr=null,
                           check=False, timeout=120)
            subprocess.run(['wineserver', '-w'], env=self.env(), stdout=null, stderr=null,
                           check=False, timeout=120)
            subprocess.run(['wineserver', '-p'], env=self.env(), stdout=null, stderr=null,
                           check=False, timeout=60)
            subprocess.run(['wine', 'wineboot'], env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=null, stderr=null, check=False, timeout=300)

    def close(self):
        with open(os.devnull, 'w') as null:
            subprocess.run(['wineserver', '-k'], env=self.env(), stdout=null, stderr=null,
                           check=False, timeout=120)
        shutil.rmtree(self.root, ignore_errors=True)


class PrefixTestCase(unittest.TestCase):
    """Cases that share one Wine prefix of their own: made before the first, removed after the last."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = Prefix()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def run(self, result=None):
        try:
            return super().run(result)
        finally:
            self.prefix.end_left_running()


class DisplayPrefixTestCase(unittest.TestCase):
    """A case with a private X server and a Wine prefix of its own whose programs draw there."""

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)
        self.prefix = Prefix()
        self.prefix.display = self.display.name
        self.addCleanup(self.prefix.close)


class RunResult:
    def __init__(self, code, folder):
        self.code = code
        self.folder = folder

    def log_text(self):
        return self.folder.log_text()

    def log(self):
        return self.folder.log_messages()

    def entries(self):
        return self.folder.log_entries()


class SetupFolder:
    """A fresh setup folder: Setup.exe, a setup.ini and packages."""

    def __init__(self, prefix, ini, packages=None, name='setup disk', ini_name='setup.ini',
                 program=SETUP_EXE):
        self.prefix = prefix
        self.root = tempfile.mkdtemp(prefix='folder-', dir=prefix.root)
        self.path = os.path.join(self.root, name)
        os.makedirs(self.path)
        shutil.copy(program, os.path.join(self.path, 'Setup.exe'))
        self.log_path = os.path.join(self.root, 'setup.log')
        self.record = os.path.join(self.root, 'calls.txt')
        self.settings_files = set()
        for target, source in (packages or {}).items():
            shutil.copy(source, os.path.join(self.path, target))
        if ini is not None:
            self.write_ini(ini, ini_name)

    def fill(self, text):
        """Replaces {log}, {record}, {folder} and {root} with Windows paths of this run."""
        return (text.replace('{log}', win_path(self.log_path))
                .replace('{record}', win_path(self.record))
                .replace('{folder}', win_path(self.path))
                .replace('{root}', win_path(self.root)))

    def write_ini(self, text, name='setup.ini', where=None):
        path = os.path.join(where or self.path, name)
        self.settings_files.add(path)
        body = self.fill(text).replace('\r\n', '\n').replace('\n', '\r\n')
        with open(path, 'w', encoding='cp1252', newline='') as f:
            f.write(body)
        return path

    def setup_command(self, arguments='', program=None):
        exe = program or '"%s"' % win_path(os.path.join(self.path, 'Setup.exe'))
        return ('%s %s' % (exe, self.fill(arguments))).rstrip()

    def _launch_env(self, arguments, extra_env, program=None):
        result_path = os.path.join(self.root, 'exit-code.txt')
        if os.path.exists(result_path):
            os.remove(result_path)
        env = {'SETUP_LAUNCH_COMMAND': self.setup_command(arguments, program),
               'SETUP_LAUNCH_RESULT': win_path(result_path)}
        env.update(extra_env or {})
        return env, result_path

    def result_files(self, env, cwd):
        """The result files the folder's settings files name (SETUP_RESULT_FILE of [SETUP]), as
        Linux paths, with the environment references a run with that environment expands."""
        settings = set(self.settings_files)
        settings.update(os.path.join(self.path, n) for n in os.listdir(self.path)
                        if n.lower().endswith('.ini'))
        windows_env = self.prefix.windows_env(env)
        paths = set()
        for path in settings:
            try:
                with open(path, encoding='cp1252', errors='replace') as f:
                    lines = f.read().splitlines()
            except OSError:
                continue
            section = None
            for line in lines:
                line = line.strip()
                if line.startswith('[') and line.endswith(']'):
                    section = line[1:-1].strip().upper()
                    continue
                key, equals, value = line.partition('=')
                if section != 'SETUP' or not equals or key.strip().upper() != 'SETUP_RESULT_FILE':
                    continue
                value = re.sub(r'%([^%]+)%', lambda m: windows_env.get(m.group(1).upper(), m.group(0)),
                               value.strip())
                unix = self.prefix.unix_path(value, cwd) if value else None
                if unix:
                    paths.add(unix)
        return paths

    @staticmethod
    def _file_state(path):
        """What a file holds and which file it is; None for no file, or for a link (the tests
        plant those)."""
        try:
            if os.path.islink(path) or not os.path.isfile(path):
                return None
            with open(path, 'rb') as f:
                return os.stat(path).st_ino, f.read()
        except OSError:
            return None

    def _before_run(self, env, cwd):
        return {p: self._file_state(p) for p in self.result_files(env, cwd)}

    def _after_run(self, before):
        """Holds each result file the run wrote to the schema. A file as it was before the run
        is not the run's: the test's own, planted there, or one already held to it."""
        for path, state in before.items():
            now = self._file_state(path)
            if now is not None and now != state:
                result_document(path, 'the result file %s of the run' % path)

    def run(self, arguments='', extra_env=None, timeout=300, cwd=None, program=None):
        """Runs Setup.exe of this folder, or the program given by its Windows path."""
        env, result_path = self._launch_env(arguments, extra_env, program)
        before = self._before_run(env, cwd or self.root)
        code, output = self.prefix.wine([LAUNCH_EXE], extra_env=env, timeout=timeout,
                                        cwd=cwd or self.root)
        result = RunResult(self._read_code(result_path, code, output), self)
        self._after_run(before)
        return result

    def run_many(self, count, arguments='', timeout=300):
        """Starts Setup.exe of this folder count times at one moment; gives their exit codes."""
        env, result_path = self._launch_env(arguments, {'SETUP_LAUNCH_COUNT': str(count)})
        before = self._before_run(env, self.root)
        code, output = self.prefix.wine([LAUNCH_EXE], extra_env=env, timeout=timeout, cwd=self.root)
        if not os.path.exists(result_path):
            raise AssertionError('the launcher left no exit codes (%s): %s' % (code, output))
        with open(result_path) as f:
            codes = [int(v) for v in f.read().split()]
        self._after_run(before)
        return codes

    def start(self, arguments='', extra_env=None, cwd=None):
        """Starts Setup.exe and returns a handle whose wait() gives the run's result."""
        env, result_path = self._launch_env(arguments, extra_env)
        before = self._before_run(env, cwd or self.root)
        process = self.prefix.start_wine([LAUNCH_EXE], extra_env=env, cwd=cwd or self.root)
        folder = self

        class Running:
            def wait(self, timeout=300):
                process.wait(timeout=timeout)
                result = RunResult(folder._read_code(result_path, process.returncode, ''), folder)
                folder._after_run(before)
                return result

            def poll(self):
                return process.poll()

        return Running()

    @staticmethod
    def _read_code(result_path, launcher_code, output):
        if not os.path.exists(result_path):
            raise AssertionError('the launcher left no exit code (launcher %s): %s'
                                 % (launcher_code, output))
        with open(result_path) as f:
            text = f.read().strip()
        if not text.isdigit():
            raise AssertionError('Setup.exe did not start: %s' % text)
        return int(text)

    def log_text(self, path=None):
        with open(path or self.log_path, 'rb') as f:
            data = f.read()
        if data.startswith(b'\xff\xfe'):
            raise AssertionError('the log begins with a byte-order mark')
        return data.decode('utf-16-le')

    def log_messages(self, path=None):
        """The log's lines without their time prefixes; each prefix is checked."""
        text = self.log_text(path)
        lines = re.findall(r'.*?\r\n|.+$', text, flags=re.S)
        messages = []
        for line in lines:
            if line == '\r\n':
                messages.append(line)
                continue
            match = TIME_PREFIX.match(line)
            if not match:
                raise AssertionError('a log line without its time prefix: %r' % line)
            messages.append(line[match.end():])
        return messages

    def log_entries(self, path=None):
        """The log's entries without their time prefixes: an entry runs from one time prefix
        to the next, so a text without a line end shares its line with the next entry, and a
        text with line ends inside stays one entry."""
        text = self.log_text(path)
        starts = [m.start() for m in TIME_PREFIX_ANYWHERE.finditer(text)]
        if not starts or starts[0] != 0:
            raise AssertionError('the log does not begin with a time prefix: %r' % text[:80])
        entries = []
        for begin, end in zip(starts, starts[1:] + [len(text)]):
            entry = text[begin:end]
            entries.append(entry[TIME_PREFIX.match(entry).end():])
        return entries

    def recorded_calls(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding='utf-8') as f:
            return [line.rstrip('\n') for line in f]


HEADER = re.compile(r'^=== Installation started on (.+) by (.+) ===\r\n$')
FOOTER = '=== Installation ended ===\r\n'


def strip_frame(testcase, messages):
    """Checks the header and footer of one run's lines and gives the lines between."""
    testcase.assertGreaterEqual(len(messages), 2, messages)
    match = HEADER.match(messages[0])
    testcase.assertIsNotNone(match, 'header: %r' % messages[0])
    testcase.assertEqual(getpass.getuser(), match.group(2), 'the header names the user')
    testcase.assertEqual(FOOTER, messages[-1])
    return messages[1:-1]


def error_line(code):
    """The start of a LogError line; the system's text after it differs between systems."""
    return '[Error: %d] ' % code


def normalize_errors(messages):
    """Replaces the system text of each error line by '…', keeping the code."""
    out = []
    for m in messages:
        match = re.match(r'^(\[Error: -?\d+\] ).*', m, flags=re.S)
        out.append(match.group(1) + '…' if match else m)
    return out


class Display:
    """A private X server for the tests that show windows."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_fd), '-screen', '0', '1024x768x24', '-nolisten',
             'tcp'], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b''
        with os.fdopen(read_fd, 'rb') as r:
            while not number.endswith(b'\n'):
                chunk = r.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise RuntimeError('Xvfb did not start')
        self.name = ':' + number.decode().strip()

    def env(self):
        env = dict(os.environ)
        env['DISPLAY'] = self.name
        return env

    def xdotool(self, *args, timeout=60):
        completed = subprocess.run(['xdotool'] + list(args), env=self.env(),
                                   capture_output=True, text=True, timeout=timeout)
        return completed.returncode, completed.stdout

    def screenshot(self, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, name + '.png')
        xwd = subprocess.run(['xwd', '-root', '-silent', '-display', self.name],
                             capture_output=True, check=True)
        pnm = subprocess.run(['xwdtopnm'], input=xwd.stdout, capture_output=True, check=True)
        png = subprocess.run(['pnmtopng'], input=pnm.stdout, capture_output=True, check=True)
        with open(path, 'wb') as f:
            f.write(png.stdout)
        return path

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def find_process(prefix_path, name):
    """The Linux process id of a Windows program of that file name in the prefix, or None."""
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmdline = f.read()
            if name.encode() not in cmdline or b'Launch.exe' in cmdline:
                continue
            with open('/proc/%s/environ' % pid, 'rb') as f:
                if ('WINEPREFIX=' + prefix_path).encode() not in f.read().split(b'\0'):
                    continue
            return int(pid)
        except OSError:
            continue
    return None


def cpu_seconds(pid):
    """User and system processor time of a Linux process so far."""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line; here 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def window_info(prefix, caption=CAPTION):
    """The windows of that caption and their controls, as WinInfo lists them."""
    code, output = prefix.wine([WININFO_EXE, caption], timeout=60)
    windows = []
    work_area = None
    for line in output.splitlines():
        if line.startswith('workarea '):
            work_area = tuple(int(v) for v in line.split()[1].split(','))
            continue
        kind, _, rest = line.partition(' ')
        if kind not in ('window', 'control'):
            continue
        fields = {'handle': rest.split(' ', 1)[0]}
        text_part = ''
        if ' text=' in rest:
            rest, text_part = rest.split(' text=', 1)
            fields['text'] = re.sub(r'\\(.)', lambda m: {'r': '\r', 'n': '\n'}.get(
                m.group(1), m.group(1)), text_part)
        for item in rest.split(' ')[1:]:
            key, _, value = item.partition('=')
            fields[key] = value
        fields['rect'] = tuple(int(v) for v in fields['rect'].split(','))
        fields['visible'] = fields.get('visible') == '1'
        if kind == 'window':
            fields['controls'] = []
            windows.append(fields)
        elif windows:
            fields['id'] = int(fields['id'])
            windows[-1]['controls'].append(fields)
    return windows, work_area


class Release:
    """A file whose appearance ends the test programs started with its argument (/until:):
    a holder holds until the test has seen what it waits for, never for a fixed time that a
    busy machine may use up before the program under test has even started."""

    def __init__(self, root, name='release'):
        self.path = os.path.join(root, '%s-%d' % (name, time.monotonic_ns()))

    @property
    def argument(self):
        return '/until:' + win_path(self.path)

    def __call__(self):
        open(self.path, 'w').close()


def temporary_logs_holding(prefix, text):
    """The run logs in the prefix's temporary folder (UTF-16) that hold the text by now."""
    found = []
    for name in os.listdir(prefix.temp_dir) if os.path.isdir(prefix.temp_dir) else []:
        if not (name.startswith('vts') and name.endswith('.tmp')):
            continue
        try:
            with open(os.path.join(prefix.temp_dir, name), 'rb') as f:
                data = f.read()
        except OSError:
            continue
        if text in data[:len(data) & ~1].decode('utf-16-le', 'replace'):
            found.append(name)
    return found


def check_plan(prefix, folder, settings='setup.ini'):
    """SetupCheck's --json plan of the folder's settings: its exit code and the document, held
    to its schema."""
    check = os.path.join(BUILD, 'bin', 'SetupCheck.exe')
    out = os.path.join(folder.root, 'check-code.txt')
    _, output = prefix.wine([LAUNCH_EXE], extra_env={
        'SETUP_LAUNCH_RESULT': win_path(out),
        'SETUP_LAUNCH_COMMAND': '"%s" --json "%s"' % (
            win_path(check), win_path(os.path.join(folder.path, settings)))})
    with open(out) as f:
        code = int(f.read().strip())
    return code, check_document(output)


def wait_for(predicate, timeout=60, interval=0.2, what='condition'):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError('timed out waiting for ' + what)


def package_ini(section, name, command, args='', **keys):
    lines = ['[%s]' % section, 'PRODUCT_NAME=%s' % name, 'INSTALL_CMD=%s' % command]
    if args is not None:
        lines.append('INSTALL_CMD_ARGS=%s' % args)
    for key, value in keys.items():
        lines.append('%s=%s' % (key, value))
    return '\n'.join(lines) + '\n'
