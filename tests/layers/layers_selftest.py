#!/usr/bin/env python3
"""The layer check must refuse includes that reach code its target does not link and folders
that link in a circle, pass the includes that point down, and see a stale README table."""

import os
import sys
import tempfile
import unittest

# The source tree stays as it is: no compiled copy of the module beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layers  # noqa: E402

# A small build: name, type, folder, links, interface links, sources.
# base <- mid <- top, with a shared library `lib` that links `hidden` privately and a folder
# `side` on the level of `mid` that nobody but `app` links; `tests/` is no layer.
BUILD = [
    ('base', 'STATIC_LIBRARY', 'base', '', '', 'base/Base.cpp'),
    ('mid', 'STATIC_LIBRARY', 'mid', 'base', 'base', 'mid/Mid.cpp'),
    ('side', 'STATIC_LIBRARY', 'side', 'base', 'base', 'side/Side.cpp'),
    ('hidden', 'STATIC_LIBRARY', 'pack', 'base', 'base', 'pack/Hidden.cpp'),
    ('exports', 'OBJECT_LIBRARY', 'pack', 'hidden', 'hidden', 'pack/Exports.cpp'),
    ('lib', 'SHARED_LIBRARY', 'pack', 'exports;hidden', '', 'pack/Lib.cpp'),
    ('top', 'STATIC_LIBRARY', 'top', 'mid;lib', 'mid;lib', 'top/Top.cpp'),
    ('app', 'EXECUTABLE', 'top', 'top;side', '', 'top/main.cpp'),
    ('top_tests', 'EXECUTABLE', 'tests/top', 'top', '', 'tests/top/TopTest.cpp'),
]
HEADERS = ['base/Base.h', 'mid/Mid.h', 'side/Side.h', 'pack/Hidden.h', 'pack/Exports.h',
           'top/Top.h', 'tests/top/Helper.h']


class Tree:
    def __init__(self, build=BUILD):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for _, _, _, _, _, sources in build:
            for source in sources.split(';'):
                self.write(source, '')
        for header in HEADERS:
            self.write(header, '#pragma once\n')
        self.graph_file = os.path.join(self.root, 'targets.txt')
        with open(self.graph_file, 'w') as f:
            for fields in build:
                f.write('\t'.join(fields) + '\n')

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)

    def problems(self):
        graph = layers.Graph(layers.read_graph(self.graph_file), ['tests'])
        return layers.check(self.root, graph)


class IncludeCheck(unittest.TestCase):
    def test_includes_are_judged_by_what_the_target_links(self):
        cases = [
            # file, its include, refused
            ('base/Base.cpp', 'mid/Mid.h', True),           # up
            ('mid/Mid.cpp', 'side/Side.h', True),           # sideways, not linked
            ('mid/Mid.h', 'top/Top.h', True),               # a header up
            ('top/Top.cpp', 'pack/Hidden.h', True),         # privately inside a shared library
            ('pack/Hidden.cpp', 'pack/Exports.h', True),    # within a folder, not linked
            ('base/Base.cpp', 'tests/top/Helper.h', True),  # into the tests
            ('mid/Mid.cpp', 'base/Base.h', False),          # down
            ('top/Top.cpp', 'base/Base.h', False),          # down through what mid passes on
            ('top/main.cpp', 'side/Side.h', False),         # linked by the executable
            ('top/Top.cpp', 'pack/Exports.h', False),       # objects inside the shared library
            ('pack/Lib.cpp', 'pack/Hidden.h', False),       # linked privately
            ('mid/Mid.cpp', 'Mid.h', False),                # beside
            ('mid/Mid.cpp', 'QString', False),              # not ours
            ('tests/top/TopTest.cpp', 'side/Side.h', False),  # the tests are no layer
        ]
        for file, include, refused in cases:
            with self.subTest(file=file, include=include):
                tree = Tree()
                self.addCleanup(tree.dir.cleanup)
                tree.write(file, f'// a comment\n#include "{include}"\n')
                problems = tree.problems()
                if refused:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith(f'{file}:2: '), problems[0])
                    self.assertIn(include, problems[0])
                else:
                    self.assertEqual(problems, [])

    def test_folders_that_link_in_a_circle_are_refused(self):
        build = [list(fields) for fields in BUILD]
        build[0][3] = 'top'  # base links top
        tree = Tree([tuple(fields) for fields in build])
        self.addCleanup(tree.dir.cleanup)
        problems = tree.problems()
        self.assertTrue(any('circle' in p and 'base' in p and 'top' in p for p in problems),
                        problems)


class ReadmeTable(unittest.TestCase):
    HOLDS = 'base/ the base\nmid/ the middle\nside/ aside\npack/ the package\ntop/ the top\n'

    def setUp(self):
        self.tree = Tree()
        self.addCleanup(self.tree.dir.cleanup)
        self.tree.write('holds.txt', self.HOLDS)
        self.args = ['--root', self.tree.root, '--graph', self.tree.graph_file,
                     '--not-layer', 'tests', '--holds', os.path.join(self.tree.root, 'holds.txt')]
        self.readme = os.path.join(self.tree.root, 'README.md')
        self.tree.write('README.md', f'# Title\n\n{layers.TABLE_BEGIN}\n{layers.TABLE_END}\nEnd\n')

    def table_rows(self):
        with open(self.readme) as f:
            return [line for line in f if line.startswith('| `')]

    def test_written_table_is_ordered_by_layer_and_then_current(self):
        self.assertEqual(layers.main(['table', *self.args, '--readme', self.readme]), 1)
        self.assertEqual(
            layers.main(['table', *self.args, '--readme', self.readme, '--write']), 0)
        self.assertEqual(layers.main(['table', *self.args, '--readme', self.readme]), 0)
        rows = self.table_rows()
        self.assertEqual([r.split('|')[1].strip() for r in rows],
                         ['`base/`', '`mid/`', '`pack/`', '`side/`', '`top/`'])
        # What mid passes on is not repeated for top.
        self.assertIn('| `top/` | `app`, `top` | `lib`, `mid`, `side` | the top |', rows[-1])
        with open(self.readme) as f:
            self.assertTrue(f.read().endswith(f'{layers.TABLE_END}\nEnd\n'))

    def test_a_table_that_the_build_outgrew_is_stale(self):
        layers.main(['table', *self.args, '--readme', self.readme, '--write'])
        with open(self.readme) as f:
            text = f.read()
        self.tree.write('README.md', text.replace('| `side/` | `side` | `base` | aside |\n', ''))
        self.assertEqual(layers.main(['table', *self.args, '--readme', self.readme]), 1)

    def test_a_folder_without_a_description_is_refused(self):
        self.tree.write('holds.txt', self.HOLDS.replace('side/ aside\n', ''))
        with self.assertRaises(SystemExit) as raised:
            layers.main(['table', *self.args])
        self.assertIn('side/', str(raised.exception))


if __name__ == '__main__':
    unittest.main()
