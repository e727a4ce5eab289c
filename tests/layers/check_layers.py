#!/usr/bin/env python3
"""The layers of src/, read from the includes.

Each folder may include its own files and those of the folders below it:

    common < platform < settings < update, monitor < ui < app

update/ and monitor/ stand side by side and include neither the other. Only platform/linux/
includes its own files (the rest of the program reaches them through the factories of the
headers in platform/). Qt, and what its tools generate (ui_*.h, *.moc), is included only in ui/
and app/. No file may reach itself through its includes, nor a unit (X.h with X.cpp) need
itself through the units it includes.

Every finding is printed as "file:line: what"; the exit status is 1 when there is any.

    check_layers.py SRC_FOLDER     checks the tree
    check_layers.py --self-test    checks the checker on made-up trees
"""

import os
import re
import sys
import tempfile

LAYERS = "common < platform < settings < update, monitor < ui < app"
RANKS = {"common": 0, "platform": 1, "settings": 2, "update": 3, "monitor": 3, "ui": 4, "app": 5}
QT_FOLDERS = {"ui", "app"}
# Made by the build from src/BuildConfig.h.in: the values fixed at build time, for every layer.
GENERATED_FOR_ALL = {"BuildConfig.h"}
SOURCE_ENDINGS = (".h", ".cpp")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*)(/|$)")
QT_GENERATED = re.compile(r"(^|/)ui_\w+\.h$|\.moc$")


def folder_of(relative):
    """The layer of a path under src/: its first folder."""
    return relative.split("/", 1)[0]


def os_folder_of(relative):
    """platform/<os>/ for a file in an operating system's own folder, else None."""
    parts = relative.split("/")
    if len(parts) > 2 and parts[0] == "platform":
        return "/".join(parts[:2]) + "/"
    return None


def sources(root):
    for base, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.join(base, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def includes(root, relative):
    """(line number, kind, target) of every include of a file."""
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


def check_include(root, relative, kind, target):
    """What is wrong with one include, or None."""
    folder = folder_of(relative)
    if folder not in RANKS:
        return None  # a file beside the layers (none today) is not judged
    if kind == "<":
        if QT_HEADER.match(target) and folder not in QT_FOLDERS:
            return f"Qt ({target}) is only for ui/ and app/; {folder}/ stays free of it"
        return None
    if QT_GENERATED.search(target):
        if folder not in QT_FOLDERS:
            return f"Qt's generated {target} is only for ui/ and app/"
        return None
    if target in GENERATED_FOR_ALL:
        return None
    if not os.path.isfile(os.path.join(root, target)):
        return f'"{target}" is no file under src/ (includes name their folder: "layer/File.h")'
    other = folder_of(target)
    if other not in RANKS:
        return f'"{target}" lies outside the layers'
    own_os, other_os = os_folder_of(relative), os_folder_of(target)
    if other_os and own_os != other_os:
        return (f"{target} belongs to {other_os} alone; the rest of the program uses the "
                f"interface in platform/ and its factory")
    if other == folder:
        return None
    if RANKS[other] == RANKS[folder]:
        return f"{folder}/ and {other}/ stand side by side: neither includes the other ({target})"
    if RANKS[other] > RANKS[folder]:
        return f"{folder}/ may not include {other}/, a layer above it ({target})"
    return None


def find_circles(edges):
    """Every circle of a graph {node: {node: where}}, each as a list of nodes, once."""
    index, low, stack, on_stack, circles = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        # Tarjan's strongly connected components, walked without recursion.
        work = [(node, iter(sorted(edges.get(node, {}))))]
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        while work:
            current, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, {})))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[current] = min(low[current], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[current])
            if low[current] == index[current]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == current:
                        break
                if len(component) > 1 or current in edges.get(current, {}):
                    circles.append(path_through(sorted(component), edges))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return circles


