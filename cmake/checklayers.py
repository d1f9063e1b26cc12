#!/usr/bin/env python3
"""Layering check: each folder includes only itself and the folders below it.

    checklayers.py <source root>   lists every include that crosses the layering; exit 1 if any
    checklayers.py --self-test     checks the checker on small trees of its own

An include names a project file by its path from the root ("tuning/parser/plist.h"); an include
without a folder is one of the same folder. Every source file must lie in a folder of the table.
"""
import os
import re
import sys
import tempfile

# Longest matching folder first. Per folder: the path prefixes it may include besides its own.
# A file prefix (ending in ".h") allows that one header.
BELOW = {
    "platform/": [],
    "tuning/parser/": ["platform/"],
    "tuning/livetuning/": ["platform/", "tuning/parser/"],
    "tuning/records/": ["platform/", "tuning/parser/"],
    # The registry and the generated modules are one layer: the modules file their registry rows.
    "tuning/registry/": ["platform/", "tuning/parser/", "tuning/livetuning/", "tuning/records/",
                         "tuning/generated/"],
    "tuning/generated/": ["platform/", "tuning/parser/", "tuning/livetuning/", "tuning/records/",
                          "tuning/registry/"],
    "tuning/sensor/": ["platform/", "tuning/parser/", "tuning/livetuning/", "tuning/records/",
                       "tuning/registry/", "tuning/generated/"],
    "zerur/core/": ["platform/"],
    "zerur/warp/": ["platform/", "zerur/core/"],
    "zerur/motion/": ["platform/", "zerur/core/", "zerur/warp/"],
    "zerur/geometry/": ["platform/", "zerur/core/", "zerur/warp/"],
    "zerur/regcalc/": ["platform/", "zerur/core/", "zerur/warp/", "zerur/geometry/"],
    "node/": ["platform/", "tuning/", "zerur/"],
    # The stand-in algorithm library implements the interface the node declares for it.
    "sim/eisalgo/": ["node/eisalgointerface.h"],
    "sim/framework/": ["platform/", "tuning/", "node/", "sim/eisalgo/"],
    # The demo host writes its tuning file with the test-side writer library.
    "sim/demo/": ["platform/", "tuning/", "node/", "sim/eisalgo/", "sim/framework/",
                  "testing/tuningfilewriter.h"],
    "testing/": ["platform/", "tuning/", "zerur/"],
    "tests/": ["platform/", "tuning/", "zerur/", "node/", "sim/", "testing/"],
    "bench/": ["platform/", "tuning/", "zerur/", "node/", "sim/", "testing/"],
    "fuzz/": ["platform/", "tuning/", "zerur/", "node/", "sim/", "testing/"],
}

# Top folders of the project: includes starting with one of them name project files.
PROJECT = {"platform", "tuning", "zerur", "node", "sim", "testing", "tests", "bench", "fuzz"}
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp|inc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SKIP = {"build", ".git"}


def layer_of(path):
    """The table folder a root-relative file path lies in, or None."""
    best = None
    for folder in BELOW:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def check(root):
    problems = []
    for top in sorted(PROJECT):
        base = os.path.join(root, top)
        for directory, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if d not in SKIP)
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                full = os.path.join(directory, name)
                path = os.path.relpath(full, root).replace(os.sep, "/")
                folder = layer_of(path)
                if folder is None:
                    problems.append("%s: folder not in the layering table" % path)
                    continue
                allowed = [folder] + BELOW[folder]
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    include = match.group(1)
                    if "/" not in include or include.split("/", 1)[0] not in PROJECT:
                        continue
                    if not any(include == p or (p.endswith("/") and include.startswith(p)) for p in allowed):
                        line = text.count("\n", 0, match.start()) + 1
                        problems.append("%s:%d: includes %s; %s may include only %s" %
                                        (path, line, include, folder, ", ".join(allowed)))
    return problems


def self_test():
    cases = [
        # (files of the tree, whether the check passes)
        ({"tuning/parser/a.h": '#include "platform/vexoalloc.h"\n#include "b.h"\n'}, True),
        ({"node/n.cpp": '#include "tuning/registry/r.h"\n#include "zerur/warp/w.h"\n#include <vector>\n'}, True),
        ({"sim/demo/d.cpp": '#include "testing/tuningfilewriter.h"\n'}, True),
        ({"tuning/parser/a.h": '#include "tuning/livetuning/w.h"\n'}, False),
        ({"platform/p.h": '#include "tuning/parser/plist.h"\n'}, False),
        ({"zerur/core/c.h": '#include "zerur/warp/w.h"\n'}, False),
        ({"sim/demo/d.cpp": '#include "testing/logcapture.h"\n'}, False),
        ({"sim/eisalgo/e.cpp": '#include "node/zubeisv3node.h"\n'}, False),
        ({"tuning/unknown/u.cpp": ""}, False),
    ]
    failures = 0
    for files, passes in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            found = check(root)
            if (not found) != passes:
                failures += 1
                print("self-test: %s: expected %s, found %s" % (sorted(files), "pass" if passes else "a problem",
                                                               found or "none"))
    return failures == 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return 0 if self_test() else 1
    if len(argv) != 2:
        print(__doc__.strip())
        return 2
    problems = check(argv[1])
    for problem in problems:
        print("layering: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
