"""Runs that show windows, under a private X server: the progress window, its Cancel button,
and the message that reports an aborted installation."""
import hashlib
import os
import shutil
import subprocess
import unittest

import harness
from harness import package_ini, wait_for

GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
# A package large enough that its pin check lasts seconds even with the processor's SHA
# instructions: the test package with zeros behind it, as a sparse file (no room on the disk).
LARGE_PACKAGE_BYTES = 3584 << 20
PKG = harness.TEST_PACKAGE
ABORTED = ('Demo Product installation is aborted.\r\nPlease check "%s" for details.        ')


def setup_section(names, silent=False):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=Demo Product\nSETUP_PRODUCT_NAMES=%s\n%s'
            'SETUP_LOG={log}\n' % (names, 'SETUP_UI_MODE=SILENT\n' if silent else ''))


def setUpModule():
    global display
    display = harness.Display()


def tearDownModule():
    display.close()


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


class WindowedRunTest(unittest.TestCase):
    def setUp(self):
        self.prefix = harness.Prefix()
        self.prefix.display = display.name
        self.addCleanup(self.prefix.close)

    def windows(self):
        return harness.window_info(self.prefix)

    def progress_window(self):
        windows, _ = self.windows()
        for w in windows:
            if any(c['id'] == 1001 for c in w['controls']):
                return w
        return None

    def message_box(self):
        windows, _ = self.windows()
        for w in windows:
            if w['visible'] and not any(c['id'] == 1001 for c in w['controls']):
                if any('installation is aborted' in c.get('text', '') for c in w['controls']):
                    return w
        return None

    @staticmethod
    def control(window, **match):
        for c in window['controls']:
            if all(c.get(k) == v for k, v in match.items()):
                return c
        raise AssertionError('no control %r in %r' % (match, window))

    def click(self, rect):
        x, y = centre(rect)
        code, _ = display.xdotool('mousemove', '--sync', str(x), str(y), 'click', '1')
        self.assertEqual(0, code)

    def answer_box(self):
        box = wait_for(self.message_box, what='the abort message')
        self.click(self.control(box, **{'class': 'Button'})['rect'])
        return box

    def five_packages(self, silent):
        """Five packages whose third fails; the second takes a moment, so the window can be seen."""
        ini = (setup_section('P1,P2,P3,P4,P5', silent) +
               package_ini('P1', 'Package One', 'good.msi', '/qn', INSTALL_UNDO_CMD='good.msi',
                           INSTALL_UNDO_CMD_ARGS='/qn') +
               package_ini('P2', 'Package Two', 'two.exe', '/delay:3000 /record:{record}',
                           INSTALL_UNDO_CMD='two.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}') +
               package_ini('P3', 'Package Three', 'three.exe', '/exit:1603 /record:{record}') +
               package_ini('P4', 'Package Four', 'four.exe', '/record:{record}') +
               package_ini('P5', 'Package Five', 'five.exe', '/record:{record}'))
        return harness.SetupFolder(self.prefix, ini, {
            'good.msi': GOOD_MSI, 'two.exe': PKG, 'three.exe': PKG, 'four.exe': PKG,
            'five.exe': PKG})

    def expected_five_package_log(self, folder):
        def cmd(program, arguments):
            return '  Command = "%s" %s\r\n' % (harness.win_path(os.path.join(folder.path, program)),
                                                folder.fill(arguments))
        msi = harness.win_path(os.path.join(folder.path, 'good.msi'))
        return [
            'Installation started: Package One\r\n',
            '  Command = msiexec /i "%s" /qn\r\n' % msi,
            'Installation succeeded: Package One\r\n',
            'Installation started: Package Two\r\n',
            cmd('two.exe', '/delay:3000 /record:{record}'),
            'Installation succeeded: Package Two\r\n',
            'Installation started: Package Three\r\n',
            cmd('three.exe', '/exit:1603 /record:{record}'),
            harness.error_line(1603) + '…',
            'Installation failed: Package Three\r\n',
            'Installation aborted\r\n',
            'Rollback started: Package Two\r\n',
            cmd('two.exe', '/undo /record:{record}'),
            'Rollback succeeded: Package Two\r\n',
            'Rollback started: Package One\r\n',
            '  Command = msiexec /x "%s" /qn\r\n' % msi,
            'Rollback succeeded: Package One\r\n',
        ]

    def test_a_failure_shows_the_message_before_the_rollback(self):
        folder = self.five_packages(silent=False)
        running = folder.start()
        box = wait_for(self.message_box, what='the abort message')
        texts = [c.get('text', '') for c in box['controls']]
        self.assertIn(ABORTED % harness.win_path(folder.log_path), texts,
                      'text 125 with the product name and the log path')
        self.assertIsNone(running.poll(), 'the box is modal: the run waits')
        self.assertFalse(any('/undo' in c for c in folder.recorded_calls()),
                         'no rollback before the box is answered')
        self.assertTrue(self.prefix.product_installed())
        display.screenshot('abort-message')
        self.click(self.control(box, **{'class': 'Button'})['rect'])
        result = running.wait()
        self.assertEqual(1603, result.code)
        self.assertEqual(self.expected_five_package_log(folder),
                         harness.normalize_errors(harness.strip_frame(self, result.log())))
        self.assertFalse(self.prefix.product_installed(), 'the MSI was removed')

    def test_a_silent_failure_shows_no_message_but_the_progress_window(self):
        folder = self.five_packages(silent=True)
        running = folder.start()
        wait_for(lambda: any('two.exe' in c for c in folder.recorded_calls()), what='package two')
        window = wait_for(self.progress_window, what='the progress window')
        self.assertTrue(window['visible'])
        seen_box = False
        while running.poll() is None:
            seen_box = seen_box or self.message_box() is not None
        result = running.wait()
        self.assertFalse(seen_box, 'a silent run shows no message box')
        self.assertEqual(1603, result.code)
        self.assertEqual(self.expected_five_package_log(folder),
                         harness.normalize_errors(harness.strip_frame(self, result.log())))
        self.assertFalse(self.prefix.product_installed(), 'the MSI was removed')

    def test_the_message_of_a_run_without_a_product_name(self):
        ini = ('[SETUP]\nSETUP_PRODUCT_NAMES=Bad\nSETUP_LOG={log}\n' +
               package_ini('Bad', 'Bad Package', 'bad.exe', '/exit:5 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'bad.exe': PKG})
        running = folder.start()
        box = self.answer_box()
        self.assertIn(' installation is aborted.\r\nPlease check "%s" for details.        '
                      % harness.win_path(folder.log_path),
                      [c.get('text', '') for c in box['controls']],
                      'an empty name where the first %s stands')
        self.assertEqual(1603, running.wait().code)

    def test_cancel_lets_the_running_package_finish_then_rolls_back(self):
        ini = (setup_section('P1,P2') +
               package_ini('P1', 'Slow Package', 'slow.exe', '/delay:6000 /record:{record}',
                           INSTALL_UNDO_CMD='slow.exe', INSTALL_UNDO_CMD_ARGS='/undo /record:{record}') +
               package_ini('P2', 'Never Package', 'never.exe', '/record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'slow.exe': PKG, 'never.exe': PKG})
        running = folder.start()
        wait_for(lambda: folder.recorded_calls(), what='the slow package to start')
        window = wait_for(self.progress_window, what='the progress window')
        self.assertEqual('Installing Slow Package ...', self.control(window, id=1002)['text'])
        self.click(self.control(window, id=2)['rect'])
        self.answer_box()
        result = running.wait()
        self.assertEqual(1603, result.code)
        path = harness.win_path(os.path.join(folder.path, 'slow.exe'))
        self.assertEqual([
            'Installation started: Slow Package\r\n',
            '  Command = "%s" %s\r\n' % (path, folder.fill('/delay:6000 /record:{record}')),
            'Installation succeeded: Slow Package\r\n',
            'User cancelled installation\r\n',
            'Rollback started: Slow Package\r\n',
            '  Command = "%s" %s\r\n' % (path, folder.fill('/undo /record:{record}')),
            'Rollback succeeded: Slow Package\r\n',
        ], harness.strip_frame(self, result.log()))
        self.assertFalse(any('never.exe' in c for c in folder.recorded_calls()))

    def test_the_window_is_centred_and_hidden_while_a_hiding_package_runs(self):
        ini = (setup_section('Hidden,Shown', silent=True) +
               package_ini('Hidden', 'Hidden Package', 'hidden.exe', '/delay:4000 /record:{record}',
                           INSTALL_HIDE_WRAPPER_UI='YES') +
               package_ini('Shown', 'Shown Package', 'shown.exe', '/delay:4000 /record:{record}'))
        folder = harness.SetupFolder(self.prefix, ini, {'hidden.exe': PKG, 'shown.exe': PKG})
        running = folder.start()
        wait_for(lambda: len(folder.recorded_calls()) == 1, what='the hiding package')
        window = wait_for(self.progress_window, what='the progress window')
        self.assertFalse(window['visible'], 'hidden while the hiding package runs')
        wait_for(lambda: len(folder.recorded_calls()) == 2, what='the next package')
        window = wait_for(lambda: (lambda w: w if w and w['visible'] else None)(self.progress_window()),
                          what='the window shown again')
        _, work = self.windows()
        display.screenshot('progress-window')
        left, top, right, bottom = window['rect']
        width, height = right - left, bottom - top
        self.assertEqual(work[0] + (work[2] - width - work[0]) // 2, left, 'centred across')
        self.assertEqual(work[1] + (work[3] - height - work[1]) // 2, top, 'centred down')
        self.assertEqual('Cancel', self.control(window, id=2)['text'], 'text 106')
        self.assertEqual('Installing Shown Package ...', self.control(window, id=1002)['text'])
        self.assertTrue(self.control(window, id=1001)['visible'])
        result = running.wait()
        self.assertEqual(0, result.code, 'a silent run opens the window all the same')


    def test_the_status_names_the_pin_check_of_a_large_package_and_the_window_answers(self):
        ini = (setup_section('First,Large') +
               package_ini('First', 'First Package', 'first.exe', '/delay:2000 /record:{record}') +
               package_ini('Large', 'Large Package', 'large.exe', '/delay:3000 /record:{record}',
                           INSTALL_SHA256='{pin}'))
        folder = harness.SetupFolder(self.prefix, None, {'first.exe': PKG})
        large = os.path.join(folder.path, 'large.exe')
        shutil.copy(PKG, large)
        os.truncate(large, LARGE_PACKAGE_BYTES)
        pin = sha256_of(large)
        folder.write_ini(ini.replace('{pin}', pin))
        running = folder.start()
        samples = []

        def large_package_runs():
            window = self.progress_window()
            if window is None:
                return False
            text = self.control(window, id=1002)['text']
            samples.append((text, window['answers']))
            return text == 'Installing Large Package ...' and len(folder.recorded_calls()) == 2
        wait_for(large_package_runs, timeout=180, interval=0.05, what='the large package to run')
        result = running.wait()
        self.assertEqual(0, result.code)

        texts = []
        for text, _ in samples:
            if not texts or texts[-1] != text:
                texts.append(text)
        self.assertEqual(['Installing First Package ...', 'Checking Large Package ...',
                          'Installing Large Package ...'],
                         [t for t in texts if t != 'Installing ...'])
        # The controls are read after the window has answered: an answer followed by the
        # check's status was given while the file was hashed, not after it.
        self.assertIn('1', {answers for text, answers in samples
                            if text == 'Checking Large Package ...'},
                      'the window answers while the file is hashed')
        # The log is that of any pinned run: the status is the window's alone.
        def cmd(program, arguments):
            return '  Command = "%s" %s\r\n' % (harness.win_path(os.path.join(folder.path, program)),
                                                folder.fill(arguments))
        self.assertEqual([
            'Installation started: First Package\r\n',
            cmd('first.exe', '/delay:2000 /record:{record}'),
            'Installation succeeded: First Package\r\n',
            'Installation started: Large Package\r\n',
            '[Info] The pinned file matches: %s  SHA-256 = %s\r\n' % (
                harness.win_path(large), pin),
            cmd('large.exe', '/delay:3000 /record:{record}'),
            'Installation succeeded: Large Package\r\n',
        ], harness.strip_frame(self, result.log()))


def sha256_of(path):
    """The host's openssl where it has one (with the processor's SHA instructions, seconds
    faster on gigabytes than Python's own), else Python's."""
    try:
        out = subprocess.run(['openssl', 'dgst', '-sha256', '-r', path], check=True,
                             capture_output=True, text=True).stdout
        return out.split()[0]
    except (OSError, subprocess.CalledProcessError):
        digest = hashlib.sha256()
        with open(path, 'rb') as f:
            for block in iter(lambda: f.read(1 << 22), b''):
                digest.update(block)
        return digest.hexdigest()


if __name__ == '__main__':
    unittest.main()
