"""Every language's texts measured in the real windows: TextFit creates each dialog a language
uses on a private X server, puts into each control the text it shows and measures it with the
control's own font. A text that does not fit is named with what it needs."""
import os
import re
import unittest

import harness

TEXT_FIT = os.path.join(harness.TESTBIN, 'TextFit.exe')
# The texts of the three windows: the progress window's five states and its Cancel, the
# notice's text and two buttons, the close-apps window's two texts, three states and three
# buttons.
TEXTS_PER_LANGUAGE = 17


class LanguagesFitTest(harness.DisplayPrefixTestCase):
    maxDiff = None

    def setUp(self):
        super().setUp()
        # Scripts Wine's Tahoma lacks would be measured as boxes (see harness).
        harness.link_shell_font(self.prefix)

    def test_every_text_of_every_language_fits_its_control(self):
        code, output = self.prefix.wine([TEXT_FIT], timeout=600)
        summary = re.search(r'^checked (\d+) texts in (\d+) languages$', output, re.M)
        self.assertIsNotNone(summary, output)
        texts, languages = int(summary.group(1)), int(summary.group(2))
        # English's windows are drawn in Microsoft Sans Serif, which Wine does not have: its
        # stand-in is wider, so English is measured (and reported) but not judged here.
        misfits = [line for line in output.splitlines()
                   if not line.startswith('checked ') and not line.startswith('en-US ')]
        self.assertEqual([], misfits)
        self.assertEqual(TEXTS_PER_LANGUAGE * languages, texts, output)
        self.assertGreaterEqual(languages, 25, 'English and at least 24 others\n' + output)

    def test_a_text_too_long_for_its_control_is_named(self):
        """TextFit's own judgement, on an engineer's text it cannot fit: the progress window's
        status and the notice's OK button, given through the same replacement the setup uses."""
        code, output = self.prefix.wine([TEXT_FIT, '/all', '/replace'], timeout=600)
        self.assertNotEqual(0, code, output)
        self.assertRegex(output,
                         r'(?m)^en-US dialog 102 control 1002 text 102: needs \d+ lines, has \d+$')
        self.assertRegex(output,
                         r'(?m)^en-US dialog 107 control 1 text 148: needs \d+ pixels, has \d+$')
        self.assertRegex(output, r'(?m)^en-US dialog 107 control 2 text 106: fits, ')


if __name__ == '__main__':
    unittest.main()