def path_through(component, edges):
    """One circle inside a strongly connected component, from its first node back to it."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for successor in sorted(edges.get(node, {})):
                if successor == start:
                    circle = [node]
                    while previous[circle[-1]] is not None:
                        circle.append(previous[circle[-1]])
                    return list(reversed(circle))
                if successor in members and successor not in previous:
                    previous[successor] = node
                    following.append(successor)
        frontier = following
    return component


def describe_circle(kind, circle, edges):
    steps = []
    for i, node in enumerate(circle):
        following = circle[(i + 1) % len(circle)]
        steps.append(f"{edges[node][following]} ({node} -> {following})")
    return f"{edges[circle[0]][circle[1 % len(circle)]]}: {kind} circle: " + "; ".join(steps)


def check(root):
    """Every finding for the tree at `root`, as printable lines."""
    findings = []
    files = {}  # file -> {included file: "src file:line"}
    units = {}  # unit -> {included unit: "src file:line"}
    for relative in sources(root):
        files.setdefault(relative, {})
        unit = os.path.splitext(relative)[0]
        units.setdefault(unit, {})
        for number, kind, target in includes(root, relative):
            where = f"{relative}:{number}"
            problem = check_include(root, relative, kind, target)
            if problem:
                findings.append(f"{where}: {problem}")
            if kind == '"' and os.path.isfile(os.path.join(root, target)):
                files[relative].setdefault(target, where)
                other_unit = os.path.splitext(target)[0]
                if other_unit != unit:
                    units[unit].setdefault(other_unit, where)
    for circle in find_circles(files):
        findings.append(describe_circle("include", circle, files))
    for circle in find_circles(units):
        findings.append(describe_circle("unit", circle, units))
    return findings


def run(root):
    findings = check(root)
    for finding in findings:
        print(os.path.join(os.path.basename(os.path.normpath(root)), finding))
    if findings:
        print(f"{len(findings)} finding(s); the layers: {LAYERS}")
        return 1
    print(f"The includes of {root} keep to the layers; no circles.")
    return 0


def self_test():
    """The checker finds what it should, and nothing in a tree that keeps the rules."""
    clean = {
        "common/Texts.h": "#include <string>\n",
        "common/Texts.cpp": '#include "common/Texts.h"\n#include "BuildConfig.h"\n',
        "platform/Clock.h": '#include "common/Texts.h"\n',
        "platform/linux/SystemClock.cpp": '#include "platform/Clock.h"\n'
                                          '#include "platform/linux/Socket.h"\n',
        "platform/linux/Socket.h": "#include <sys/socket.h>\n",
        "settings/Store.h": '#include "platform/Clock.h"\n',
        "update/Run.h": '#include "settings/Store.h"\n',
        "monitor/Watch.h": '#include "settings/Store.h"\n',
        "ui/View.cpp": '#include <QWidget>\n#include "ui_View.h"\n#include "update/Run.h"\n'
                       '#include "View.moc"\n',
        "app/Main.cpp": '#include <QApplication>\n#include "ui/View.h"\n#include "monitor/Watch.h"\n',
        "ui/View.h": "#include <QtCore/QObject>\n",
    }
    faults = {
        "common/Back.cpp": ('#include "platform/Clock.h"\n', "common/ may not include platform/"),
        "settings/Qt.cpp": ("#include <QString>\n", "Qt (QString) is only for ui/ and app/"),
        "update/Side.cpp": ('#include "monitor/Watch.h"\n', "stand side by side"),
        "app/Os.cpp": ('#include "platform/linux/Socket.h"\n', "belongs to platform/linux/ alone"),
        "platform/Neutral.h": ('#include "platform/linux/Socket.h"\n', "belongs to platform/linux/"),
        "monitor/Form.cpp": ('#include "ui_Form.h"\n', "generated ui_Form.h is only for ui/"),
        "common/Gone.cpp": ('#include "common/Missing.h"\n', "is no file under src/"),
    }
    circles = {
        "settings/A.h": '#include "settings/B.h"\n',
        "settings/B.h": '#include "settings/A.h"\n',
        "update/X.h": "",
        "update/X.cpp": '#include "update/Y.h"\n',
        "update/Y.h": "",
        "update/Y.cpp": '#include "update/X.h"\n',
    }

    def check_tree(tree):
        with tempfile.TemporaryDirectory(prefix="layers-") as root:
            for relative, text in tree.items():
                path = os.path.join(root, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text)
            return check(root)

    failures = []
    found = check_tree(clean)
    if found:
        failures.append(f"findings in a clean tree: {found}")
    for relative, (text, expected) in faults.items():
        found = check_tree({**clean, relative: text})
        if len(found) != 1 or not found[0].startswith(f"{relative}:1: ") or expected not in found[0]:
            failures.append(f"{relative}: expected one finding with '{expected}', got {found}")
    found = check_tree({**clean, **circles})
    include_circles = [f for f in found if "include circle" in f]
    unit_circles = [f for f in found if "unit circle" in f]
    if len(include_circles) != 1 or "settings/A.h -> settings/B.h" not in include_circles[0]:
        failures.append(f"the include circle A.h <-> B.h: got {found}")
    if not any("update/X -> update/Y" in f for f in unit_circles):
        failures.append(f"the unit circle X <-> Y: got {found}")
    for failure in failures:
        print("self-test:", failure)
    if not failures:
        print("self-test: every planted fault was found, and nothing in the clean tree")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(run(sys.argv[1]))
