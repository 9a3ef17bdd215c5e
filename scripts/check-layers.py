#!/usr/bin/env python3
"""Checks that no include runs upward and that no core file includes a widget header.

The core (the files of the tarnwick_core target) sits below the windows (tarnwick_ui), and
inside each the folders are layered, lowest first:

  core:    platform, archive, richtext, baggage, project, compiler, help
  windows: platform, richtext, project, help, organiser, baggage, compiler, editor, app

A file may include the files of its own layer and of the layers below it; a window may
include any core file. The reader and the command-line compiler are programs of their own
over the core: they include core files and their own. Which target a file belongs to is
read from the folders' CMakeLists.txt.

The Windows reader (winreader/) is built apart, without Qt: none of its files includes a Qt
header or a file of the Linux tree (but the password mask, plain C++, and the password
header the build generates), and its book code (winreader/book/) includes nothing of its
window (winreader/win/). Its tools/ folders hold build tools that run on Linux, over Qt.

  scripts/check-layers.py [ROOT]    exit status 1 and one line per fault when any is found
  scripts/check-layers.py --self-test
                                    plants each kind of fault in a small tree and checks that
                                    every one is found, and that the clean tree passes
"""
import os
import re
import subprocess
import sys

CORE = ["platform", "archive", "richtext", "baggage", "project", "compiler", "help"]
WINDOWS = ["platform", "richtext", "project", "help", "organiser", "baggage", "compiler", "editor", "app"]
PROGRAMS = ["reader", "cli", "desktop"]  # over the core, each with its own files
# Tests, benchmarks, fuzz targets and the example's maker reach into any layer.

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
TARGET_SOURCES = re.compile(r"target_sources\(\s*(\w+)\s+(?:PRIVATE|PUBLIC|INTERFACE)([^)]*)\)", re.S)


def widget_headers():
    """The header names of Qt Widgets: <QWidget>, <QtWidgets/QWidget>, <QtWidgets>."""
    names = {"QtWidgets"}
    try:
        base = subprocess.run(["pkg-config", "--variable=includedir", "Qt6Widgets"],
                              capture_output=True, text=True, check=True).stdout.strip()
        folder = os.path.join(base, "QtWidgets")
        names.update(n for n in os.listdir(folder) if not n.endswith(".h") or n.startswith("q"))
    except (OSError, subprocess.CalledProcessError):
        names.update(["QWidget", "QApplication", "QMainWindow", "QDialog", "QMessageBox", "QFileDialog",
                      "QPushButton", "QLabel", "QLineEdit", "QTextEdit", "QMenu", "QToolBar"])
    return names


def targets(root):
    """Maps each source path (relative to ROOT) to "core" or "windows"."""
    kinds = {}
    for folder in CORE + WINDOWS:
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.exists(cmake):
            continue
        for target, files in TARGET_SOURCES.findall(open(cmake, encoding="utf-8").read()):
            kind = {"tarnwick_core": "core", "tarnwick_ui": "windows"}.get(target)
            for name in re.sub(r"#[^\n]*", "", files).split():
                if kind:
                    kinds[f"{folder}/{name}"] = kind
    return kinds


def rank(folder, kind):
    if kind == "core":
        return CORE.index(folder) if folder in CORE else None
    return len(CORE) + WINDOWS.index(folder) if folder in WINDOWS else None


def faults_in(root):
    kinds = targets(root)
    widgets = widget_headers()
    faults = []
    for folder in sorted(set(CORE + WINDOWS + PROGRAMS)):
        if not os.path.isdir(os.path.join(root, folder)):
            continue
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.relpath(os.path.join(dirpath, name), root)
                    faults += check(root, path, folder, kinds, widgets)
    return faults + windows_reader_faults(root)


WINDOWS_READER_SHARED = {"reader/PasswordMask.h", "ReaderPassword.h"}


def windows_reader_faults(root):
    """The Windows reader's own rule: no Qt, nothing of the Linux tree, the book below the window."""
    faults = []
    base = os.path.join(root, "winreader")
    for dirpath, _, files in os.walk(base):
        for name in sorted(files):
            path = os.path.relpath(os.path.join(dirpath, name), root)
            if not name.endswith((".cpp", ".h")) or "/tools/" in path:
                continue
            in_book = path.startswith("winreader/book/")
            text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
            for bracket, included in INCLUDE.findall(text):
                where = f"{path}: #include {bracket}{included}{'>' if bracket == '<' else chr(34)}"
                if bracket == "<":
                    if re.match(r"Q[A-Za-z]", included):
                        faults.append(f"{where}: Qt in the Windows reader")
                    continue
                if included in WINDOWS_READER_SHARED:
                    continue
                found = [os.path.join(folder, included) for folder in
                         (os.path.dirname(path), "winreader", "winreader/book")
                         if os.path.exists(os.path.join(root, folder, included))]
                if not found:
                    faults.append(f"{where}: not a file of the Windows reader")
                elif in_book and any(f.startswith("winreader/win/") for f in found):
                    faults.append(f"{where}: the book code includes the window")
    return faults


