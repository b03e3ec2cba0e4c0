#!/usr/bin/env python3
"""Checks that every exception the programs throw derives from
platform::Failure.

Reads each `throw NAME(` or `throw NAME{` of the sources (tests left out) and
follows the declared bases of NAME (`class NAME : public BASE`, across every
header) up to platform::Failure. The one exception outside it is
platform::ThreadCancelled, a cancelled thread's unwinding, which no failure
handler may swallow. Prints one line per fault; exit status 1 when there is
one.
"""
import os
import re
import sys

TOPS = ['platform', 'string', 'helpdata', 'helpcgi', 'helpclient', 'launcher', 'configtool']
THROW = re.compile(r'\bthrow\s+([A-Za-z_][\w:]*)\s*[({]')
DECL = re.compile(r'^\s*(?:class|struct)\s+(?:KOH_EXPORT\s+)?(\w+)(?:\s+final)?\s*:\s*(?:public\s+)?([\w:]+)')
NOT_A_FAILURE = {'ThreadCancelled'}


def plain(name):
    return name.split('::')[-1]


def main(root):
    sources = []
    for top in TOPS:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            sources += [os.path.join(dirpath, n) for n in names
                        if n.endswith(('.cpp', '.h')) and not n.endswith(('_test.cpp', '_fuzz.cpp'))]
    base, thrown = {}, []
    for path in sources:
        with open(path, errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = DECL.match(line)
                if m:
                    base[m.group(1)] = plain(m.group(2))
                code = line.split('//', 1)[0]
                thrown += [(os.path.relpath(path, root), number, plain(t)) for t in THROW.findall(code)]
    faults = []
    for path, number, name in thrown:
        seen, at = set(), name
        while at in base and at not in seen and at != 'Failure':
            seen.add(at)
            at = base[at]
        if at != 'Failure' and name not in NOT_A_FAILURE:
            faults.append('%s:%d: %s does not derive from platform::Failure' % (path, number, name))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')))
