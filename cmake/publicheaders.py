#!/usr/bin/env python3
"""The public headers of the library: the headers its exported API is declared in (the entries),
and every header they include, followed to the end. Includes in quotes are the project's own,
written from a root (the source tree or a folder of generated headers); includes in angle
brackets are the system's and are not followed.

    publicheaders.py --root SRC --root GENERATED ... [--manifest FILE] ENTRY...

An entry is a path below a root, or a pattern (`tuning/generated/*.h`). Prints (or writes to the
manifest) one line per header, `relative-path<TAB>file`, sorted; fails when an entry matches
nothing or a header includes a project header that no root holds.
"""
import argparse
import glob
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def locate(relative, roots):
    for root in roots:
        path = os.path.join(root, relative)
        if os.path.isfile(path):
            return path
    return None


def expand(entry, roots):
    """The headers an entry names, as paths relative to their root."""
    found = set()
    for root in roots:
        for path in glob.glob(os.path.join(root, entry)):
            if os.path.isfile(path):
                found.add(os.path.relpath(path, root))
    return found


def closure(entries, roots):
    """Maps each public header (relative path) to its file; raises ValueError on a missing one."""
    headers = {}
    pending = []
    for entry in entries:
        matched = expand(entry, roots)
        if not matched:
            raise ValueError("entry %s matches no header" % entry)
        pending.extend(sorted(matched))
    while pending:
        relative = pending.pop()
        if relative in headers:
            continue
        path = locate(relative, roots)
        if path is None:
            raise ValueError("%s is included but no root holds it" % relative)
        headers[relative] = path
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            if included not in headers:
                if locate(included, roots) is None:
                    raise ValueError("%s includes %s, which no root holds" % (relative, included))
                pending.append(included)
    return headers


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", action="append", required=True)
    parser.add_argument("--manifest")
    parser.add_argument("entries", nargs="+")
    args = parser.parse_args(argv)
    try:
        headers = closure(args.entries, [os.path.abspath(r) for r in args.root])
    except ValueError as error:
        print("publicheaders.py: %s" % error, file=sys.stderr)
        return 1
    lines = "".join("%s\t%s\n" % (rel, headers[rel]) for rel in sorted(headers))
    if args.manifest:
        with open(args.manifest, "w", encoding="utf-8") as f:
            f.write(lines)
    else:
        sys.stdout.write(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
