#!/usr/bin/env python3
"""Refuses includes that reach out of their own folder.

The compiler looks for a quoted include in the including file's own directory before it tries
the include roots, so `#include "../room/document_actions.hpp"` in a framework/ file, or
`#include "../../app/shell/version.hpp"` in an engine file, compiles even though neither folder
builds against the other: the folder order CMake sets up is bypassed without a word. Every
include of the project is spelt from an include root ("app/room/app.hpp", "engine/core/bitmap.hpp")
or names a file beside the includer, so this walks src/, tests/, bench/ and fuzz/ under ROOT and
names every include that

  - has a `..` step in its path (quoted or angled),
  - is an absolute path, or
  - finds a file from the including file's folder (a link, say) that lies outside that folder.

Usage: include-check.py [ROOT]        (ROOT defaults to the project's own folder)
       include-check.py --self-test   (the check run on scratch trees, good and bad)
Exit status: 0 when every include stays in its folder, 1 when some do not, 2 on bad usage.
"""

import os
import re
import subprocess
import sys
import tempfile

WALKED = ("src", "tests", "bench", "fuzz")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".ipp", ".tpp",
                   ".def", ".mm")
INCLUDE = re.compile(r'^\s*#\s*(?:include|include_next|import)\s*([<"])([^">]*)[">]')


def escape_reason(path_text, folder):
    """Why an include leaves `folder`, or None when it stays inside."""
    steps = re.split(r"[\\/]+", path_text)
    if ".." in steps:
        return "steps out with '..'"
    if path_text.startswith(("/", "\\")) or re.match(r"^[A-Za-z]:[\\/]", path_text):
        return "is an absolute path"
    beside = os.path.join(folder, path_text)
    if os.path.exists(beside):
        real_folder = os.path.realpath(folder)
        real = os.path.realpath(beside)
        if os.path.commonpath([real_folder, real]) != real_folder:
            return "finds " + real + " outside the including file's folder"
    return None


def check_file(path, shown_as):
    problems = []
    folder = os.path.dirname(path)
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), start=1):
        m = INCLUDE.match(line)
        if not m:
            continue
        opener, name = m.group(1), m.group(2)
        reason = escape_reason(name, folder) if opener == '"' else (
            "steps out with '..'" if ".." in re.split(r"[\\/]+", name) else None)
        if reason:
            closer = '"' if opener == '"' else ">"
            problems.append(f"{shown_as}:{number}: #include {opener}{name}{closer} {reason}")
    return problems


def check_tree(root):
    problems = []
    for top in WALKED:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    problems += check_file(path, os.path.relpath(path, root))
    return problems


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        print(__doc__.strip(), file=sys.stderr if len(argv) > 2 else sys.stdout)
        return 2 if len(argv) > 2 else 0
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(root):
        print(f"include-check: {root} is not a folder", file=sys.stderr)
        return 2
    if not os.path.isdir(os.path.join(root, "src")):
        print(f"include-check: {root} holds no src/ folder", file=sys.stderr)
        return 2
    problems = check_tree(root)
    for p in problems:
        print(p)
    if problems:
        print(f"include-check: {len(problems)} include(s) leave their folder; include from an include root "
              '("app/...", "engine/...") instead', file=sys.stderr)
        return 1
    print("include-check: every include stays in its folder")
    return 0


# ---------------------------------------------------------------- self-test

CLEAN_FILES = {
    "src/app/framework/a.cpp": '#include "app/framework/a.hpp"\n#include "a.hpp"\n#include <vector>\n'
                               '// #include "../room/document_actions.hpp" is only a comment\n',
    "src/app/framework/a.hpp": "#pragma once\n",
    "src/app/framework/inner/b.hpp": "#pragma once\n",
    "src/app/framework/c.cpp": '#include "inner/b.hpp"\n#include "engine/core/..hidden.hpp"\n',
    "src/engine/core/..hidden.hpp": "#pragma once\n",
    "src/engine/core/d.cpp": '  #  include "engine/core/d.hpp"\n',
    "tests/app/t.cpp": '#include "app/framework/a.hpp"\n',
    "third_party/lib/x.cpp": '#include "../elsewhere.hpp"\n',  # not walked: not the project's code
}

# (file, its text, what the check must name): each breaks a clean tree.
ESCAPES = [
    ("src/app/framework/bad.cpp", '#include "../room/document_actions.hpp"\n',
     'src/app/framework/bad.cpp:1: #include "../room/document_actions.hpp"'),
    ("src/engine/core/bad.cpp", '#include "engine/core/d.hpp"\n#include "../../app/shell/version.hpp"\n',
     'src/engine/core/bad.cpp:2: #include "../../app/shell/version.hpp"'),
    ("src/app/framework/mid.cpp", '#include "inner/../../room/app.hpp"\n',
     'src/app/framework/mid.cpp:1: #include "inner/../../room/app.hpp"'),
    ("tests/app/back.cpp", r'#include "..\src\app\framework\a.hpp"' "\n",
     "tests/app/back.cpp:1: #include"),
    ("bench/app/abs.cpp", '#include "/usr/include/stdio.h"\n', 'bench/app/abs.cpp:1: #include "/usr/include/stdio.h"'),
    ("fuzz/angled.cpp", "#include <../src/app/framework/a.hpp>\n", "fuzz/angled.cpp:1: #include <../src/app/framework/a.hpp>"),
    ("src/app/framework/spaced.hpp", '#pragma once\n   #   include   "../shell/version.hpp"\n',
     'src/app/framework/spaced.hpp:2: #include "../shell/version.hpp"'),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    done = subprocess.run([sys.executable, os.path.abspath(__file__), root], capture_output=True, text=True)
    return done.returncode, done.stdout


def self_test():
    failures = []

    def expect(what, ok):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as scratch:
        clean = os.path.join(scratch, "clean")
        write_tree(clean, CLEAN_FILES)
        rc, out = run_check(clean)
        expect("a clean tree passes", rc == 0 and out.strip() == "include-check: every include stays in its folder")

        for i, (rel, text, named) in enumerate(ESCAPES):
            tree = os.path.join(scratch, f"bad{i}")
            write_tree(tree, dict(CLEAN_FILES, **{rel: text}))
            rc, out = run_check(tree)
            lines = out.splitlines()
            expect(f"{rel} fails, named", rc == 1 and len(lines) == 1 and lines[0].startswith(named))

        # A link beside the includer that leads out of its folder.
        tree = os.path.join(scratch, "linked")
        write_tree(tree, dict(CLEAN_FILES, **{"src/app/framework/e.cpp": '#include "room_link/app.hpp"\n',
                                              "src/app/room/app.hpp": "#pragma once\n"}))
        os.symlink(os.path.join(tree, "src/app/room"), os.path.join(tree, "src/app/framework/room_link"))
        rc, out = run_check(tree)
        expect("a link out of the folder fails, named",
               rc == 1 and out.startswith('src/app/framework/e.cpp:1: #include "room_link/app.hpp" finds '))

        # Every bad file of one tree is named.
        tree = os.path.join(scratch, "all")
        write_tree(tree, dict(CLEAN_FILES, **{rel: text for rel, text, _ in ESCAPES}))
        rc, out = run_check(tree)
        lines = out.splitlines()
        wanted = sorted(named.split(":")[0] for _, _, named in ESCAPES)
        expect("every escape of a tree is named", rc == 1 and sorted(l.split(":")[0] for l in lines) == wanted)

        rc, _ = run_check(os.path.join(scratch, "no-such-folder"))
        expect("a missing root is a usage error", rc == 2)

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
