"""What the language tests share: every language's texts as its file holds them (English as
Setup.rc does), the environment of a user who reads Windows in a language, and the windows of a
run read back through WinInfo on a private X server.

Wine takes the user's UI language from the Linux locale: LC_MESSAGES names it, and LANG=C.UTF-8
keeps the code page the settings files are read in."""
import contextlib
import os
import re

import harness
from harness import package_ini, wait_for

PKG = harness.TEST_PACKAGE
LANGUAGES_DIR = os.path.join(harness.SOURCE, 'Setup', 'res', 'languages')
RC = os.path.join(harness.SOURCE, 'Setup', 'res', 'Setup.rc')
LANGUAGE_STAND_IN = os.path.join(harness.TESTBIN, 'SetupLanguageStandIn.exe')

PRODUCT = 'Demo Product'
PACKAGE = 'Demo Package'
LAYOUT_RTL = 0x00400000
PROGRESS_BAR, STATUS, NOTICE_TEXT = 1001, 1002, 1004
APPS_LIST, APPS_STATUS, CLOSE_THEM, RETRY = 1201, 1202, 1203, 1204
OK, CANCEL = 1, 2
# The languages every build is to speak: a folder without one of them is a fault of the
# build, not a case to pass over.
REQUIRED = ('de-DE', 'ja-JP', 'ar-SA', 'he-IL', 'zh-TW', 'ru-RU')
RIGHT_TO_LEFT = ('ar', 'he')


def unescape(text):
    return re.sub(r'\\(.)', lambda m: {'n': '\r\n', '\\': '\\'}.get(m.group(1), m.group(0)), text)


def english_texts():
    """The string table of Setup.rc, as the program holds it."""
    with open(RC, encoding='utf-8') as f:
        table = re.search(r'^STRINGTABLE\s*\nBEGIN\n(.*?)^END', f.read(), re.M | re.S).group(1)
    return {int(n): t.replace('""', '"').replace('\\r', '\r').replace('\\n', '\n')
            for n, t in re.findall(r'^\s+(\d+)\s+"((?:[^"]|"")*)"\s*$', table, re.M)}


class Language:
    def __init__(self, tag, langid, texts):
        self.tag, self.langid, self.texts = tag, langid, texts

    @property
    def locale(self):
        return self.tag.replace('-', '_') + '.UTF-8'

    @property
    def right_to_left(self):
        return self.tag.split('-')[0] in RIGHT_TO_LEFT

    def text(self, number, *inserts):
        return self.texts[number] % inserts if inserts else self.texts[number]

    def __repr__(self):
        return self.tag


def read_language(path):
    tag, langid, texts = None, None, {}
    with open(path, encoding='utf-8') as f:
        for line in f.read().split('\n'):
            if not line or line.startswith('#'):
                continue
            match = re.match(r'^language (\S+) 0x([0-9A-Fa-f]{4})$', line)
            if match:
                tag, langid = match.group(1), int(match.group(2), 16)
                continue
            number, _, text = line.partition(' ')
            texts[int(number)] = unescape(text)
    return Language(tag, langid, texts)


ENGLISH = Language('en-US', 0x0409, english_texts())
LANGUAGES = {language.tag: language for language in
             (read_language(os.path.join(LANGUAGES_DIR, name))
              for name in sorted(os.listdir(LANGUAGES_DIR)) if name.endswith('.txt'))} \
    if os.path.isdir(LANGUAGES_DIR) else {}


def language(tag):
    if tag == ENGLISH.tag:
        return ENGLISH
    if tag not in LANGUAGES:
        raise AssertionError('no texts of %s in %s' % (tag, LANGUAGES_DIR))
    return LANGUAGES[tag]


def ui(locale):
    """The environment of a user who reads Windows in that language."""
    return {'LANG': 'C.UTF-8', 'LC_MESSAGES': locale}


def speaks(tag, langid, why):
    return "[Info] The setup speaks %s (0x%04x): %s\r\n" % (tag, langid, why)


def by_interface(lang):
    return speaks(lang.tag, lang.langid, "the user's interface language")


def settings(extra='', silent=False, args='/record:{record}', result=True, own_texts=''):
    head = ('[SETUP]\nSETUP_PRODUCT_NAME=%s\nSETUP_PRODUCT_NAMES=Pkg\nSETUP_LOG={log}\n' % PRODUCT +
            ('SETUP_UI_MODE=SILENT\n' if silent else '') +
            ('SETUP_RESULT_FILE={root}\\result.json\n' if result else '') + extra)
    return head + package_ini('Pkg', PACKAGE, 'pkg.exe', args) + own_texts


