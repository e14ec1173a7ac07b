#!/usr/bin/env python3
"""Writes analyse request bodies of about SIZE bytes of content, one JSON
object a line, from the RT articles of the shared topic data: each body joins
whole consecutive articles until it reaches the size, so every document is
real running news text.
    make-bodies.py ARTICLES.jsonl SIZE COUNT > bodies.jsonl
"""
import json
import sys

path, size, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
articles = [json.loads(line) for line in open(path, encoding="utf-8")]
articles = [a for a in articles if a.get("text")]
i = 0
for n in range(count):
    title, parts, length = articles[i % len(articles)]["title"], [], 0
    while length < size:
        text = articles[i % len(articles)]["text"]
        parts.append(text)
        length += len(text.encode()) + 1
        i += 1
    body = {"requestId": f"bench-{n}", "title": title, "content": "\n".join(parts)}
    print(json.dumps(body, ensure_ascii=False))
