"""The start-up notice and the refusal boxes as real windows on a private X server: their
texts read back from the controls, answered with keys and clicks."""
import os
import unittest

import harness
from harness import wait_for
from test_preflight import setup_ini, TEXT_121, TEXT_122, PKG

NOTICE = ('Some support components must be installed before %s is installed.\r\n\r\n'
          'The required support components will be installed now.')
NOTICE_ON = 'SETUP_STARTUP_MESSAGE=YES\n'


def setUpModule():
    global display
    display = harness.Display()


def tearDownModule():
    display.close()


class NoticeTest(harness.PrefixTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix.display = display.name

    def folder(self, ini):
        return harness.SetupFolder(self.prefix, ini, {'pkg.exe': PKG})

    def windows(self, with_control):
        windows, work = harness.window_info(self.prefix)
        return [w for w in windows if w['visible'] and
                any(c['id'] == with_control for c in w['controls'])], work

    def notice(self):
        found, work = self.windows(1004)
        return (found[0], work) if found else None

    def settled_notice(self):
        """The notice once its activation has settled: under load Wine shows the window a
        moment before its thread holds the keyboard focus again."""
        found = self.notice()
        return found if found and found[0]['focus'] != '0' else None

    def message_box(self):
        """A message box of the setup: the caption, a button, no notice text."""
        windows, _ = harness.window_info(self.prefix)
        for w in windows:
            if w['visible'] and not any(c['id'] in (1004, 1001) for c in w['controls']):
                if any(c['class'] == 'Button' for c in w['controls']):
                    return w
        return None

    @staticmethod
    def control(window, number):
        for c in window['controls']:
            if c['id'] == number:
                return c
        raise AssertionError('no control %d in %r' % (number, window))

    @staticmethod
    def box_text(box):
        return [c['text'] for c in box['controls'] if c['class'] == 'Static' and c.get('text')]

    def click(self, x, y):
        code, _ = display.xdotool('mousemove', '--sync', str(x), str(y), 'click', '1')
        self.assertEqual(0, code)

    def click_control(self, control):
        left, top, right, bottom = control['rect']
        self.click((left + right) // 2, (top + bottom) // 2)

    def press(self, key):
        """A key for the setup's dialog: its X window gets the focus first, since without a
        window manager keys go to the window under the pointer."""
        code, found = display.xdotool('search', '--sync', '--onlyvisible', '--name', harness.CAPTION)
        self.assertEqual(0, code)
        for window in found.split():
            display.xdotool('windowfocus', '--sync', window)
        code, _ = display.xdotool('key', key)
        self.assertEqual(0, code)

    def assertEndedBeforeInstalling(self, folder, result):
        self.assertEqual(1603, result.code)
        entries = result.entries()
        self.assertRegex(entries[0], harness.HEADER)
        self.assertEqual([harness.FOOTER], entries[1:], 'only the opening and closing lines')
        self.assertEqual([], folder.recorded_calls())

    def test_the_notice_shows_its_message_centred_and_enter_goes_on(self):
        folder = self.folder(setup_ini(NOTICE_ON, silent=False))
        running = folder.start()
        window, work = wait_for(self.settled_notice, what='the notice with a focus')
        self.assertEqual(NOTICE % 'Demo Product', self.control(window, 1004)['text'],
                         'text 123 with the product name, an empty line between its sentences')
        self.assertEqual('1', window['focus'], 'the focus on OK')
        left, top, right, bottom = window['rect']
        width, height = right - left, bottom - top
        self.assertEqual(work[0] + (work[2] - width - work[0]) // 2, left, 'centred across')
        self.assertEqual(work[1] + (work[3] - height - work[1]) // 2, top, 'centred down')
        self.assertEqual(['OK', 'Cancel'], [self.control(window, 1)['text'],
                                            self.control(window, 2)['text']])
        display.screenshot('startup-notice')
        self.assertEqual([], folder.recorded_calls(), 'nothing runs while the notice stands')
        self.press('Return')
        result = running.wait()
        self.assertEqual(0, result.code)
        self.assertEqual(1, len(folder.recorded_calls()), 'the package ran after OK')

    def test_escape_the_cancel_button_and_the_close_box_end_the_run(self):
        def escape(window):
            self.press('Escape')

        def cancel(window):
            self.click_control(self.control(window, 2))

        def close_box(window):
            x, y = (int(v) for v in window['close'].split(','))
            self.assertNotEqual((0, 0), (x, y), 'the notice has a close box')
            self.click(x, y)

        for answer in (escape, cancel, close_box):
            with self.subTest(answer.__name__):
                folder = self.folder(setup_ini(NOTICE_ON, silent=False))
                running = folder.start()
                window, _ = wait_for(self.notice, what='the notice')
                answer(window)
                self.assertEndedBeforeInstalling(folder, running.wait(timeout=60))

    def test_the_product_name_in_the_message(self):
        long_name = 'Long' * 75
        cases = [
            ('an empty name leaves two blanks', None, NOTICE % ''),
            ('a name too long for the message is cut at 255 characters', long_name,
             (NOTICE % long_name)[:255]),
        ]
        for what, name, expected in cases:
            with self.subTest(what):
                folder = self.folder(setup_ini(NOTICE_ON, name=name, silent=False))
                running = folder.start()
                window, _ = wait_for(self.notice, what='the notice')
                self.assertEqual(expected, self.control(window, 1004)['text'], what)
                self.press('Escape')
                self.assertEqual(1603, running.wait(timeout=60).code)

    def test_a_second_setup_while_the_first_shows_its_notice(self):
        first = self.folder(setup_ini(NOTICE_ON, silent=False))
        running = first.start()
        wait_for(self.notice, what='the first setup\'s notice')
        second = self.folder(setup_ini(silent=False))
        refused = second.start()
        box = wait_for(self.message_box, what='box 121')
        self.assertEqual([TEXT_121.rstrip('\r\n')], [t.rstrip('\r\n') for t in self.box_text(box)])
        display.screenshot('another-setup-running')
        self.click_control([c for c in box['controls'] if c['class'] == 'Button'][0])
        result = refused.wait(timeout=60)
        self.assertEqual(1618, result.code)
        self.assertEqual([TEXT_121, harness.FOOTER], result.entries()[1:])
        self.assertEqual([], second.recorded_calls())
        self.press('Escape')
        self.assertEndedBeforeInstalling(first, running.wait(timeout=60))

    def test_the_quiet_switch_skips_the_notice_but_still_shows_a_refusal(self):
        folder = self.folder(setup_ini(NOTICE_ON + 'SETUP_OSMAJVER=99\n', silent=False))
        running = folder.start('/Q')
        box = wait_for(self.message_box, what='box 122')
        self.assertEqual([(TEXT_122 % 'Demo Product').rstrip('\r\n')],
                         [t.rstrip('\r\n') for t in self.box_text(box)])
        self.assertIsNone(self.notice(), 'no notice')
        self.click_control([c for c in box['controls'] if c['class'] == 'Button'][0])
        result = running.wait(timeout=60)
        self.assertEqual(1603, result.code)
        self.assertEqual([TEXT_122 % 'Demo Product', harness.FOOTER], result.entries()[1:])

        folder = self.folder(setup_ini(NOTICE_ON, silent=False))
        self.assertEqual(0, folder.run('/Q', timeout=60).code, 'no notice with a display either')

    def test_a_silent_refusal_shows_no_box(self):
        # A box would wait for an answer: a silent run that ends by itself showed none.
        folder = self.folder(setup_ini(NOTICE_ON + 'SETUP_OSMAJVER=99\n'))
        result = folder.run(timeout=60)
        self.assertEqual(1603, result.code)
        self.assertEqual([TEXT_122 % 'Demo Product', harness.FOOTER], result.entries()[1:])


if __name__ == '__main__':
    unittest.main()
