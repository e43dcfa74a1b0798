"""The pages of the documentation hold together: every relative link of README.md and of the
pages under docs/ (images too) names a file that exists, every #anchor a heading of its page,
and every page under docs/ is reached from README.md."""
import os
import re
import shutil
import tempfile
import unittest
import urllib.parse

import harness

FENCE = re.compile(r'^ {0,3}(```|~~~)')
HEADING = re.compile(r'^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$')
CODE_SPAN = re.compile(r'(`+)(?:(?!\1).)+?\1')
# [text](target) and ![alt](target), with an optional title after the target.
INLINE_LINK = re.compile(r'(!?)\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*<?([^()\s>]*)>?(?:\s+"[^"]*")?\s*\)')
REFERENCE_DEFINITION = re.compile(r'^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+"[^"]*")?\s*$')
HTML_TARGET = re.compile(r'<(a|img)\b[^>]*?\b(?:href|src)\s*=\s*"([^"]*)"', re.I)
HTML_ANCHOR = re.compile(r'<a\b[^>]*?\b(?:id|name)\s*=\s*"([^"]*)"', re.I)
PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'


def prose_lines(text):
    """The lines of a page outside fenced code blocks, with their numbers."""
    fence = None
    for number, line in enumerate(text.split('\n'), 1):
        opened = FENCE.match(line)
        if fence:
            if opened and opened.group(1) == fence:
                fence = None
            continue
        if opened:
            fence = opened.group(1)
            continue
        yield number, line


def slug(heading):
    """The anchor GitHub gives a heading: its text as shown (code marks, emphasis and link
    targets dropped, code kept as written), in lower case, without punctuation but hyphens and
    underscores, its blanks turned into hyphens."""
    shown = []
    for i, part in enumerate(re.split(r'(`+)(.+?)\1', heading)):
        if i % 3 == 2:
            shown.append(part.strip())  # the text of a code span
        elif i % 3 == 0:
            part = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', part)
            part = re.sub(r'<[^>]+>', '', part)
            # Emphasis by underscores, which would stay; asterisks go with the punctuation.
            part = re.sub(r'(?<!\w)(_{1,2})(?=\S)(.+?)(?<=\S)\1(?!\w)', r'\2', part)
            shown.append(part)
    text = ''.join(shown).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(text):
    """Every anchor of a page: its headings' (a repeated one gets -1, -2 ...) and HTML ones."""
    found, seen = set(), {}
    for _, line in prose_lines(text):
        heading = HEADING.match(line)
        if heading:
            base = slug(heading.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else '%s-%d' % (base, count))
        found.update(HTML_ANCHOR.findall(line))
    return found


def links(text):
    """(line number, target, is an image) of every link of a page outside code."""
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub('', line)
        for image, _, target in INLINE_LINK.findall(line):
            yield number, target, bool(image)
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1), False
        for tag, target in HTML_TARGET.findall(line):
            yield number, target, tag.lower() == 'img'


def is_external(target):
    return bool(re.match(r'^[a-zA-Z][a-zA-Z0-9+.-]*:', target)) or target.startswith('//')


def pages_of(root):
    """README.md and every Markdown page under docs/, as paths relative to root."""
    pages = ['README.md']
    for folder, _, files in sorted(os.walk(os.path.join(root, 'docs'))):
        pages += sorted(os.path.relpath(os.path.join(folder, name), root)
                        for name in files if name.endswith('.md'))
    return pages


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def problems(root):
    """Every broken link, missing anchor, image that is no image and page that no link from
    README.md reaches, as one message each."""
    found = []
    pages = pages_of(root)
    anchor_cache = {}
    reached, queue = {'README.md'}, ['README.md']
    while queue:
        page = queue.pop()
        path = os.path.join(root, page)
        if not os.path.isfile(path):
            found.append('%s: the page does not exist' % page)
            continue
        for number, target, image in links(read(path)):
            where = '%s:%d: %s' % (page, number, target)
            if not target:
                found.append('%s: an empty link' % where)
                continue
            if is_external(target):
                continue
            file_part, _, anchor = target.partition('#')
            file_part = urllib.parse.unquote(file_part)
            anchor = urllib.parse.unquote(anchor)
            if file_part.startswith('/'):
                found.append('%s: an absolute path, which works on no copy of the repository' % where)
                continue
            linked = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) if file_part else page
            linked_path = os.path.join(root, linked)
            if linked.startswith('..'):
                found.append('%s: outside the repository' % where)
                continue
            if not os.path.exists(linked_path):
                found.append('%s: %s does not exist' % (where, linked))
                continue
            if image:
                with open(linked_path, 'rb') as f:
                    start = f.read(len(PNG_SIGNATURE))
                if linked.lower().endswith('.png') and start != PNG_SIGNATURE:
                    found.append('%s: %s is not a PNG image' % (where, linked))
            if linked.endswith('.md') and os.path.isfile(linked_path):
                if anchor:
                    if linked not in anchor_cache:
                        anchor_cache[linked] = anchors(read(linked_path))
                    if anchor not in anchor_cache[linked]:
                        found.append('%s: %s has no heading with the anchor #%s' % (where, linked, anchor))
                if linked not in reached:
                    reached.add(linked)
                    queue.append(linked)
            elif anchor:
                found.append('%s: an anchor into a file that is not a Markdown page' % where)
    for page in pages:
        if page not in reached:
            found.append('%s: no link from README.md reaches it' % page)
    return found


