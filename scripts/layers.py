#!/usr/bin/env python3
"""Checks that the folders are layers: every include of a module points to its own folder or
to a folder below it, and no two modules (a header and its source count as one) include each
other through any chain; and that the frame count is written by the frame store alone.
Prints each fault; the exit status is the number of faults (0 clean).

  scripts/layers.py [SOURCE_DIR]
"""
import os
import re
import sys

# Bottom to top. Folders on one line are side by side: neither may include the other.
LAYERS = [
    ["base"],
    ["platform"],
    ["panel"],
    ["view"],
    ["sim", "toolpath"],
    ["formats"],
    ["shell", "batch"],
    ["app"],
]
LEVEL = {folder: level for level, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# KDR_COUNT assigned, added to or stepped; only base/kdr.cpp may (KDR_APPEND, KDR_CLEAR ...).
COUNT_WRITE = re.compile(r'KDR_COUNT\s*(=(?!=)|\+=|-=|\+\+|--)|(\+\+|--)\s*KDR_COUNT')
COUNT_OWNER = "base/kdr.cpp"


def modules(root):
    """Module name (folder/stem) -> the set of modules its files include."""
    graph = {}
    for folder in LEVEL:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            module = folder + "/" + name.rsplit(".", 1)[0]
            deps = graph.setdefault(module, set())
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m and m.group(1).split("/")[0] in LEVEL:
                        dep = m.group(1).rsplit(".", 1)[0]
                        if dep != module:
                            deps.add(dep)
    return graph


def upward(graph):
    faults = []
    for module, deps in sorted(graph.items()):
        here = module.split("/")[0]
        for dep in sorted(deps):
            there = dep.split("/")[0]
            if there == here:
                continue
            if LEVEL[there] > LEVEL[here]:
                faults.append(f"{module} includes {dep}: {there}/ lies above {here}/")
            elif LEVEL[there] == LEVEL[here]:
                faults.append(f"{module} includes {dep}: {there}/ stands beside {here}/")
    return faults


def count_writers(root):
    faults = []
    for folder in LEVEL:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            rel = folder + "/" + name
            if not name.endswith((".h", ".cpp")) or rel == COUNT_OWNER:
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    code = line.split("//", 1)[0]
                    if COUNT_WRITE.search(code):
                        faults.append(f"{rel}:{number}: KDR_COUNT written outside the frame store")
    return faults


def cycles(graph):
    """Strongly connected components of more than one module (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in graph:
                    continue
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    component.append(top)
                    if top == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return [f"include cycle: {' <-> '.join(c)}" for c in found]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    graph = modules(root)
    faults = upward(graph) + cycles(graph) + count_writers(root)
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{len(graph)} modules in {len(LEVEL)} folders: every include points down, no cycle")
    return min(len(faults), 100)


if __name__ == "__main__":
    sys.exit(main())
