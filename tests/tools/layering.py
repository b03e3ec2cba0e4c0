#!/usr/bin/env python3
"""Checks that includes run one way, down the layers.

Each source folder may include only itself and the folders below it:

    platform                            (nothing of the project)
    string                              platform
    helpdata/messages                   platform, string
    helpdata/files                      platform, string
    helpdata/edit                       files
    helpdata/archive                    edit, files
    helpdata/publish                    messages, files, edit
    helpdata/nodedb                     messages, files, publish
    configtool/markup ... /commands     helpdata and every configtool folder
                                        before it in CONFIGTOOL_ORDER
    helpcgi                             helpdata, string, platform
    helpclient                          string, platform
    launcher                            helpclient, string, platform

kohcfg's run is the one writer: only the writing modules reach it. The
read-only modules of the data layer (READ_ONLY, the node databases as kohwebx
reads them) and kohwebx itself (helpcgi) include nothing of helpdata/publish
nor the node databases that write through it (WRITERS).

Unit tests and fuzz targets of a configtool folder may include any configtool
folder (they sit above the tool's library); those of helpdata, string and
platform may not include configtool at all; every test of helpdata may use
all of helpdata. Every test may include tests/support. A source file that
implements a header of another folder (its first project include) is
reported too, and so is any ring of modules (a header with the sources of its
base name), inside a folder or across folders.

kohcfg changes files only through its Publication: outside helpdata/publish
(and the platform layer itself), no source of kohcfg's (configtool, the data
layer, string) calls a platform function that makes, removes, renames, links
or changes the mode of a file or directory, nor the C library's, nor opens a
file for writing, but the log files that WRITES_ALLOWED names.

Prints one line per fault; exit status 1 when there is one.
"""
import os
import re
import sys

CONFIGTOOL_ORDER = ['markup', 'navigation', 'run', 'component', 'search', 'install', 'commands']
HELPDATA = ['messages', 'files', 'edit', 'archive', 'publish', 'nodedb']
BASE = {
    'string': {'platform'},
    'platform': set(),
    'helpdata/messages': {'string', 'platform'},
    'helpdata/files': {'string', 'platform'},
    'helpdata/edit': {'helpdata/files', 'string', 'platform'},
    'helpdata/archive': {'helpdata/edit', 'helpdata/files', 'string', 'platform'},
    'helpdata/publish': {'helpdata/messages', 'helpdata/files', 'helpdata/edit', 'string', 'platform'},
    'helpdata/nodedb': {'helpdata/messages', 'helpdata/files', 'helpdata/publish', 'string', 'platform'},
    'helpcgi': {'helpdata/' + f for f in HELPDATA} | {'string', 'platform'},
    'helpclient': {'string', 'platform'},
    'launcher': {'helpclient', 'string', 'platform'},
}
ALL_HELPDATA = {'helpdata/' + f for f in HELPDATA}
# The node databases as kohwebx reads them, and the modules that write.
READ_ONLY = ['helpdata/nodedb/' + m for m in ('Node', 'RootNode', 'ConfigNodes', 'SiblingWalk', 'RecordFormat',
                                                'NameHash')]
WRITERS = ['helpdata/nodedb/' + m for m in ('NodeDatabase', 'MemoryRootNode', 'TreeIndex')]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Calls that change the file system, and opens for writing.
CHANGING = re.compile(r'\bplatform::(removeFile|removeDirectory|removeTree|moveFile|replaceFile|linkFile|makeDirectory|'
                      r'copyFile|copyBeside|copyFileAttributes|copyExtendedAttributes|makeReadWrite|makeTempFile)\s*\(|'
                      r'\bFile::(createNew|createBeside|createUnique)\s*\(|'
                      r'(?<![\w.>])(?:::|std::)(remove|rename|unlink|unlinkat|rmdir|mkdir|mkdirat|chmod|fchmod|'
                      r'truncate|ftruncate|link|symlink|renameat)\s*\(|'
                      r'\bFile::open\s*\([^,]*,\s*"[wa]|\bfopen\s*\(')
# Where kohcfg writes a file that is not help data: its log.
WRITES_ALLOWED = {
    'configtool/commands/ConfigTool.cpp': 'the log file named by KOHCFG_LOG, opened to see that it can be',
    'helpdata/messages/Messages.cpp': 'the log file the messages are appended to',
}
CLASS = re.compile(r'^(?:class|struct)\s+(?:KOH_EXPORT\s+)?(\w+)\b[^;]*$')
MEMBER = re.compile(r'^[A-Za-z_][\w:<>,\*& ]*?\b(\w+)::~?\w+\s*\(')


def folder_of(path):
    parts = path.split('/')
    if parts[0] in ('configtool', 'helpdata') and len(parts) > 2:
        return parts[0] + '/' + parts[1]
    return parts[0]