class DocumentationLinksTest(unittest.TestCase):
    """The repository's own pages."""

    def test_every_link_anchor_and_image_resolves_and_every_page_is_reached(self):
        pages = pages_of(harness.SOURCE)
        self.assertIn(os.path.join('docs', 'setup-ini.md'), pages)
        self.assertEqual([], problems(harness.SOURCE))

    def test_the_readme_shows_the_progress_window(self):
        readme = read(os.path.join(harness.SOURCE, 'README.md'))
        self.assertIn('![The progress window](docs/images/progress.png)', readme)


# A text of the string table as Setup.rc writes it and docs/texts.md shows it: NUMBER "words".
STRING_ENTRY = re.compile(r'^\s*(\d+)\s+("(?:[^"]|"")*")\s*$')
# The text a dialog template gives its caption or a control.
TEMPLATE_TEXT = re.compile(r'^\s*(?:CAPTION|CONTROL)\s+("(?:[^"]|"")+")')


def string_table(text):
    """(number, quoted words) of each entry between STRINGTABLE's BEGIN and END."""
    entries, inside = [], False
    for line in text.splitlines():
        word = line.strip()
        if word == 'STRINGTABLE':
            inside = True
        elif inside and word == 'END':
            inside = False
        elif inside and STRING_ENTRY.match(line):
            number, words = STRING_ENTRY.match(line).groups()
            entries.append((int(number), words))
    return entries


class TextsPageTest(unittest.TestCase):
    """docs/texts.md lists every text a person sees, by number and in its words, so that a
    translation or an engineer's own wording can name it."""

    def setUp(self):
        self.rc = read(os.path.join(harness.SOURCE, 'Setup', 'res', 'Setup.rc'))
        self.page = read(os.path.join(harness.SOURCE, 'docs', 'texts.md'))

    def test_every_text_of_the_string_table_is_listed_in_its_words(self):
        entries = string_table(self.rc)
        self.assertGreaterEqual(len(entries), 12, 'the string table of Setup.rc was not read')
        listed = {}
        for line in self.page.splitlines():
            found = STRING_ENTRY.match(line)
            if found:
                listed[int(found.group(1))] = found.group(2)
        for number, words in entries:
            self.assertEqual(words, listed.get(number), 'text %d' % number)
            self.assertRegex(self.page, r'\n\| %d \|' % number, 'where text %d is shown' % number)

    def test_every_text_of_the_dialog_templates_is_named(self):
        texts = {found.group(1) for found in map(TEMPLATE_TEXT.match, self.rc.splitlines())
                 if found}
        self.assertIn('"OK"', texts)
        for words in texts:
            self.assertIn('`%s`' % words, self.page)


