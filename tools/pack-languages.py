#!/usr/bin/env python3
"""Packs the texts of the languages beside English into the resource Setup.exe carries.

Each language is a file of Setup/res/languages (UTF-8): a line "language <tag> <LANGID>", then
one line per text, "<number> <text>", in which "\\n" is a line end and "\\\\" a backslash. Every
language is held to the English string table of Setup.rc: the same numbers (all but 101, the
product's caption, which no language translates), the same inserts in the same order. A file
that breaks a rule stops the build with its reasons.

    pack-languages.py <Setup.rc> <languages folder> <output>   packs every language
    pack-languages.py --check <Setup.rc> <file>...              only checks the files
"""
import os
import re
import struct
import sys
import zlib

CAPTION = 101


def english_texts(rc_path):
    """The string table of Setup.rc: number -> text, with its escapes undone."""
    with open(rc_path, encoding='utf-8') as f:
        rc = f.read()
    table = re.search(r'^STRINGTABLE\s*\nBEGIN\n(.*?)^END', rc, re.M | re.S).group(1)
    texts = {}
    for number, text in re.findall(r'^\s+(\d+)\s+"((?:[^"]|"")*)"\s*$', table, re.M):
        texts[int(number)] = (text.replace('""', '"').replace('\\r', '\r')
                              .replace('\\n', '\n').replace('\\\\', '\\'))
    return texts


def inserts(text):
    """The letters of the text's inserts in order, or None for a '%' that is no insert."""
    found = []
    i = 0
    while i < len(text):
        if text[i] == '%':
            following = text[i + 1:i + 2]
            if following == '%':
                i += 2
                continue
            if following not in ('s', 'u'):
                return None
            found.append(following)
            i += 2
            continue
        i += 1
    return ''.join(found)


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        if text.startswith('\\n', i):
            out.append('\r\n')
            i += 2
        elif text.startswith('\\\\', i):
            out.append('\\')
            i += 2
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


def read_language(path, english):
    """(tag, LANGID, [(number, text)]) and the list of the file's faults."""
    faults = []
    tag, langid, texts = None, None, []
    with open(path, encoding='utf-8') as f:
        raw = f.read()
    if raw.startswith('\ufeff'):
        faults.append('a byte-order mark: the file is UTF-8 without one')
    for n, line in enumerate(raw.split('\n'), 1):
        if line.endswith('\r'):
            faults.append('line %d: a carriage return' % n)
            line = line[:-1]
        if not line or line.startswith('#'):
            continue
        if line != line.rstrip():
            faults.append('line %d: trailing blanks' % n)
        match = re.match(r'^language ([A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8})*) 0x([0-9A-Fa-f]{4})$', line)
        if match:
            tag, langid = match.group(1), int(match.group(2), 16)
            continue
        match = re.match(r'^(\d+) (.+)$', line)
        if not match:
            faults.append('line %d: neither a text nor the language line: %r' % (n, line))
            continue
        texts.append((int(match.group(1)), unescape(match.group(2))))
    if tag is None:
        faults.append('no line "language <tag> <LANGID>"')
    wanted = [number for number in sorted(english) if number != CAPTION]
    numbers = [number for number, _ in texts]
    if numbers != wanted:
        missing = sorted(set(wanted) - set(numbers))
        extra = sorted(set(numbers) - set(wanted))
        faults.append('the numbers differ from English: missing %s, not English texts %s%s'
                      % (missing, extra, '' if missing or extra else ', or out of order or twice'))
    for number, text in texts:
        if number not in english:
            continue
        own, theirs = inserts(english[number]), inserts(text)
        if theirs is None:
            faults.append('text %d: a "%%" that is no insert (write "%%%%" for a percent sign)' % number)
        elif own != theirs:
            faults.append('text %d: inserts %r where English has %r' % (number, theirs, own))
        if text.endswith('\r\n') != english[number].endswith('\r\n'):
            faults.append('text %d: %s a line end where English %s' % (
                number, 'ends in' if text.endswith('\r\n') else 'does not end in',
                'does' if english[number].endswith('\r\n') else 'does not'))
    return tag, langid, texts, faults


def packed(texts):
    records = b''.join(struct.pack('<HH', number, len(text.encode('utf-16-le')) // 2) +
                       text.encode('utf-16-le') for number, text in texts)
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    return records, compressor.compress(records) + compressor.flush()


def main(argv):
    if argv[1:2] == ['--check']:
        english = english_texts(argv[2])
        bad = False
        for path in argv[3:]:
            faults = read_language(path, english)[3]
            for fault in faults:
                print('%s: %s' % (path, fault))
            bad = bad or bool(faults)
        return 1 if bad else 0
    rc_path, folder, output = argv[1:4]
    english = english_texts(rc_path)
    languages = []
    bad = False
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.txt'):
            continue
        tag, langid, texts, faults = read_language(os.path.join(folder, name), english)
        if name != '%s.txt' % tag:
            faults.append('the file of %s is named %s' % (tag, name))
        for fault in faults:
            print('%s: %s' % (name, fault), file=sys.stderr)
        bad = bad or bool(faults)
        languages.append((tag, langid, texts))
    if bad:
        return 1
    header = struct.pack('<H', len(languages))
    payloads = b''
    for tag, langid, texts in languages:
        records, compressed = packed(texts)
        header += struct.pack('<HHHB', langid, len(compressed), len(records), len(tag)) + tag.encode('ascii')
        payloads += compressed
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, 'wb') as f:
        f.write(header + payloads)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
