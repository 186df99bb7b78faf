#!/usr/bin/env python3
"""Checks the #include lines of the program's folders: no circle between units, none between folders, and
headers that only their own folder may include.

A unit is a header and its source file (TraceView.h and TraceView.cpp); a unit that includes another, directly
or through others, must not be included back by it. Folders are checked the same way, so that a library (a
folder, a room of the window) never includes one that includes it. A quoted include is found as the file whose
path ends with it, in the including file's own folder first; one that names no file of these folders (a Qt or
system header written in quotes) is left out.

    include_graph.py ROOT FOLDER... [--private HEADER OWNER_FOLDER]...

FOLDERs are relative to ROOT; --private names a header that only files under OWNER_FOLDER may include.
Prints every circle and every reach-in it finds, and exits 1 if there is one.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def source_files(root, folders):
    for folder in folders:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root)


def resolve(included, including, files):
    """The file of `files` that `including` means by `#include "included"`, or None."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), included))
    if beside in files:
        return beside
    matches = [f for f in files if f == included or f.endswith("/" + included)]
    if len(matches) > 1:
        raise SystemExit(f'{including}: "{included}" names several files: {", ".join(matches)}')
    return matches[0] if matches else None


def unit_of(path):
    return os.path.splitext(path)[0]


def circles(edges):
    """Each strongly connected set of more than one node, as one circle through it (Tarjan's algorithm)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            members = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                members.append(member)
                if member == node:
                    break
            if len(members) > 1:
                found.append(circle_through(sorted(members), edges))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def circle_through(members, edges):
    """A shortest way from the first member back to itself, inside the set (breadth first)."""
    inside, start = set(members), members[0]
    came_from, frontier = {}, [start]
    while frontier:
        following = []
        for node in frontier:
            for target in sorted(edges.get(node, ())):
                if target == start:
                    way = [node]
                    while way[-1] != start:
                        way.append(came_from[way[-1]])
                    return list(reversed(way)) + [start]
                if target in inside and target not in came_from:
                    came_from[target] = node
                    following.append(target)
        frontier = following
    return members


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--private", nargs=2, action="append", default=[], metavar=("HEADER", "OWNER_FOLDER"))
    arguments = parser.parse_args()

    files = set(source_files(arguments.root, arguments.folders))
    unit_edges, folder_edges, faults = {}, {}, []
    for path in sorted(files):
        with open(os.path.join(arguments.root, path), encoding="utf-8") as text:
            included_names = INCLUDE.findall(text.read())
        for name in included_names:
            target = resolve(name, path, files)
            if target is None:
                continue
            if unit_of(target) != unit_of(path):
                unit_edges.setdefault(unit_of(path), set()).add(unit_of(target))
            if os.path.dirname(target) != os.path.dirname(path):
                folder_edges.setdefault(os.path.dirname(path), set()).add(os.path.dirname(target))
            for header, owner in arguments.private:
                if os.path.basename(target) == header and not path.startswith(owner.rstrip("/") + "/"):
                    faults.append(f"{path} includes {name}, which only {owner}/ may include")

    for kind, edges in (("units", unit_edges), ("folders", folder_edges)):
        for circle in circles(edges):
            faults.append(f"a circle of {kind}: " + " -> ".join(circle))
    for fault in faults:
        print(fault)
    units = {unit_of(f) for f in files}
    print(f"{len(files)} files, {len(units)} units, {sum(map(len, unit_edges.values()))} includes between units, "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
