#!/usr/bin/env python3
"""Fails when README.md or a Markdown file under docs/ (or tests/README.md)
names something of the repository that is not there: every relative link
target, and every path in backticks that starts at one of the repository's
top-level folders (a build output under build/ is not a source and is left
alone, as are absolute paths, which are the device's). A public header
named by its include path ("orvex/host/session.h") is looked for under
include/."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOP = {name for name in os.listdir(ROOT) if not name.startswith('.') and name != 'build'} | {'.ci'}
LINK = re.compile(r'\]\(([^)\s]+)\)')
CODE = re.compile(r'`([^`\s]+)`')


def pages():
    yield os.path.join(ROOT, 'README.md')
    yield os.path.join(ROOT, 'tests', 'README.md')
    for folder, _, files in os.walk(os.path.join(ROOT, 'docs')):
        for name in sorted(files):
            if name.endswith('.md'):
                yield os.path.join(folder, name)


def exists(base, target):
    target = target.split('#')[0]
    if not target:
        return True
    return os.path.exists(os.path.normpath(os.path.join(base, target)))


def main():
    problems = []
    for page in pages():
        if not os.path.exists(page):
            continue
        base = os.path.dirname(page)
        rel = os.path.relpath(page, ROOT)
        text = open(page, encoding='utf-8').read()
        for n, line in enumerate(text.splitlines(), 1):
            for target in LINK.findall(line):
                if re.match(r'^[a-z]+:', target):
                    continue  # a web address
                if not exists(base, target):
                    problems.append(f'{rel}:{n}: link to {target}, which is not there')
            for word in CODE.findall(line):
                path = word.rstrip('.,:;')
                first = path.split('/')[0]
                if '/' not in path or any(c in path for c in '*<>{}$=|'):
                    continue
                if first in TOP:
                    if not os.path.exists(os.path.join(ROOT, path)):
                        problems.append(f'{rel}:{n}: `{path}` is not in the repository')
                elif first == 'orvex' and path.endswith('.h'):
                    if not os.path.exists(os.path.join(ROOT, 'include', path)):
                        problems.append(f'{rel}:{n}: `{path}` is not a public header')
    for p in problems:
        print(p)
    if problems:
        print(f'links: {len(problems)} names of files that are not there')
        return 1
    print('links: every file the README and docs/ name is there')
    return 0


if __name__ == '__main__':
    sys.exit(main())
