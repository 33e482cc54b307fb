#!/usr/bin/env python3
"""Fails when the units of src/ include each other in a circle.

A unit is a header and its source (a/b.h and a/b.cpp are unit a/b). A circle, within a folder or
across folders, means no unit of it can be understood, tested or moved without the others; the
shared piece belongs in a unit of its own below them.

Usage: scripts/check_unit_cycles.py [SRC_DIR]   (default: the src/ beside this script)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def units_of(src):
    """Each unit with the units it includes, the way the compiler finds a quoted include: beside
    the including file first, then under the include roots (src/ and src/app/)."""
    roots = [src, os.path.join(src, "app")]
    graph = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            unit = os.path.splitext(os.path.relpath(path, src))[0]
            needs = graph.setdefault(unit, set())
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                for base in [folder] + roots:
                    target = os.path.normpath(os.path.join(base, included))
                    if os.path.isfile(target):
                        other = os.path.splitext(os.path.relpath(target, src))[0]
                        if other != unit:
                            needs.add(other)
                        break
    return graph


def circles(graph):
    """The strongly connected groups of more than one unit (Tarjan's algorithm, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, rest = work[-1]
            step = next(rest, None)
            if step is not None:
                if step not in index:
                    index[step] = low[step] = counter
                    counter += 1
                    stack.append(step)
                    on_stack.add(step)
                    work.append((step, iter(sorted(graph.get(step, ())))))
                elif step in on_stack:
                    low[unit] = min(low[unit], index[step])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[unit])
            if low[unit] == index[unit]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == unit:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src"))
    graph = units_of(src)
    found = circles(graph)
    for group in found:
        members = set(group)
        print("circle: " + ", ".join(group))
        for unit in group:
            print(f"  {unit} includes {', '.join(sorted(graph[unit] & members))}")
    if found:
        return 1
    print(f"units: {len(graph)} in {src}, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