class WindowsCase(harness.PrefixTestCase):
    """Runs in one prefix whose windows show on a display of the class's own, with the shell
    dialog font linked to the fonts of the other languages' scripts."""

    @classmethod
    def setUpClass(cls):
        cls.display = harness.Display()
        try:
            super().setUpClass()
        except BaseException:
            cls.display.close()
            raise
        cls.prefix.display = cls.display.name
        harness.link_shell_font(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            cls.display.close()

    def folder(self, ini, program=harness.SETUP_EXE, raw=None):
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG}, program=program)
        if raw is not None:
            with open(os.path.join(folder.path, 'setup.ini'), 'wb') as f:
                f.write(raw(folder))
        return folder

    def result_document(self, folder):
        return harness.result_document(os.path.join(folder.root, 'result.json'))

    # --- the windows, as WinInfo reads them back

    def visible(self, caption):
        return [w for w in harness.window_info(self.prefix, caption)[0] if w['visible']]

    @staticmethod
    def has(window, number):
        return any(c['id'] == number for c in window['controls'])

    @staticmethod
    def control(window, number):
        for c in window['controls']:
            if c['id'] == number:
                return c
        raise AssertionError('no control %d in %r' % (number, window))

    def notice(self, caption=harness.CAPTION):
        return self.window_with(NOTICE_TEXT, caption)

    def progress(self, status, caption=harness.CAPTION):
        for w in self.visible(caption):
            if self.has(w, PROGRESS_BAR) and self.control(w, STATUS).get('text') == status:
                return w
        return None

    def box(self, caption=harness.CAPTION):
        for w in self.visible(caption):
            if not (self.has(w, PROGRESS_BAR) or self.has(w, NOTICE_TEXT)) and \
                    any(c['class'] == 'Button' for c in w['controls']):
                return w
        return None

    @staticmethod
    def box_text(box):
        return [c['text'].rstrip('\r\n') for c in box['controls']
                if c['class'] == 'Static' and c.get('text')]

    @staticmethod
    def mirrored(window):
        return bool(int(window['exstyle'], 16) & LAYOUT_RTL)

    def click(self, control):
        left, top, right, bottom = control['rect']
        code, _ = self.display.xdotool('mousemove', '--sync', str((left + right) // 2),
                                  str((top + bottom) // 2), 'click', '1')
        self.assertEqual(0, code)
        # Off again: a pointer already where the next window's button comes gives it no
        # motion, and Wine takes the click of such a pointer late.
        self.display.xdotool('mousemove', '--sync', '0', '0')

    def window_with(self, control, caption=harness.CAPTION):
        """The one window of the run that has that control, or None."""
        found = [w for w in self.visible(caption) if self.has(w, control)]
        return found[0] if len(found) == 1 else None

    def click_button(self, box):
        self.click([c for c in box['controls'] if c['class'] == 'Button'][0])

    @contextlib.contextmanager
    def ended_on_failure(self, running):
        """A run a failed case leaves waiting is ended, so that the next case's run is not
        refused for it, nor its window taken for the next one's."""
        try:
            yield running
        except BaseException:
            self.prefix.kill_program('Setup.exe')
            try:
                running.wait(timeout=60)
            except Exception:
                pass
            raise

    # --- runs that show one window each

    def shown_notice(self, ini, env, caption=harness.CAPTION, program=harness.SETUP_EXE, raw=None):
        """The notice a run shows (its window and its log), the run then cancelled there."""
        folder = self.folder(ini, program, raw)
        with self.ended_on_failure(folder.start(extra_env=env)) as running:
            window = wait_for(lambda: self.notice(caption),
                              what='the notice with the caption %r' % caption)
            self.click(self.control(window, CANCEL))
            self.assertEqual(1603, running.wait(timeout=120).code)
        self.assertEqual([], folder.recorded_calls())
        return window, harness.strip_frame(self, folder.log_entries())

    def shown_refusal(self, ini, env, caption=harness.CAPTION):
        """The Windows-version refusal's box of a quiet run, its log and its result file."""
        folder = self.folder(ini)
        with self.ended_on_failure(folder.start('/Q', extra_env=env)) as running:
            box = wait_for(lambda: self.box(caption), what='the refusal box')
            self.click_button(box)
            self.assertEqual(1603, running.wait(timeout=120).code)
        return box, harness.strip_frame(self, folder.log_entries()), self.result_document(folder)