def self_test():
    import tempfile
    files = {
        "platform/CMakeLists.txt": "target_sources(tarnwick_core PRIVATE\n    Base.cpp Base.h\n)\n"
                                   "target_sources(tarnwick_ui PRIVATE\n    Look.cpp Look.h\n)\n",
        "platform/Base.h": "#pragma once\n#include <QString>\n",
        "platform/Look.h": "#pragma once\n#include <QWidget>\n#include \"platform/Base.h\"\n",
        "project/CMakeLists.txt": "target_sources(tarnwick_core PRIVATE\n    Model.cpp Model.h\n)\n",
        "project/Model.h": "#pragma once\n#include \"platform/Base.h\"\n",
        "editor/Window.h": "#pragma once\n#include \"project/Model.h\"\n#include \"platform/Look.h\"\n",
        "organiser/Tree.h": "#pragma once\n#include \"platform/Look.h\"\n",
        "winreader/book/Book.h": "#pragma once\n#include <string>\n",
        "winreader/win/Window.h": "#pragma once\n#include \"Book.h\"\n#include \"reader/PasswordMask.h\"\n",
    }
    planted = {
        "platform/Base.h": '#include "project/Model.h"\n',  # runs upward in the core
        "project/Model.h": "#include <QtWidgets/QPushButton>\n",  # a widget in the core
        "organiser/Tree.h": '#include "editor/Window.h"\n',  # runs upward among the windows
        "winreader/book/Book.h": '#include "win/Window.h"\n',  # the book includes the window
        "winreader/win/Window.h": "#include <QString>\n",  # Qt in the Windows reader
    }
    ok = True
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            open(os.path.join(root, name), "w").write(text)
        if faults_in(root):
            print("check-layers self-test: the clean tree fails:", faults_in(root))
            ok = False
        for name, line in planted.items():
            with open(os.path.join(root, name), "a") as f:
                f.write(line)
            found = [f for f in faults_in(root) if f.startswith(name)]
            if len(found) != 1:
                print(f"check-layers self-test: the include planted in {name} was not found: {found}")
                ok = False
            with open(os.path.join(root, name), "w") as f:
                f.write(files[name])
    print("check-layers self-test:", "every planted include is found" if ok else "FAILED")
    return 0 if ok else 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = faults_in(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layers (see docs/ARCHITECTURE.md)")
        return 1
    print("check-layers: every include runs downward")
    return 0


def default_kind(folder):
    """The kind of a file no target lists (a header, a program's main.cpp)."""
    if folder in PROGRAMS:
        return "program"
    return "windows" if folder in WINDOWS and folder not in CORE else "core"


def check(root, path, folder, kinds, widgets):
    faults = []
    kind = kinds.get(path, default_kind(folder))
    text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
    for bracket, included in INCLUDE.findall(text):
        where = f"{path}: #include {bracket}{included}{'>' if bracket == '<' else chr(34)}"
        if bracket == "<":
            head = included.split("/")[0]
            if kind != "windows" and folder not in ("reader", "desktop") and (
                    head == "QtWidgets" or included in widgets):
                faults.append(f"{where}: a widget header in a core file")
            continue
        parts = included.split("/")
        if len(parts) != 2 or parts[0] == folder and kind == "windows":
            continue
        other_kind = kinds.get(included, default_kind(parts[0]))
        if parts[0] == folder:
            if kind != "windows" and other_kind == "windows":
                faults.append(f"{where}: a core file includes a window")
            continue
        if other_kind == "program":
            faults.append(f"{where}: includes a file of another program")
        elif kind == "program":
            if other_kind == "windows" and folder != "reader":
                faults.append(f"{where}: a program over the core includes a window")
        elif other_kind == "windows" and kind == "core":
            faults.append(f"{where}: a core file includes a window")
        elif other_kind == kind and rank(parts[0], other_kind) is not None and rank(folder, kind) is not None \
                and rank(parts[0], other_kind) > rank(folder, kind):
            faults.append(f"{where}: runs upward ({parts[0]} is above {folder})")
    return faults


if __name__ == "__main__":
    sys.exit(main())
