#!/usr/bin/env python3
"""Checks the layering of the program's libraries against the sources and the finished build.

  CheckLayering.py --source DIR --build DIR --qt-widgets-include DIR
  CheckLayering.py --self-test

Fails (exit 1, one line per finding) when
  - a src/ or include/ folder of an engine library includes a Qt Widgets header or declares
    Q_OBJECT (engines: app/<subsystem>/ itself, not its ui/ or gui/ folder; chart/data;
    chart/model; platform/mfc/command);
  - an engine library or an engine test program (tests and fuzz targets of those folders) links
    Qt Widgets, directly or through one of the build's shared libraries;
  - two app libraries need each other's symbols, directly or round a longer cycle (read with nm
    from the built static libraries: strong definitions against undefined references);
  - a shared library other than libsorvan_common.so defines the common library's code;
  - an app library is not named halvane_<subsystem> (its ui/ folder halvane_<subsystem>_ui), or
    keeps a header outside its own prefix (include/<subsystem>/, ui/include/<subsystem>/ui/);
  - a ui/ folder declares a document (a class derived from a document base), which belongs
    with its engine.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
Q_OBJECT = re.compile(r'\bQ_OBJECT\b')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl"}
# The common library's code; defined anywhere else, it is a second copy.
COMMON_SYMBOL = "_ZN9CInstance6AddRefEv"


def engine_folders(source):
    """The folders whose libraries must stay free of widgets, relative to the source root."""
    folders = []
    app = source / "app"
    if app.is_dir():
        for sub in sorted(app.iterdir()):
            if (sub / "CMakeLists.txt").is_file():
                folders.append(Path("app") / sub.name)
    for extra in (Path("chart/data"), Path("chart/model"), Path("platform/mfc/command")):
        if (source / extra / "CMakeLists.txt").is_file():
            folders.append(extra)
    return folders


def widget_header_names(qt_widgets_include):
    """The header names Qt Widgets installs (QWidget, qwidget.h, ...)."""
    names = set()
    if qt_widgets_include and Path(qt_widgets_include).is_dir():
        for entry in Path(qt_widgets_include).iterdir():
            names.add(entry.name)
    return names


def is_widget_include(path, names):
    if path == "QtWidgets" or path.startswith("QtWidgets/"):
        return True
    return "/" not in path and path in names


def check_headers(source, names):
    findings = []
    for folder in engine_folders(source):
        for part in ("src", "include"):
            root = source / folder / part
            if not root.is_dir():
                continue
            for file in sorted(root.rglob("*")):
                if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
                    continue
                text = file.read_text(encoding="utf-8", errors="replace")
                for number, line in enumerate(text.splitlines(), 1):
                    where = f"{file.relative_to(source)}:{number}"
                    match = INCLUDE.match(line)
                    if match and is_widget_include(match.group(1), names):
                        findings.append(f"{where}: widget header <{match.group(1)}> in an engine")
                    elif Q_OBJECT.search(line) and not line.lstrip().startswith("//"):
                        findings.append(f"{where}: Q_OBJECT in an engine")
    return findings


LIBRARY = re.compile(r'^\s*sorvan_library\(\s*([A-Za-z0-9_]+)', re.M)


def check_names(source):
    """Each app folder builds halvane_<subsystem> and keeps its headers under its own prefix."""
    findings = []
    app = source / "app"
    if not app.is_dir():
        return findings
    for sub in sorted(app.iterdir()):
        for folder, name, prefix in ((sub, f"halvane_{sub.name}", Path(sub.name)),
                                     (sub / "ui", f"halvane_{sub.name}_ui", Path(sub.name) / "ui")):
            lists = folder / "CMakeLists.txt"
            if not lists.is_file():
                continue
            for library in LIBRARY.findall(lists.read_text(encoding="utf-8", errors="replace")):
                if library != name:
                    findings.append(f"{lists.relative_to(source)}: library {library} is not {name}")
            include = folder / "include"
            if not include.is_dir():
                continue
            for file in sorted(include.rglob("*")):
                if file.is_file() and not file.relative_to(include).is_relative_to(prefix):
                    findings.append(f"{file.relative_to(source)}: header outside the prefix {prefix}/")
    return findings


DOCUMENT_BASE = re.compile(
    r'\bclass\s+\w+\s*(?:final\s*)?:[^{;]*\bpublic\s+(CDocument|CSubDocObject|CFileDocument)\b')


def check_documents(source):
    """No window folder of the app declares a document."""
    findings = []
    app = source / "app"
    if not app.is_dir():
        return findings
    for sub in sorted(app.iterdir()):
        ui = sub / "ui"
        if not ui.is_dir():
            continue
        for file in sorted(ui.rglob("*")):
            if file.suffix not in SOURCE_SUFFIXES or not file.is_file() or "tests" in file.parts:
                continue
            text = file.read_text(encoding="utf-8", errors="replace")
            for match in DOCUMENT_BASE.finditer(text):
                number = text.count("\n", 0, match.start()) + 1
                findings.append(f"{file.relative_to(source)}:{number}: a document "
                                f"(derived from {match.group(1)}) in a window library")
    return findings


def read_link_edges(build_ninja_text):
    """Every link step of build.ninja: (output file, object folder, [linked files])."""
    edges = []
    current = None
    for line in build_ninja_text.splitlines():
        if line.startswith("build "):
            current = None
            outputs, _, rest = line[len("build "):].partition(":")
            rule = rest.split()[0] if rest.split() else ""
            if "_LINKER__" in rule:
                current = {"output": outputs.split()[0], "folder": "", "libraries": []}
                edges.append(current)
        elif current is not None and line.startswith("  "):
            key, _, value = line.strip().partition(" = ")
            if key == "OBJECT_DIR":
                current["folder"] = value.split("/CMakeFiles/")[0]
            elif key == "LINK_LIBRARIES":
                current["libraries"] = [w for w in value.split() if not w.startswith("-")]
        elif not line.strip():
            current = None
    return edges


def check_links(build_ninja_text, engines):
    edges = read_link_edges(build_ninja_text)
    by_output = {edge["output"]: edge for edge in edges}
    memo = {}

    def widget_chain(library, seen=()):
        """The chain from a linked file to Qt Widgets, or None."""
        if re.search(r"libQt6Widgets\.so", library):
            return [library]
        if library in memo:
            return memo[library]
        memo[library] = None
        edge = by_output.get(library)
        if edge is not None and library not in seen:
            for dependency in edge["libraries"]:
                chain = widget_chain(dependency, seen + (library,))
                if chain:
                    memo[library] = [library] + chain
                    break
        return memo[library]

    findings = []
    engine_names = {str(folder) for folder in engines}
    for edge in edges:
        if edge["folder"] not in engine_names:
            continue
        name = os.path.basename(edge["output"])
        is_program = not name.endswith((".a", ".so")) and not name.startswith("lib")
        if is_program and not (name.endswith("_tests") or name.endswith("_fuzz")):
            continue
        for library in edge["libraries"]:
            chain = widget_chain(library)
            if chain:
                findings.append(f"{edge['output']} ({edge['folder']}) links Qt Widgets: "
                                + " -> ".join(chain))
                break
    return findings


def symbol_tables(archive):
    """Strong definitions and undefined references of a static library, from nm."""
    output = subprocess.run(["nm", "-g", archive], capture_output=True, text=True, check=True)
    defined, undefined = set(), set()
    for line in output.stdout.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "U":
            undefined.add(fields[1])
        elif len(fields) == 3 and fields[1] in "TDBRG":
            defined.add(fields[2])
    return defined, undefined


def find_cycles(tables):
    """Groups of libraries that need each other's symbols (strongly connected, size > 1),
    each with one symbol per need: {library: (defined, undefined)}."""
    needs = {name: {} for name in tables}
    for user, (_, undefined) in tables.items():
        for provider, (defined, _) in tables.items():
            if provider != user:
                common = undefined & defined
                if common:
                    needs[user][provider] = min(common)
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in sorted(needs[node]):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(needs):
        if node not in index:
            visit(node)
    findings = []
    for group in groups:
        links = [f"{a} needs {b} ({needs[a][b]})" for a in group for b in group if b in needs[a]]
        findings.append("app libraries need each other: " + "; ".join(links))
    return findings


def check_cycles(build, build_ninja_text):
    archives = {}
    for edge in read_link_edges(build_ninja_text):
        if edge["folder"].startswith("app/") and edge["output"].endswith(".a"):
            archives[Path(edge["output"]).stem.removeprefix("lib")] = build / edge["output"]
    missing = [str(path) for path in archives.values() if not path.is_file()]
    if missing:
        return ["not built: " + ", ".join(missing)]
    return find_cycles({name: symbol_tables(path) for name, path in archives.items()})


def check_common_once(build):
    findings = []
    for library in sorted((build / "bin").glob("*.so")):
        if library.name == "libsorvan_common.so":
            continue
        output = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True,
                                text=True)
        if re.search(r"\s[TW]\s" + re.escape(COMMON_SYMBOL) + r"$", output.stdout, re.M):
            findings.append(f"{library.name} carries its own copy of the common library")
    return findings


def run(source, build, qt_widgets_include):
    build_ninja = build / "build.ninja"
    if not build_ninja.is_file():
        return [f"no {build_ninja}: the link check reads the Ninja build"]
    text = build_ninja.read_text(encoding="utf-8", errors="replace")
    findings = check_headers(source, widget_header_names(qt_widgets_include))
    findings += check_links(text, engine_folders(source))
    findings += check_cycles(build, text)
    findings += check_common_once(build)
    findings += check_names(source)
    findings += check_documents(source)
    return findings


def self_test():
    """The checker finds what is planted in a small tree and a small build, and nothing else."""
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append(f"{what}: got {got}, wanted {wanted}")

    names = {"QWidget", "qwidget.h", "QDialog", "QtWidgets"}
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        files = {
            "app/foo/CMakeLists.txt": "",
            "app/foo/src/Clean.cpp": "#include <QString>\n#include \"foo/Widget.h\"\n",
            "app/foo/include/foo/Widget.h": "// a comment naming Q_OBJECT is no declaration\n",
            "app/foo/ui/src/View.cpp": "#include <QWidget>\nQ_OBJECT\n",
            "app/halvane/CMakeLists.txt": "",
            "app/halvane/gui/src/Frame.cpp": "#include <QDialog>\n",
            "chart/CMakeLists.txt": "",
            "chart/src/Chart.cpp": "#include <QWidget>\n",
            "chart/data/CMakeLists.txt": "",
            "chart/data/src/Data.cpp": "#include <vector>\n",
            "chart/model/CMakeLists.txt": "",
            "chart/model/src/Chart.cpp": "#include <QPainter>\n#include \"tesk/Plot.h\"\n",
        }
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        expect("a clean tree", check_headers(root, names), [])
        planted = [
            ("app/foo/src/Planted.cpp", "#include <QWidget>\n", "widget header <QWidget>"),
            ("app/foo/include/foo/P.h", "  #  include <QtWidgets/QLabel>\n", "<QtWidgets/QLabel>"),
            ("app/foo/src/Lower.cpp", "#include <qwidget.h>\n", "<qwidget.h>"),
            ("app/foo/src/Model.h", "class M {\n    Q_OBJECT\n};\n", "Q_OBJECT"),
            ("app/halvane/src/App.cpp", "#include \"QDialog\"\n", "<QDialog>"),
            ("chart/data/include/tesk/D.h", "#include <QtWidgets>\n", "<QtWidgets>"),
            ("chart/model/src/Plot.cpp", "#include <QDialog>\n", "<QDialog>"),
            ("chart/model/include/tesk/Plot.h", "#include <QWidget>\n", "<QWidget>"),
        ]
        for name, text, said in planted:
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
            found = check_headers(root, names)
            expect(f"planted {name}", [f.split(": ", 1)[0].split(":")[0] for f in found], [name])
            if found and said not in found[0]:
                failures.append(f"planted {name}: '{found[0]}' does not say {said}")
            path.unlink()

    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        files = {
            "app/foo/CMakeLists.txt": "sorvan_library(halvane_foo STATIC DEPENDS x)\n",
            "app/foo/include/foo/Model.h": "",
            "app/foo/ui/CMakeLists.txt": "sorvan_library(halvane_foo_ui STATIC)\n",
            "app/foo/ui/include/foo/ui/View.h": "",
        }
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        expect("names by the rule", check_names(root), [])
        view = root / "app/foo/ui/src/View.h"
        view.parent.mkdir(parents=True, exist_ok=True)
        view.write_text("class CView : public QWidget, public IDocView {};\n")
        (root / "app/foo/ui/tests").mkdir(parents=True, exist_ok=True)
        (root / "app/foo/ui/tests/Fake.h").write_text("class CFake : public CDocument {};\n")
        expect("no document in a window library", check_documents(root), [])
        view.write_text("class CView;\nclass CPane final\n    : public QObject, public CSubDocObject\n{\n};\n")
        found = check_documents(root)
        if len(found) != 1 or "View.h:2" not in found[0] or "CSubDocObject" not in found[0]:
            failures.append(f"a planted document in ui/: got {found}")
        view.unlink()
        planted = [
            ("app/foo/include/bar/Model.h", "", "outside the prefix foo/"),
            ("app/foo/ui/include/foo/View.h", "", "outside the prefix foo/ui/"),
            ("app/foo/ui/CMakeLists.txt", "sorvan_library(halvane_foo_gui STATIC)\n",
             "halvane_foo_gui is not halvane_foo_ui"),
        ]
        for name, text, said in planted:
            path = root / name
            kept = path.read_text() if path.exists() else None
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
            found = check_names(root)
            if len(found) != 1 or said not in found[0]:
                failures.append(f"planted {name}: got {found}, wanted one saying {said}")
            if kept is None:
                path.unlink()
            else:
                path.write_text(kept)

    ninja = "\n".join([
        "build bin/libGui.so: CXX_SHARED_LIBRARY_LINKER__Gui_Debug a.o",
        "  LINK_LIBRARIES = -Wl,-rpath,x  /usr/lib/libQt6Widgets.so.6  bin/libCore.so",
        "  OBJECT_DIR = chart/CMakeFiles/Gui.dir",
        "",
        "build bin/libCore.so: CXX_SHARED_LIBRARY_LINKER__Core_Debug b.o",
        "  LINK_LIBRARIES = /usr/lib/libQt6Core.so.6",
        "  OBJECT_DIR = chart/data/CMakeFiles/Core.dir",
        "",
        "build bin/foo_tests: CXX_EXECUTABLE_LINKER__foo_tests_Debug c.o",
        "  LINK_LIBRARIES = lib/libfoo.a  bin/libCore.so",
        "  OBJECT_DIR = app/foo/CMakeFiles/foo_tests.dir",
        "",
        "build bin/foo_ui_tests: CXX_EXECUTABLE_LINKER__foo_ui_tests_Debug d.o",
        "  LINK_LIBRARIES = bin/libGui.so",
        "  OBJECT_DIR = app/foo/ui/CMakeFiles/foo_ui_tests.dir",
        "",
        "build bin/foo_program: CXX_EXECUTABLE_LINKER__foo_program_Debug e.o",
        "  LINK_LIBRARIES = bin/libGui.so",
        "  OBJECT_DIR = app/foo/CMakeFiles/foo_program.dir",
        "",
    ])
    engines = [Path("app/foo"), Path("chart/data")]
    expect("engine links without widgets", check_links(ninja, engines), [])
    bad = ninja.replace("lib/libfoo.a  bin/libCore.so", "lib/libfoo.a  bin/libGui.so")
    found = check_links(bad, engines)
    expect("an engine test through a widget library", len(found), 1)
    if found and "bin/libGui.so -> /usr/lib/libQt6Widgets.so.6" not in found[0]:
        failures.append(f"the chain is not named: {found}")
    bad = ninja.replace("/usr/lib/libQt6Core.so.6", "/usr/lib/libQt6Widgets.so.6")
    expect("an engine library itself", len(check_links(bad, engines)), 2)
    # The chart model may draw with Qt Gui; through the chart's windows it would load widgets.
    model = ninja + "\n".join([
        "build bin/libModel.so: CXX_SHARED_LIBRARY_LINKER__Model_Debug f.o",
        "  LINK_LIBRARIES = /usr/lib/libQt6Gui.so.6  bin/libCore.so",
        "  OBJECT_DIR = chart/model/CMakeFiles/Model.dir",
        "",
        "build bin/Model_tests: CXX_EXECUTABLE_LINKER__Model_tests_Debug g.o",
        "  LINK_LIBRARIES = bin/libModel.so",
        "  OBJECT_DIR = chart/model/CMakeFiles/Model_tests.dir",
        "",
    ])
    engines = engines + [Path("chart/model")]
    expect("the chart model on Qt Gui", check_links(model, engines), [])
    bad = model.replace("libQt6Gui.so.6  bin/libCore.so", "libQt6Gui.so.6  bin/libGui.so")
    expect("the chart model through the chart's windows",
           [f.split(" ", 1)[0] for f in check_links(bad, engines)],
           ["bin/libModel.so", "bin/Model_tests"])

    tables = {
        "shell": ({"s1", "s2"}, {"c1"}),
        "device": ({"d1"}, {"s1"}),
        "measure": ({"m1"}, {"d1", "s2"}),
        "common": ({"c1"}, set()),
    }
    expect("a layered set", find_cycles(tables), [])
    tables["shell"] = ({"s1", "s2"}, {"c1", "d1"})
    found = find_cycles(tables)
    expect("shell and device", len(found), 1)
    if found and not ("device needs shell (s1)" in found[0] and "shell needs device (d1)" in found[0]):
        failures.append(f"the cycle is not named: {found}")
    tables["shell"] = ({"s1", "s2"}, {"m1"})
    tables["device"] = ({"d1"}, set())
    found = find_cycles(tables)
    expect("a cycle round three", len(found), 1)
    if found and "measure needs shell (s2)" not in found[0]:
        failures.append(f"the longer cycle is not named: {found}")

    for failure in failures:
        print(f"self-test: {failure}")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", type=Path)
    parser.add_argument("--build", type=Path)
    parser.add_argument("--qt-widgets-include", default="")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.source or not args.build:
        parser.error("--source and --build are needed")
    findings = run(args.source.resolve(), args.build.resolve(), args.qt_widgets_include)
    for finding in findings:
        print(finding)
    if not findings:
        print("layering: engines free of widgets, no cycle among app libraries, one common library")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
