"""Brings up each window of Setup.exe for real under Wine on a private X server and saves it,
cut to the window, as a PNG in docs/images/ (or the folder given as the first argument); and
the progress window in every language on one sheet, each under its tag.

The texts are the same on every machine and every run: the product, the packages and the log
path are fixed names, never the run's temporary folders or the user's name. Each window is
taken once it stands still (its controls read back through WinInfo), and the run it belongs to
is then answered as a user would, so nothing is left waiting.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))

import harness  # noqa: E402
import languages  # noqa: E402
from harness import package_ini, wait_for  # noqa: E402

PKG = harness.TEST_PACKAGE
GOOD_MSI = os.path.join(harness.FIXTURES, 'good.msi')
PRODUCT = 'Vantrel Demo Suite'
# Shown in the abort message: a path of its own so that no temporary folder appears there.
LOG = r'C:\vantrel-demo-suite.log'
SETUP_LOCK = r'Global\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}'
INSTALLER_MUTEX = r'Global\_MSIExecute'
PROGRESS_BAR = 1001
STATUS_TEXT = 1002
NOTICE_TEXT = 1004
CANCEL = 2
CLOSE_APPS_LIST = 1201

SHELL_FONT_SUBSTITUTES = r'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'


def setup_section(names, extra=''):
    return ('[SETUP]\nSETUP_PRODUCT_NAME=%s\nSETUP_PRODUCT_NAMES=%s\nSETUP_LOG=%s\n%s'
            % (PRODUCT, names, LOG, extra))


def chain(extra='', running_args='/record:{record}'):
    """The runtime installs at once; the suite's installer runs until it is let go."""
    return (setup_section('Runtime,Suite,Addin', extra) +
            package_ini('Runtime', 'Vantrel Runtime', 'runtime-setup.exe', '/record:{record}') +
            package_ini('Suite', PRODUCT, 'suite-setup.exe', running_args) +
            package_ini('Addin', 'Vantrel Office Add-in', 'addin-setup.exe', '/record:{record}'))


CHAIN_PACKAGES = {'runtime-setup.exe': PKG, 'suite-setup.exe': PKG, 'addin-setup.exe': PKG}


