"""Every language the build packs, and English, in the windows of a real run: Setup.exe under
Wine with the user's UI language set through the Linux locale, its windows on a private X
server read back through WinInfo. The texts expected are those of the language files
themselves (that they fit their controls, test_languages_fit measures); Arabic and Hebrew
windows are mirrored; the log and the result file keep English."""
import os
import shutil
import unittest

import harness
from harness import wait_for
from languages import (ENGLISH, LANGUAGES, REQUIRED, PRODUCT, PACKAGE, PKG, NOTICE_TEXT, OK, CANCEL,
                       APPS_LIST, APPS_STATUS, CLOSE_THEM, RETRY, WindowsCase, by_interface,
                       settings, ui)

EVERY_LANGUAGE = [ENGLISH] + list(LANGUAGES.values())


class EachLanguageTest(WindowsCase):
    def test_the_required_languages_are_packed(self):
        self.assertEqual([], [tag for tag in REQUIRED if tag not in LANGUAGES])

    def test_the_notice_and_the_progress_window(self):
        for lang in EVERY_LANGUAGE:
            with self.subTest(lang.tag):
                release = harness.Release(self.prefix.root)
                folder = self.folder(settings('SETUP_STARTUP_MESSAGE=YES\n',
                                              args=release.argument + ' /record:{record}'))
                with self.ended_on_failure(folder.start(extra_env=ui(lang.locale))) as running:
                    try:
                        # Found by its caption: text 101, never translated.
                        notice = wait_for(self.notice, what='the notice in %s' % lang.tag)
                        self.assertEqual(lang.text(123, PRODUCT), self.control(notice, NOTICE_TEXT)['text'])
                        self.assertEqual([lang.text(148), lang.text(106)],
                                         [self.control(notice, OK)['text'], self.control(notice, CANCEL)['text']])
                        self.assertEqual(lang.right_to_left, self.mirrored(notice), 'the notice mirrored')
                        self.click(self.control(notice, OK))
                        status = lang.text(102, PACKAGE)
                        window = wait_for(lambda: self.progress(status),
                                          what='the progress window in %s' % lang.tag)
                        self.assertEqual(lang.text(106), self.control(window, CANCEL)['text'])
                        self.assertEqual(lang.right_to_left, self.mirrored(window),
                                         'the progress window mirrored')
                    finally:
                        release()
                    self.assertEqual(0, running.wait(timeout=120).code)
                entries = harness.strip_frame(self, folder.log_entries())
                if lang is ENGLISH:
                    self.assertFalse([e for e in entries if 'The setup speaks' in e], entries)
                else:
                    self.assertEqual(by_interface(lang), entries[0])
                self.assertEqual('Installation succeeded: %s\r\n' % PACKAGE, entries[-1])

    def test_a_refusal_box_while_the_log_and_the_result_file_keep_english(self):
        english = ENGLISH.text(122, PRODUCT)
        for lang in EVERY_LANGUAGE:
            with self.subTest(lang.tag):
                box, entries, document = self.shown_refusal(
                    settings('SETUP_STARTUP_MESSAGE=YES\nSETUP_OSMAJVER=99\n'), ui(lang.locale))
                self.assertEqual([lang.text(122, PRODUCT).rstrip('\r\n')], self.box_text(box))
                self.assertEqual(([] if lang is ENGLISH else [by_interface(lang)]) + [english], entries)
                self.assertEqual(english.rstrip('\r\n'), document['refusal'])

    def answered(self, status):
        """The window of the programs in use once it shows that status and takes clicks again."""
        window = self.window_with(APPS_LIST)
        if window and self.control(window, APPS_STATUS)['text'] == status and \
                self.control(window, CLOSE_THEM)['enabled'] == '1':
            return window
        return None

    def test_the_programs_in_use_and_the_abort_message(self):
        """A program that holds the package's files and will not close: the window lists it,
        Retry says it still runs, Close them that it did not close, Cancel aborts the run."""
        apps = os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'Demo')
        os.makedirs(apps, exist_ok=True)
        shutil.copy(PKG, os.path.join(apps, 'app.exe'))
        started = os.path.join(self.prefix.root, 'app-started.txt')
        app = self.prefix.start_wine([r'C:\Program Files (x86)\Demo\app.exe', '/window:Stubborn',
                                      '/ignoreclose', '/delay:300000', '/record:' + harness.win_path(started)])
        self.addCleanup(lambda: (app.kill(), app.wait(timeout=60)))
        wait_for(lambda: os.path.exists(started), what='the program in use')
        ini = settings('SETUP_CLOSE_APPS_WAIT=1\n').replace(
            'INSTALL_CMD_ARGS=/record:{record}\n',
            'INSTALL_CMD_ARGS=/record:{record}\nINSTALL_CLOSE_APPS=app.exe\n'
            'INSTALL_CLOSE_APPS_IN=%ProgramFiles%\\Demo\n')
        for lang in EVERY_LANGUAGE:
            with self.subTest(lang.tag):
                folder = self.folder(ini)
                with self.ended_on_failure(folder.start(extra_env=ui(lang.locale))) as running:
                    window = wait_for(lambda: self.window_with(APPS_LIST),
                                      what='the programs in use in %s' % lang.tag)
                    self.assertEqual(lang.text(140, PACKAGE), self.control(window, NOTICE_TEXT)['text'])
                    self.assertEqual('Stubborn|', self.control(window, APPS_LIST)['text'])
                    self.assertEqual([lang.text(142), lang.text(143), lang.text(144)],
                                     [self.control(window, n)['text'] for n in (CLOSE_THEM, RETRY, CANCEL)])
                    self.assertEqual(lang.right_to_left, self.mirrored(window), 'mirrored')
                    for button, text, what in ((RETRY, 147, 'Retry'), (CLOSE_THEM, 146, 'Close them')):
                        self.click(self.control(window, button))
                        window = wait_for(lambda: self.answered(lang.text(text)),
                                          what='the status after %s in %s' % (what, lang.tag))
                    self.click(self.control(window, CANCEL))
                    box = wait_for(self.box, what='the abort message')
                    self.assertEqual([lang.text(125, PRODUCT, harness.win_path(folder.log_path)).rstrip('\r\n')],
                                     self.box_text(box))
                    self.click_button(box)
                    self.assertEqual(1603, running.wait(timeout=120).code)
                self.assertEqual([], folder.recorded_calls())


if __name__ == '__main__':
    unittest.main()
