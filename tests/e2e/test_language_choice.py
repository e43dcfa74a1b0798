"""Which language a run speaks and what it shows there, for real under Wine: SETUP_LANGUAGE over
the user's UI language, the primary language of a region without texts of its own, English for
a language without texts; the engineer's own texts of the settings file; a German run's log and
result file those of the English run but for one line. What Wine cannot show, a UI language
other than the regional format and a Windows without the UI-language call, through
SetupLanguageStandIn.exe."""
import os
import unittest

import harness
from harness import package_ini, wait_for
from languages import (ENGLISH, PRODUCT, PACKAGE, PKG, NOTICE_TEXT, OK, CANCEL, LANGUAGE_STAND_IN,
                       WindowsCase, by_interface, language, settings, speaks, ui, unescape)


class EnglishLogTest(harness.PrefixTestCase):
    """The log and the result file of a run in another language are those of the English run:
    a failure with its rollback, run three times in one folder."""

    def run_in(self, folder, env):
        for path in (folder.log_path, os.path.join(folder.root, 'result.json')):
            if os.path.exists(path):
                os.remove(path)
        result = folder.run(extra_env=env)
        self.assertEqual(1603, result.code)
        entries = result.entries()
        self.assertRegex(entries[0], harness.HEADER)
        return (harness.normalize_errors(entries[1:]),
                harness.result_document(os.path.join(folder.root, 'result.json')))

    def test_a_german_run_logs_as_the_english_one_but_for_the_language_line(self):
        ini = (settings(silent=True).replace(
                   'SETUP_PRODUCT_NAMES=Pkg', 'SETUP_PRODUCT_NAMES=Pkg,Fail')
               .replace('INSTALL_CMD_ARGS=/record:{record}',
                        'INSTALL_CMD_ARGS=/record:{record}\nINSTALL_UNDO_CMD=pkg.exe\n'
                        'INSTALL_UNDO_CMD_ARGS=/undo /record:{record}') +
               package_ini('Fail', 'Failing Package', 'pkg.exe', '/exit:1603 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})
        # No language of the test's own: the harness's LANG=C.UTF-8 alone, which Wine takes for
        # English.
        plain, plain_document = self.run_in(folder, None)
        english, english_document = self.run_in(folder, ui('en_US.UTF-8'))
        german, german_document = self.run_in(folder, ui('de_DE.UTF-8'))
        self.assertIn('Rollback succeeded: %s\r\n' % PACKAGE, plain, 'the run failed and rolled back')
        self.assertEqual([], [e for e in plain + english if 'speaks' in e or e.startswith('Refused')])
        self.assertEqual(plain, english, 'an English UI logs as a run without one')
        self.assertEqual([by_interface(language('de-DE'))] + english, german)
        self.assertEqual(english_document, german_document)
        self.assertEqual(plain_document, english_document)


# A text of the engineer's that no window of these runs shows.
OWN_REMOVAL = '[TEXTS]\n133=Taking %s away ...\n'


class ChoiceTest(WindowsCase):
    """Which language a run speaks, seen in the notice it shows and told by the log's one line:
    SETUP_LANGUAGE over the user's language, the primary language, English without texts."""

    def test_the_language_chosen(self):
        no_texts = "it has no texts for the user's interface language 0x%04x"
        cases = [
            # what, UI locale, SETUP_LANGUAGE, the language spoken, why
            ('a tag over a Japanese UI', 'ja_JP.UTF-8', 'de-DE', 'de-DE', 'SETUP_LANGUAGE=de-DE'),
            ('a LANGID in hex over a German UI', 'de_DE.UTF-8', '0x0411', 'ja-JP', 'SETUP_LANGUAGE=0x0411'),
            ('a LANGID in decimal', 'en_US.UTF-8', '1049', 'ru-RU', 'SETUP_LANGUAGE=1049'),
            ('English named over a German UI', 'de_DE.UTF-8', 'en-US', 'en-US', 'SETUP_LANGUAGE=en-US'),
            ('a tag of another region', 'en_US.UTF-8', 'de-AT', 'de-DE',
             'the primary language of SETUP_LANGUAGE=de-AT'),
            ('Traditional Chinese by its script', 'en_US.UTF-8', 'zh-Hant', 'zh-TW',
             'the primary language of SETUP_LANGUAGE=zh-Hant'),
            ('a tag without texts', 'de_DE.UTF-8', 'xx-YY', 'en-US',
             'SETUP_LANGUAGE=xx-YY names a language it has no texts for'),
            ('neither tag nor LANGID', 'de_DE.UTF-8', 'de_DE', 'en-US',
             'SETUP_LANGUAGE=de_DE is neither a language tag nor a language identifier'),
            ('right to left named over an English UI', 'en_US.UTF-8', 'he-IL', 'he-IL',
             'SETUP_LANGUAGE=he-IL'),
            ('left to right named over an Arabic UI', 'ar_SA.UTF-8', 'de-DE', 'de-DE', 'SETUP_LANGUAGE=de-DE'),
            ('Austria', 'de_AT.UTF-8', None, 'de-DE',
             "the primary language of the user's interface language 0x0c07"),
            ('Hong Kong', 'zh_HK.UTF-8', None, 'zh-TW',
             "the primary language of the user's interface language 0x0c04"),
            ('Singapore', 'zh_SG.UTF-8', None, 'zh-CN',
             "the primary language of the user's interface language 0x1004"),
            # English for a language without texts, told only where something of the run's
            # own is asked for: without it the run logs as it always did.
            ('Swahili', 'sw_KE.UTF-8', None, 'en-US', None),
            ('Swahili with an own text', 'sw_KE.UTF-8', None, 'en-US', no_texts % 0x0441, OWN_REMOVAL),
        ]
        for what, locale, setting, spoken, why, *own in cases:
            with self.subTest(what):
                lang = language(spoken)
                extra = 'SETUP_STARTUP_MESSAGE=YES\n' + ('SETUP_LANGUAGE=%s\n' % setting if setting else '')
                window, entries = self.shown_notice(settings(extra, own_texts=''.join(own)), ui(locale))
                self.assertEqual(lang.text(123, PRODUCT), self.control(window, NOTICE_TEXT)['text'])
                self.assertEqual([lang.text(148), lang.text(106)],
                                 [self.control(window, OK)['text'], self.control(window, CANCEL)['text']])
                self.assertEqual(lang.right_to_left, self.mirrored(window), 'mirrored')
                self.assertEqual([speaks(lang.tag, lang.langid, why)] if why else [], entries)

    def test_a_refusal_box_is_mirrored_with_the_language_named_over_an_english_ui(self):
        # Wine mirrors its message boxes by itself for an Arabic or Hebrew UI; under an English
        # one only the setup's own layout does.
        for setting, mirrored in (('ar-SA', True), ('de-DE', False)):
            with self.subTest(setting):
                box, entries, document = self.shown_refusal(
                    settings('SETUP_OSMAJVER=99\nSETUP_LANGUAGE=%s\n' % setting), ui('en_US.UTF-8'))
                lang = language(setting)
                self.assertEqual([lang.text(122, PRODUCT).rstrip('\r\n')], self.box_text(box))
                self.assertEqual(mirrored, self.mirrored(box))
                self.assertEqual([speaks(lang.tag, lang.langid, 'SETUP_LANGUAGE=' + setting),
                                  ENGLISH.text(122, PRODUCT)], entries)


OWN_NOTICE = 'Our own note: %s needs its runtime first.'


class OwnTextsTest(WindowsCase):
    """The engineer's own texts of the settings file: [TEXTS] for every language, [TEXTS.<tag>]
    or [TEXTS.<primary>] for one; refused when they do not fit the setup's own."""

    def notice_of(self, own_texts, locale, raw=None):
        return self.shown_notice(settings('SETUP_STARTUP_MESSAGE=YES\n', own_texts=own_texts),
                                 ui(locale), raw=raw)

    def test_an_own_text_for_every_language(self):
        for tag in ('en-US', 'de-DE', 'ja-JP', 'ar-SA'):
            with self.subTest(tag):
                lang = language(tag)
                window, entries = self.notice_of('[TEXTS]\n123=%s\n' % OWN_NOTICE, lang.locale)
                self.assertEqual(OWN_NOTICE % PRODUCT, self.control(window, NOTICE_TEXT)['text'])
                self.assertEqual([lang.text(148), lang.text(106)],
                                 [self.control(window, OK)['text'], self.control(window, CANCEL)['text']],
                                 'the buttons keep the language\'s texts')
                self.assertEqual([by_interface(lang)], entries, 'told even in English')

    def test_an_own_text_for_one_language(self):
        # The region's section over the language's; a section of a language not spoken is not
        # read (no texts of de-AT: de-DE is spoken there).
        own = ('[TEXTS.de]\n123=Zuerst braucht %s seine Laufzeit.\n148=Weiter\n'
               '[TEXTS.de-DE]\n148=Los\n[TEXTS.de-AT]\n123=Nie %s\n')
        german = 'Zuerst braucht %s seine Laufzeit.' % PRODUCT
        cases = [
            # UI locale, the language spoken, the notice's text and OK button (None: the
            # language's), the log's line
            ('de_DE.UTF-8', 'de-DE', german, 'Los', "the user's interface language"),
            ('de_AT.UTF-8', 'de-DE', german, 'Los',
             "the primary language of the user's interface language 0x0c07"),
            ('ja_JP.UTF-8', 'ja-JP', None, None, "the user's interface language"),
            # English with sections of other languages only: nothing of its own, nothing told.
            ('en_US.UTF-8', 'en-US', None, None, None),
        ]
        for locale, spoken, text, ok, why in cases:
            with self.subTest(locale):
                lang = language(spoken)
                window, entries = self.notice_of(own, locale)
                self.assertEqual(text or lang.text(123, PRODUCT), self.control(window, NOTICE_TEXT)['text'])
                self.assertEqual(ok or lang.text(148), self.control(window, OK)['text'])
                self.assertEqual([speaks(lang.tag, lang.langid, why)] if why else [], entries)

    def test_an_own_text_that_does_not_fit_is_refused_and_the_setups_own_is_shown(self):
        german = language('de-DE')
        fits = 'F' * 253 + '%s'
        cases = [
            ('other inserts', '[TEXTS]\n123=%s %s\n',
             "Refused: text 123 of [TEXTS] takes other inserts than the setup's own text; the "
             "setup's own is shown\r\n", german.text(123, PRODUCT)),
            ('no insert', '[TEXTS]\n123=Without a name\n',
             "Refused: text 123 of [TEXTS] takes other inserts than the setup's own text; the "
             "setup's own is shown\r\n", german.text(123, PRODUCT)),
            ('a percent sign that is no insert', '[TEXTS.de]\n123=%s zu 100%\n',
             "Refused: text 123 of [TEXTS.de] takes other inserts than the setup's own text; the "
             "setup's own is shown\r\n", german.text(123, PRODUCT)),
            ('one character too long', '[TEXTS.de-DE]\n123=F%s\n' % fits,
             "Refused: text 123 of [TEXTS.de-DE] is over 255 characters; the setup's own is shown\r\n",
             german.text(123, PRODUCT)),
            # The longest that fits is taken; the notice's field then cuts the name put in.
            ('the longest that fits', '[TEXTS.de-DE]\n123=%s\n' % fits, None, (fits % PRODUCT)[:255]),
        ]
        for what, own, refused, shown in cases:
            with self.subTest(what):
                window, entries = self.notice_of(own, german.locale)
                self.assertEqual(shown, self.control(window, NOTICE_TEXT)['text'])
                self.assertEqual([by_interface(german)] + ([refused] if refused else []), entries)

    def test_an_own_text_of_a_unicode_settings_file_is_shown_exactly(self):
        own = 'Ζήτω %s — 日本語の説明 «₂» עברית\\nДругая строка'
        for tag in ('de-DE', 'ja-JP'):
            with self.subTest(tag):
                lang = language(tag)
                window, entries = self.notice_of(
                    '', lang.locale,
                    raw=lambda folder: folder.fill(settings('SETUP_STARTUP_MESSAGE=YES\n',
                                                            own_texts='[TEXTS]\n123=%s\n' % own))
                    .replace('\n', '\r\n').encode('utf-16'))
                self.assertEqual(unescape(own) % PRODUCT, self.control(window, NOTICE_TEXT)['text'])
                self.assertEqual([by_interface(lang)], entries)

    def test_an_own_refusal_text_is_shown_logged_and_in_the_result_file(self):
        own = ('[TEXTS]\n122=%s needs a newer Windows than this one.\\n\n'
               '[TEXTS.de]\n122=%s braucht ein neueres Windows.\\n\n')
        everyone = '%s needs a newer Windows than this one.\r\n' % PRODUCT
        for tag, shown in (('de-DE', '%s braucht ein neueres Windows.' % PRODUCT),
                           ('ja-JP', everyone.rstrip('\r\n')),
                           ('en-US', everyone.rstrip('\r\n'))):
            with self.subTest(tag):
                lang = language(tag)
                box, entries, document = self.shown_refusal(
                    settings('SETUP_OSMAJVER=99\n', own_texts=own), ui(lang.locale))
                self.assertEqual([shown], self.box_text(box))
                self.assertEqual([by_interface(lang), everyone], entries,
                                 'the log keeps the text for every language, never one language\'s')
                self.assertEqual(everyone.rstrip('\r\n'), document['refusal'])

    def test_an_own_caption_is_shown_on_the_windows(self):
        own = '[TEXTS]\n101=Acme Installer\n'
        for tag in ('en-US', 'de-DE'):
            with self.subTest(tag):
                lang = language(tag)
                folder = self.folder(settings('SETUP_STARTUP_MESSAGE=YES\n', own_texts=own))
                with self.ended_on_failure(folder.start(extra_env=ui(lang.locale))) as running:
                    window = wait_for(lambda: self.notice('Acme Installer'), what='the notice of the own caption')
                    self.assertEqual(lang.text(123, PRODUCT), self.control(window, NOTICE_TEXT)['text'])
                    self.assertEqual([], self.visible(harness.CAPTION), 'no window of the setup\'s own caption')
                    self.click(self.control(window, CANCEL))
                    self.assertEqual(1603, running.wait(timeout=120).code)
                self.assertEqual([by_interface(lang)], harness.strip_frame(self, folder.log_entries()))
                box, _, _ = self.shown_refusal(settings('SETUP_OSMAJVER=99\n', own_texts=own),
                                               ui(lang.locale), caption='Acme Installer')
                self.assertEqual([lang.text(122, PRODUCT).rstrip('\r\n')], self.box_text(box))


class OwnCaptionNamesTest(unittest.TestCase):
    """An own caption is what people see; the names the setup makes from its caption (the
    after-restart value, the chain's keys) stay the program's own, which other runs look for."""

    def setUp(self):
        self.prefix = harness.Prefix()
        self.addCleanup(self.prefix.close)

    def test_the_after_restart_value_and_the_chain_keep_the_setups_caption(self):
        import test_chain
        own = '[TEXTS]\n101=Acme Installer\n'
        folder = harness.SetupFolder(self.prefix, test_chain.settings(last='/exit:3010 /record:{record}') + own,
                                     {'pkg.exe': PKG})
        after = harness.win_path(os.path.join(self.prefix.root, 'after.exe'))
        result = folder.run('/R "%s"' % after, extra_env=ui('de_DE.UTF-8'))
        self.assertEqual(1604, result.code)
        self.assertEqual(by_interface(language('de-DE')), harness.strip_frame(self, result.entries())[0])
        key, name = test_chain.chain_key(self.prefix)
        self.assertIsNotNone(key, 'the chain\'s state under %s' % test_chain.CHAINS)
        self.assertEqual(['Vantrel Setup %s' % name], sorted(test_chain.run_once_values(self.prefix)))

        # The chain's end registers the /R command under the caption's name.
        self.prefix.restart()
        folder.run('/R "%s"' % after, extra_env=ui('de_DE.UTF-8'))
        self.assertEqual(3, len(folder.recorded_calls()), 'the chain went on with its last package')
        self.assertEqual({'Vantrel Setup': after}, test_chain.run_once_values(self.prefix))
        self.assertNotIn('Acme', self.prefix.reg_export(r'HKCU\Software\Microsoft\Windows\CurrentVersion') or '')


class UserLanguageStandInTest(WindowsCase):
    """What Wine cannot show, through SetupLanguageStandIn.exe: a UI language other than the
    regional format, and a Windows without the UI-language call (9x, NT 4), where the user's
    default language stands in."""

    def test_the_ui_language_over_the_regional_format_and_the_default_language_without_it(self):
        cases = [
            # UI language, default language, the language spoken, why
            ('0407', '040C', 'de-DE', "the user's interface language"),
            ('040C', '0407', 'fr-FR', "the user's interface language"),
            ('none', '040C', 'fr-FR', "the user's default language"),
            ('none', '0C07', 'de-DE', "the primary language of the user's default language 0x0c07"),
            ('none', '0441', 'en-US', None),
            ('none', '0441', 'en-US', "it has no texts for the user's default language 0x0441", OWN_REMOVAL),
        ]
        for interface, default, spoken, why, *own in cases:
            with self.subTest('UI %s, default %s%s' % (interface, default, ', own text' if own else '')):
                lang = language(spoken)
                # Wine's own answer would be English: no UI language of the locale's.
                env = ui('en_US.UTF-8')
                env.update({'SETUP_TEST_UI_LANGUAGE': interface, 'SETUP_TEST_DEFAULT_LANGUAGE': default})
                window, entries = self.shown_notice(
                    settings('SETUP_STARTUP_MESSAGE=YES\n', own_texts=''.join(own)), env,
                    program=LANGUAGE_STAND_IN)
                self.assertEqual(lang.text(123, PRODUCT), self.control(window, NOTICE_TEXT)['text'])
                self.assertEqual([speaks(lang.tag, lang.langid, why)] if why else [], entries)


if __name__ == '__main__':
    unittest.main()
