#!/usr/bin/env python3
"""Writes starting inputs of one fuzz target into a directory.

    python3 fuzz/seeds.py <target> <dir>

The seeds are cut from real documents: the labelled texts under ../shared/data
(when present) and the project's own resource texts under data/, plus a few
hand-made inputs for the shapes real documents lack. libFuzzer starts from
them; what it keeps is merged into fuzz/corpus/<target>/ by scripts/fuzz.sh.
"""

import csv
import gzip
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.path.join(ROOT, '..', 'shared', 'data')


def cut(text, limit):
    data = text.encode('utf-8')[:limit]
    return data.decode('utf-8', 'ignore')


def documents(count=12, limit=1500):
    """Pieces of real news texts: (title, text)."""
    out = []
    path = os.path.join(SHARED, 'topics', 'rt-sections', 'rt_sections.jsonl')
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            for i, line in enumerate(f):
                if i % 97 != 0:
                    continue
                row = json.loads(line)
                out.append((cut(row.get('title', ''), 200), cut(row.get('text', ''), limit)))
                if len(out) >= count:
                    break
    if not out:
        out.append(('Футбол в Москве', 'Иван Петров из Газпрома смотрел футбол. Россия — хорошая страна.'))
    return out


def sentences(count=20):
    out = []
    for rel, column in (('topics/lenta-headlines-2024/lenta.csv', 'titles'),
                        ('sentiment/open-sentiment-corpus/opensentimentcorpus-final-by-majority.csv',
                         'Sentence')):
        path = os.path.join(SHARED, rel)
        if not os.path.exists(path):
            continue
        with open(path, encoding='utf-8', newline='') as f:
            for i, row in enumerate(csv.DictReader(f)):
                if i % 211 == 0 and row.get(column):
                    out.append(row[column])
                if len(out) >= count:
                    break
    return out or ['Ёлка — «ёж» и т.д. Привет, мир… 1,000 №5']


def resource_lines(name, count=40):
    path = os.path.join(ROOT, 'data', name)
    with gzip.open(path, 'rt', encoding='utf-8', errors='replace') as f:
        lines = []
        for i, line in enumerate(f):
            if i % 50 == 0:
                lines.append(line)
            if len(lines) >= count:
                break
    return ''.join(lines)


def html_of(title, text):
    paras = ''.join('<p>%s</p>\n' % p.replace('&', '&amp;').replace('<', '&lt;')
                    for p in text.split('\n') if p.strip())
    return ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title>'
            '<style>p{margin:0}</style><script>var a = "<p>" < 1;</script></head>'
            '<body><h1 class="t">%s</h1>%s<a href="/x?a=1&amp;b=2">далее&nbsp;&raquo;</a>'
            '</body></html>') % (title, title, paras)


HAND_JSON = [
    b'null', b'[]', b'"x"', b'12', b'true', b'{}', b'{"title":null}', b'{"title":1}',
    b'{"isHTML":"yes"}', b'{"content":{"a":[1,2,{"b":null}]}}',
    b'{"TITLE":"a","Title":"b","title":"c"}', b'{"\\u017fourceurl":"x","isht\\u212aml":true}',
    b'{"title":"\\ud800\\udc00 \\ud800 \\u0000 \\n"}', b'{"content":"\xff\xc3(\xed\xa0\x80"}',
    b'{"title":"a"} trailing', b'{"a":1e999999,"b":-0.0e-400,"c":123456789012345678901234567890}',
    b'[' * 64 + b']' * 64, b'{"a":' * 40 + b'1' + b'}' * 40, b'{"title":"a",}', b'/* c */{}',
]

HTML_HAND = [
    '<script><!--<script>x</script>--></script><textarea>&lt;</textarea>',
    '<!-- c --><![CDATA[x]]><?pi?><plaintext><b>',
    '&#x41;&#0;&#128;&notin;&CounterClockwiseContourIntegral;&amp&ampx;&#xD800;&#99999999;',
    '<select><option>a<option>b</select><svg><text>t</svg><h1>h</h1><br/><img src=x alt=\'y\'>',
    '<div a=1 a=2 b c="d" e=\'f\' g=h/i>' + '<b>' * 50 + 'x' + '</b>' * 50 + '</div>',
]


def write(directory, name, data):
    if isinstance(data, str):
        data = data.encode('utf-8')
    with open(os.path.join(directory, name), 'wb') as f:
        f.write(data)


def body(**fields):
    return json.dumps(fields, ensure_ascii=False)


def main():
    target, directory = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    docs = documents()
    lines = sentences()
    n = 0

    def put(data):
        nonlocal n
        write(directory, 'seed-%03d' % n, data)
        n += 1

    if target in ('json', 'analyse'):
        lead = b'\x00' if target == 'analyse' else b''
        for i, (title, text) in enumerate(docs[:8]):
            put(lead + body(requestId='r%d' % i, sourceURL='https://example.org/%d' % i,
                            title=title, content=text[:600], isHTML=False).encode())
            put(lead + body(requestId='r%d' % i, title=title,
                            content=html_of(title, text[:600]), isHTML=True).encode())
            if target == 'json':
                put(body(requestId='c%d' % i, text1=title, text2=text[:300], isHTML=False))
        for raw in HAND_JSON:
            put(lead + raw)
        if target == 'analyse':
            for title, text in docs[8:]:
                put(b'\x01' + title.encode() + b'\x00' + text.encode())
                put(b'\x07' + title.encode() + b'\x00' + html_of(title, text).encode())
            for s in lines[:6]:
                put(b'\x01' + s.encode())
    elif target == 'html':
        for title, text in docs:
            put(b'\x85' + html_of(title, text).encode())
        for i, s in enumerate(HTML_HAND):
            put(bytes([0x80 | (i * 3)]) + s.encode())
    elif target == 'tokenizer':
        for i, s in enumerate(lines):
            put(bytes([i & 0x1F]) + s.encode())
        for title, text in docs[:4]:
            put(b'\x10' + text[:800].encode())
        put(b'\x03See HTTPS://X/a?b=1, ok http:/x ftp.a.b mailto:a@b file:///etc e-mail 3.14 12:30')
        put(b'\x05#Tag2024 #a#b @user. @@x a.#b x__y x++ \xe2\x80\x8b a...b e.g. don\'t')
        put(b'\x00a\xff\xc3(\xed\xa0\x80 \xf0\x9f\x98\x80 \xf4\x90\x80\x80')
    elif target == 'res':
        for name in ('forms.gz', 'schema.gz', 'geo.gz', 'stem-suffix.gz', 'nclass-phrases.gz',
                     'word-stop-1.gz'):
            text = resource_lines(name, 12).encode()
            put(b'\x01' + text)
            put(b'\xfe' + gzip.compress(text, mtime=0))
        put(b'\x01' + 'İSTANBUL ΣΑΣ Ǆ ǅ \u00a0x\u3000y\u2028z\r\n\x0b\x0c'.encode() + b'\xff\xc3 \xe0\xa0')
        for s in lines[:6]:
            put(b'\x00' + s.encode())
    elif target == 'state':
        for s in lines + [t for _, t in docs[:3]]:
            words = ''.join(c.lower() if c.isalnum() else ' ' + c + ' ' for c in s[:600]).split()
            put(b'\x00' + '\n'.join(words).encode())
        for i in range(8):
            put(bytes([1] + [(i * 7 + k * 13) % 26 for k in range(40)]))
    else:
        sys.exit('unknown target %s' % target)


if __name__ == '__main__':
    main()