class Pictures:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.display = harness.Display()
        self.prefix = harness.Prefix()
        self.prefix.display = self.display.name
        self.made = []

    def close(self):
        self.prefix.close()
        self.display.close()

    # --- the windows, as WinInfo reads them back

    def windows(self):
        return [w for w in harness.window_info(self.prefix)[0] if w['visible']]

    @staticmethod
    def has(window, number):
        return any(c['id'] == number for c in window['controls'])

    @staticmethod
    def control(window, number):
        return [c for c in window['controls'] if c['id'] == number][0]

    def progress_window(self, status):
        for w in self.windows():
            if self.has(w, PROGRESS_BAR) and self.control(w, STATUS_TEXT).get('text') == status:
                return w
        return None

    def box(self, text_start):
        """A message box of the setup whose text begins so."""
        for w in self.windows():
            if self.has(w, PROGRESS_BAR) or self.has(w, NOTICE_TEXT):
                continue
            if any(c['class'] == 'Static' and c.get('text', '').startswith(text_start)
                   for c in w['controls']):
                return w
        return None

    def notice(self):
        found = [w for w in self.windows() if self.has(w, NOTICE_TEXT)]
        return found[0] if found else None

    # --- taking and answering

    def x_window(self, window):
        """The X window that shows that window: the one of its place and size."""
        left, top, right, bottom = window['rect']
        code, found = self.display.xdotool('search', '--onlyvisible', '--name', harness.CAPTION)
        for x_id in found.split() if code == 0 else []:
            _, shell = self.display.xdotool('getwindowgeometry', '--shell', x_id)
            geometry = dict(line.split('=', 1) for line in shell.split())
            if (int(geometry['X']), int(geometry['Y']), int(geometry['WIDTH']),
                    int(geometry['HEIGHT'])) == (left, top, right - left, bottom - top):
                return x_id
        return None

    def capture(self, window, name):
        """The window's picture, as a PNM image."""
        # There is no window manager: a click on the caption activates the window, as the
        # user's own would, so that its caption is drawn active.
        left, top, right, bottom = window['rect']
        self.display.xdotool('mousemove', '--sync', str(left + 40), str(top + 10), 'click', '1')
        self.display.xdotool('mousemove', '--sync', '0', '0')
        time.sleep(1.5)
        x_id = self.x_window(window)
        if x_id is not None:
            # The window's own picture: on the root a box over the progress window can come
            # out black.
            xwd = subprocess.run(['xwd', '-id', x_id, '-silent', '-display', self.display.name],
                                 capture_output=True, check=True).stdout
            return subprocess.run(['xwdtopnm'], input=xwd, capture_output=True, check=True).stdout
        full = self.display.screenshot('docs-' + name)
        pnm = subprocess.run(['pngtopnm', full], capture_output=True, check=True).stdout
        return subprocess.run(['pnmcut', '-left', str(left), '-top', str(top), '-width',
                               str(right - left), '-height', str(bottom - top)],
                              input=pnm, capture_output=True, check=True).stdout

    def write_png(self, name, pnm, size):
        png = subprocess.run(['pnmtopng', '-compression', '9'], input=pnm, capture_output=True,
                             check=True).stdout
        out = os.path.join(self.out_dir, name + '.png')
        with open(out, 'wb') as f:
            f.write(png)
        self.made.append(out)
        print('  %s (%dx%d)' % (os.path.relpath(out, harness.SOURCE), size[0], size[1]))

    def save(self, name, window):
        left, top, right, bottom = window['rect']
        self.write_png(name, self.capture(window, name), (right - left, bottom - top))

    def click(self, control):
        left, top, right, bottom = control['rect']
        code, _ = self.display.xdotool('mousemove', '--sync', str((left + right) // 2),
                                       str((top + bottom) // 2), 'click', '1')
        if code != 0:
            raise RuntimeError('xdotool could not click')
        # The pointer is moved off again so that no later picture shows a button under it.
        self.display.xdotool('mousemove', '--sync', '0', '0')

    def click_button(self, window):
        self.click([c for c in window['controls'] if c['class'] == 'Button'][0])

    def press(self, key):
        # Without a window manager keys go to the window under the pointer unless focused.
        code, found = self.display.xdotool('search', '--sync', '--onlyvisible', '--name',
                                           harness.CAPTION)
        if code != 0:
            raise RuntimeError('no window of the setup to press %s in' % key)
        for window in found.split():
            self.display.xdotool('windowfocus', '--sync', window)
        self.display.xdotool('key', key)

    def log_path(self):
        return os.path.join(self.prefix.drive_c, LOG[3:])

    def log_holds(self, text):
        if harness.temporary_logs_holding(self.prefix, text):
            return True
        try:
            with open(self.log_path(), 'rb') as f:
                return text in f.read().decode('utf-16-le', 'replace')
        except OSError:
            return False

    def folder(self, ini, packages=None, program=harness.SETUP_EXE):
        # Each run's log starts anew: the setup appends to one that is there.
        if os.path.exists(self.log_path()):
            os.remove(self.log_path())
        return harness.SetupFolder(self.prefix, ini, packages or CHAIN_PACKAGES, name='Vantrel Setup',
                                   program=program)

    @staticmethod
    def finish(running, expected):
        code = running.wait(timeout=120).code
        if code != expected:
            raise RuntimeError('the run ended with %d, not %d' % (code, expected))

    # --- the windows of a run

    def installing_window(self, what):
        """The progress window while the suite's package is being installed."""
        return wait_for(lambda: self.progress_window('Installing %s ...' % PRODUCT), what=what)

    def progress(self):
        release = harness.Release(self.prefix.root)
        folder = self.folder(chain(running_args=release.argument + ' /record:{record}'))
        running = folder.start()
        try:
            window = self.installing_window('the progress window on the suite')
            self.save('progress', window)
        finally:
            release()
        self.finish(running, 0)

    def startup_notice(self):
        folder = self.folder(chain('SETUP_STARTUP_MESSAGE=YES\n'))
        running = folder.start()
        window = wait_for(self.notice, what='the start-up notice')
        self.save('startup-notice', window)
        self.press('Escape')
        self.finish(running, 1603)

    def abort(self):
        release = harness.Release(self.prefix.root)
        folder = self.folder(chain(running_args=release.argument + ' /record:{record}'))
        running = folder.start()
        try:
            window = self.installing_window('the progress window on the suite')
            self.click(self.control(window, CANCEL))
        finally:
            # Cancel lets the running package end; then the run aborts.
            release()
        box = wait_for(lambda: self.box('%s installation is aborted' % PRODUCT),
                       what='the abort message')
        self.save('abort', box)
        self.click_button(box)
        self.finish(running, 1603)

    def refusal(self, name, text_start, ini, code, extra_env=None):
        folder = self.folder(ini)
        running = folder.start(extra_env=extra_env)
        box = wait_for(lambda: self.box(text_start), what='the refusal: ' + text_start)
        self.save('refusal-' + name, box)
        self.click_button(box)
        self.finish(running, code)

    def refusals(self):
        release = harness.Release(self.prefix.root)
        flag = os.path.join(self.prefix.root, 'lock-held.txt')
        holder = self.prefix.start_wine([PKG, '/holdmutex:' + SETUP_LOCK, release.argument,
                                         '/record:' + harness.win_path(flag)])
        try:
            wait_for(lambda: os.path.exists(flag), what='the holder of the setup lock')
            self.refusal('another-setup', 'Another installation is still running', chain(), 1618)
        finally:
            release()
            holder.wait(timeout=60)
        self.refusal('windows-version', 'This operating system does not meet',
                     chain('SETUP_OSMAJVER=99\n'), 1603)
        self.refusal('no-rights', 'Administrative privileges are required', chain(), 1603,
                     extra_env={'SETUP_LAUNCH_RESTRICTED': '1'})
        msi = self.folder(None, {'good.msi': GOOD_MSI})
        if self.prefix.msiexec('/i', os.path.join(msi.path, 'good.msi'), '/qn') != 0:
            raise RuntimeError('the test product did not install')
        try:
            self.refusal('installed', '%s is already installed' % PRODUCT,
                         chain('SETUP_PRODUCT_CODE=%s\n' % harness.GOOD_PRODUCT_CODE), 1603)
        finally:
            self.prefix.msiexec('/x', os.path.join(msi.path, 'good.msi'), '/qn')

    def restart_question(self):
        record = os.path.join(self.prefix.root, 'restart.txt')
        ini = (setup_section('Runtime') +
               package_ini('Runtime', 'Vantrel Runtime', 'runtime-setup.exe',
                           '/exit:3010 /record:{record}'))
        # The stand-in records the restart request instead of ending the prefix's programs.
        folder = self.folder(ini, {'runtime-setup.exe': PKG}, program=harness.RESTART_STAND_IN)
        running = folder.start(extra_env={'SETUP_RESTART_RECORD': harness.win_path(record)})
        box = wait_for(lambda: self.box('You must restart your system'),
                       what='the restart question')
        self.save('restart-question', box)
        self.press('n')
        self.finish(running, 0)

    def installer_wait(self):
        release = harness.Release(self.prefix.root)
        flag = os.path.join(self.prefix.root, 'installer-held.txt')
        holder = self.prefix.start_wine([PKG, '/ownmutex:' + INSTALLER_MUTEX, release.argument,
                                         '/record:' + harness.win_path(flag)])
        # The window shows no text of its own while it waits: it stands on the Windows
        # Installer package, here the runtime's, the first of two, so that the picture is told
        # apart from the progress window on the suite.
        ini = (setup_section('Runtime,Suite', 'SETUP_MSI_WAIT_SECONDS=120\n') +
               package_ini('Runtime', 'Vantrel Runtime', 'good.msi', '/qn',
                           INSTALL_UNDO_CMD='good.msi', INSTALL_UNDO_CMD_ARGS='/qn') +
               package_ini('Suite', PRODUCT, 'suite-setup.exe', '/record:{record}'))
        folder = self.folder(ini, {'good.msi': GOOD_MSI, 'suite-setup.exe': PKG})
        try:
            wait_for(lambda: os.path.exists(flag), what='the holder of Windows Installer')
            running = folder.start()
            wait_for(lambda: self.log_holds('Windows Installer is busy'),
                     what='Setup.exe waiting for Windows Installer')
            window = wait_for(lambda: self.progress_window('Installing Vantrel Runtime ...'),
                              what='the progress window while it waits')
            self.save('installer-wait', window)
            self.click(self.control(window, CANCEL))
        finally:
            release()
            holder.wait(timeout=60)
        box = wait_for(lambda: self.box('%s installation is aborted' % PRODUCT),
                       what='the abort message after the wait')
        self.click_button(box)
        self.finish(running, 1603)

    def close_apps(self):
        """The window that lists the programs holding the suite's files: the suite itself with
        a document open, and its tray helper, which has no window and shows by its file name."""
        app_folder = os.path.join(self.prefix.drive_c, 'Program Files (x86)', 'Vantrel',
                                  'Demo Suite')
        os.makedirs(app_folder, exist_ok=True)
        started = os.path.join(self.prefix.root, 'apps-started.txt')
        apps = []
        for name, arguments in (('VantrelSuite.exe', ['/window:Quarterly report - %s' % PRODUCT]),
                                ('VantrelTray.exe', [])):
            shutil.copy(PKG, os.path.join(app_folder, name))
            apps.append(self.prefix.start_wine(
                ['C:\\Program Files (x86)\\Vantrel\\Demo Suite\\' + name, '/delay:300000',
                 '/record:' + harness.win_path(started)] + arguments))
        ini = (setup_section('Suite') +
               package_ini('Suite', PRODUCT, 'suite-setup.exe', '/record:{record}',
                           INSTALL_CLOSE_APPS='VantrelSuite.exe, VantrelTray.exe',
                           INSTALL_CLOSE_APPS_IN='%ProgramFiles%\\Vantrel'))
        try:
            wait_for(lambda: os.path.exists(started) and len(open(started).readlines()) == 2,
                     what='the suite and its tray helper')
            folder = self.folder(ini, {'suite-setup.exe': PKG})
            running = folder.start()
            window = wait_for(lambda: next((w for w in self.windows() if self.has(w, CLOSE_APPS_LIST)),
                                           None), what='the window of the programs in use')
            self.save('close-apps', window)
            self.click(self.control(window, CANCEL))
            box = wait_for(lambda: self.box('%s installation is aborted' % PRODUCT),
                           what='the abort message after Cancel')
            self.click_button(box)
            self.finish(running, 1603)
        finally:
            for app in apps:
                app.kill()
                app.wait(timeout=60)
            self.prefix.kill_program('Vantrel')


    def substitute_shell_font(self, font):
        for name in ('MS Shell Dlg', 'MS Shell Dlg 2'):
            code, output = self.prefix.wine(['reg', 'add', SHELL_FONT_SUBSTITUTES, '/v', name,
                                             '/d', font, '/f'])
            if code != 0:
                raise AssertionError('cannot substitute the shell dialog font: ' + output)

    def progress_languages(self):
        """The progress window in each language of the build, English first, on one sheet,
        each picture under its language's tag."""
        # Greek, Chinese, Japanese and Korean need fonts linked to Wine's Tahoma (see harness).
        harness.link_shell_font(self.prefix)
        tiles = []
        for lang in [languages.ENGLISH] + list(languages.LANGUAGES.values()):
            # Wine lays Hebrew out from right to left without the linked fonts, so its Tahoma
            # draws boxes: the Hebrew picture is taken with a shell dialog font that has the
            # letters itself (Windows' own Tahoma has them).
            self.substitute_shell_font('DejaVu Sans' if lang.tag == 'he-IL' else 'Tahoma')
            release = harness.Release(self.prefix.root)
            ini = (setup_section('Suite') +
                   package_ini('Suite', PRODUCT, 'suite-setup.exe', release.argument))
            folder = self.folder(ini, {'suite-setup.exe': PKG})
            running = folder.start(extra_env=languages.ui(lang.locale))
            try:
                window = wait_for(lambda: self.progress_window(lang.text(102, PRODUCT)),
                                  what='the progress window in ' + lang.tag)
                shot = self.capture(window, 'progress-' + lang.tag)
            finally:
                release()
            self.finish(running, 0)
            label = netpbm(['pbmtext', '-builtin', 'fixed', lang.tag])
            tiles.append(netpbm(['pnmcat', '-tb', '-jleft', '-white'], label, shot))
        sheet = contact_sheet(tiles, columns=5)
        self.write_png('progress-languages', sheet, image_size(sheet))


def netpbm(command, *images):
    """The output of a netpbm command whose inputs are the images given, in that order."""
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for index, image in enumerate(images):
            paths.append(os.path.join(work, '%d.pnm' % index))
            with open(paths[-1], 'wb') as f:
                f.write(image)
        return subprocess.run(command + paths, stdin=subprocess.DEVNULL, capture_output=True,
                              check=True).stdout


def image_size(pnm):
    info = subprocess.run(['pamfile', '-size'], input=pnm, capture_output=True, check=True)
    width, height = info.stdout.split()[:2]
    return int(width), int(height)


def contact_sheet(tiles, columns, gap=12):
    """The tiles in rows of so many, each at the top left of a white cell of the largest
    tile's size, a gap between them and around."""
    sizes = [image_size(tile) for tile in tiles]
    width = max(w for w, _ in sizes)
    height = max(h for _, h in sizes)
    cells = [netpbm(['pnmpad', '-white', '-left', str(gap), '-top', str(gap),
                     '-right', str(width - w), '-bottom', str(height - h)], tile)
             for tile, (w, h) in zip(tiles, sizes)]
    rows = [netpbm(['pnmcat', '-lr', '-jtop', '-white'], *cells[start:start + columns])
            for start in range(0, len(cells), columns)]
    sheet = netpbm(['pnmcat', '-tb', '-jleft', '-white'], *rows)
    return netpbm(['pnmpad', '-white', '-right', str(gap), '-bottom', str(gap)], sheet)

# The pictures by the name of the first file each makes.
PICTURES = ('progress', 'startup-notice', 'abort', 'refusals', 'restart-question', 'installer-wait',
            'close-apps', 'progress-languages')


def main():
    out_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(harness.SOURCE, 'docs', 'images'))
    # Names after the folder take only those pictures ("refusals" stands for the four).
    wanted = sys.argv[2:] or list(PICTURES)
    unknown = [name for name in wanted if name not in PICTURES]
    if unknown:
        sys.exit('no such picture: %s (there are: %s)' % (', '.join(unknown), ', '.join(PICTURES)))
    os.makedirs(out_dir, exist_ok=True)
    pictures = Pictures(out_dir)
    try:
        for name in PICTURES:
            if name in wanted:
                getattr(pictures, name.replace('-', '_'))()
    finally:
        pictures.close()


if __name__ == '__main__':
    main()