class LinkCheckTest(unittest.TestCase):
    """The check itself, on small trees of pages made for each case."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='docs-links-')
        self.addCleanup(shutil.rmtree, self.root)
        os.makedirs(os.path.join(self.root, 'docs', 'images'))

    def write(self, page, text):
        with open(os.path.join(self.root, page), 'w', encoding='utf-8') as f:
            f.write(text)

    def test_a_tree_that_holds_together_has_no_problems(self):
        self.write('README.md', '# Top\n\n[Page](docs/page.md#a-b_c-d) and [here](#top), '
                                '[out](https://example.org/x.md#nowhere)\n'
                                '![Window](docs/images/w.png)\n')
        self.write('docs/page.md', '# `A` (b_c) **d**\n\n[back](../README.md#top)\n')
        with open(os.path.join(self.root, 'docs', 'images', 'w.png'), 'wb') as f:
            f.write(PNG_SIGNATURE + b'rest')
        self.assertEqual([], problems(self.root))

    def test_a_missing_page(self):
        self.write('README.md', '# Top\n\n[Gone](docs/gone.md)\n')
        self.assertEqual(['README.md:3: docs/gone.md: docs/gone.md does not exist'], problems(self.root))

    def test_a_missing_anchor(self):
        self.write('README.md', '# Top\n\n[Page](docs/page.md#nowhere)\n')
        self.write('docs/page.md', '# Somewhere\n')
        self.assertEqual(['README.md:3: docs/page.md#nowhere: docs/page.md has no heading with '
                          'the anchor #nowhere'], problems(self.root))

    def test_a_missing_anchor_in_the_same_page(self):
        self.write('README.md', '# Top\n\n[Below](#below)\n')
        self.assertEqual(1, len(problems(self.root)))

    def test_a_missing_image(self):
        self.write('README.md', '# Top\n\n![Window](docs/images/none.png)\n')
        self.assertEqual(['README.md:3: docs/images/none.png: docs/images/none.png does not exist'],
                         problems(self.root))

    def test_an_image_that_is_not_a_png(self):
        self.write('README.md', '# Top\n\n![Window](docs/images/w.png)\n')
        self.write('docs/images/w.png', 'text')
        self.assertEqual(['README.md:3: docs/images/w.png: docs/images/w.png is not a PNG image'],
                         problems(self.root))

    def test_an_orphaned_page(self):
        self.write('README.md', '# Top\n')
        self.write('docs/alone.md', '# Alone\n')
        self.assertEqual(['docs/alone.md: no link from README.md reaches it'], problems(self.root))

    def test_a_page_reached_through_another_is_no_orphan(self):
        self.write('README.md', '# Top\n\n[One](docs/one.md)\n')
        self.write('docs/one.md', '# One\n\n[Two](two.md#two)\n')
        self.write('docs/two.md', '# Two\n')
        self.assertEqual([], problems(self.root))

    def test_repeated_headings_get_numbered_anchors(self):
        text = '# Top\n\n## Notes\n\n## Notes\n\n## Notes\n'
        self.assertEqual({'top', 'notes', 'notes-1', 'notes-2'}, anchors(text))
        self.write('README.md', text + '\n[a](#notes-2) [b](#notes-3)\n')
        self.assertEqual(['README.md:9: #notes-3: README.md has no heading with the anchor #notes-3'],
                         problems(self.root))

    def test_anchors_as_github_makes_them(self):
        self.assertEqual('packages-that-cannot-be-swapped-install_sha256',
                         slug('Packages that cannot be swapped (`INSTALL_SHA256`)'))
        self.assertEqual('knowing-any-package-as-installed-install_detect_',
                         slug('Knowing any package as installed (`INSTALL_DETECT_*`)'))
        self.assertEqual('a-packages-own-exit-codes', slug("A package's own exit codes"))
        self.assertEqual('the-keys-of-setupini', slug('The keys of setup.ini'))
        self.assertEqual('a-b_c-d', slug('`A` (b_c) **d**'))
        self.assertEqual('emphasis-and-snake_case', slug('_Emphasis_ and `snake_case`'))
        self.assertEqual('a-restart-inside-the-chain-and-runs-again-by-deployment-tools',
                         slug('A restart inside the chain, and runs again by deployment tools'))

    def test_links_and_headings_inside_code_do_not_count(self):
        self.write('README.md', '# Top\n\n`[not](a-link.md)`\n\n```sh\n# not a heading\n'
                                '[nor](this.md)\n```\n\n[a](#not-a-heading)\n')
        self.assertEqual(['README.md:10: #not-a-heading: README.md has no heading with the '
                          'anchor #not-a-heading'], problems(self.root))

    def test_a_link_out_of_the_repository(self):
        self.write('README.md', '# Top\n\n[Up](../elsewhere.md)\n')
        self.assertEqual(['README.md:3: ../elsewhere.md: outside the repository'], problems(self.root))


if __name__ == '__main__':
    unittest.main()