def allowed(folder):
    if folder.startswith('configtool/'):
        rank = CONFIGTOOL_ORDER.index(folder.split('/')[1])
        return ALL_HELPDATA | {'string', 'platform'} | {'configtool/' + f for f in CONFIGTOOL_ORDER[:rank]}
    return BASE.get(folder, set())


def reaches_the_writer(target):
    return target.startswith('helpdata/publish/') or module_of(target) in WRITERS


def is_test(path):
    return re.search(r'_(test|fuzz)\.cpp$', path) is not None or re.search(r'_test\.cpp$', path) is not None


def module_of(path):
    return re.sub(r'\.(cpp|h)$', '', path)


def main(root):
    faults = []
    sources = []
    for top in ['platform', 'string', 'helpdata', 'helpcgi', 'helpclient', 'launcher', 'configtool']:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(('.cpp', '.h')):
                    sources.append(os.path.relpath(os.path.join(dirpath, name), root))
    for folder in CONFIGTOOL_ORDER:
        if not os.path.isdir(os.path.join(root, 'configtool', folder)):
            faults.append('configtool/%s is missing' % folder)
    for folder in HELPDATA:
        if not os.path.isdir(os.path.join(root, 'helpdata', folder)):
            faults.append('helpdata/%s is missing' % folder)
    flat = [p for p in sources if p.split('/')[0] in ('configtool', 'helpdata') and p.count('/') == 1 and
            p.endswith(('.cpp', '.h'))]
    for p in flat:
        faults.append('%s: %s sources belong in a concern folder' % (p, p.split('/')[0]))

    # The folder of every class declared in a header (a name declared in
    # several folders is left out).
    classes, seen = {}, {}
    for path in sources:
        if path.endswith('.h'):
            with open(os.path.join(root, path), errors='replace') as f:
                for line in f:
                    m = CLASS.match(line)
                    if m:
                        seen.setdefault(m.group(1), set()).add(folder_of(path))
    classes = {name: next(iter(fs)) for name, fs in seen.items() if len(fs) == 1}

    edges = {}
    for path in sorted(sources):
        if path in flat:
            continue
        folder = folder_of(path)
        test = is_test(path)
        first = None
        with open(os.path.join(root, path), errors='replace') as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if first is None:
                    first = target
                tfolder = folder_of(target)
                if tfolder == folder:
                    pass
                elif target.startswith('tests/'):
                    if not test:
                        faults.append('%s: library code includes test code %s' % (path, target))
                elif test and folder.startswith('configtool/') and tfolder.startswith('configtool'):
                    pass
                elif test and folder.startswith('helpdata/') and tfolder in ALL_HELPDATA:
                    pass
                elif test and folder == 'helpcgi' and reaches_the_writer(target):
                    pass  # tests build their help data with the writer
                elif tfolder not in allowed(folder):
                    faults.append('%s: includes %s (%s is not below %s)' % (path, target, tfolder, folder))
                if not test and reaches_the_writer(target) and (folder == 'helpcgi' or module_of(path) in READ_ONLY):
                    faults.append('%s: read-only code includes the writer %s' % (path, target))
                if not test:
                    edges.setdefault(module_of(path), set()).add(module_of(target))
        kohcfg_code = folder.split('/')[0] in ('configtool', 'helpdata', 'string') and folder != 'helpdata/publish'
        if kohcfg_code and not test and path not in WRITES_ALLOWED:
            with open(os.path.join(root, path), errors='replace') as f:
                for number, line in enumerate(f, 1):
                    code = line.split('//')[0]
                    m = CHANGING.search(code)
                    if m:
                        faults.append('%s:%d: changes a file outside the Publication: %s' %
                                      (path, number, m.group(0).strip()))
        if path.endswith('.cpp') and not test:
            with open(os.path.join(root, path), errors='replace') as f:
                for line in f:
                    m = MEMBER.match(line)
                    if m and m.group(1) in classes and classes[m.group(1)] != folder:
                        faults.append('%s: defines a member of %s, declared in %s' % (path, m.group(1), classes[m.group(1)]))
                        break

    # Rings of modules (Tarjan's strongly connected components).
    index, low, stack, on, counter = {}, {}, [], set(), [0]
    rings = []
    sys.setrecursionlimit(100000)

    def strong(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges.get(v, ()):
            if w not in edges and w not in index:
                continue
            if w not in index:
                strong(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            ring = []
            while True:
                w = stack.pop()
                on.discard(w)
                ring.append(w)
                if w == v:
                    break
            if len(ring) > 1:
                rings.append(sorted(ring))

    for v in sorted(edges):
        if v not in index:
            strong(v)
    for ring in rings:
        folders = {folder_of(m) for m in ring}
        if len(folders) > 1:
            faults.append('ring across folders: ' + ' '.join(ring))
        else:
            faults.append('ring of modules in %s: %s' % (next(iter(folders)), ' '.join(ring)))

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')))
