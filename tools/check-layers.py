#!/usr/bin/env python3
"""Checks the tree against the layer graph declared in cmake/Layers.cmake.

A folder may use the folders it declares and, through them, what those declare in turn; nothing
else. Checked: every #include "x/..." and <x/...> naming one of our folders, in every C/C++ file;
every target of ours named in a CMakeLists.txt (target_link_libraries, a helper's LIBS, a
dependency), counted against the target being linked or else against the folder of the file; every
library is declared, every declared target exists; the graph has no cycle; README.md's layer table
is the one the declaration gives (--table prints it).

Prints one line per fault (FILE:LINE: what, and why) and exits 1; exits 0 when there is none.
Usage: check-layers.py [ROOT] [--table]
"""
import pathlib
import re
import sys

DECLARATION = "cmake/Layers.cmake"
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
WORD = re.compile(r"(?<![/\w.+$-])([A-Za-z0-9_.+-]+)(?![/\w.+-])")
LINK_CALL = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)", re.S)
DEFINE_CALL = re.compile(r"\badd_(library|executable)\s*\(\s*([A-Za-z0-9_.+-]+)")
TABLE_BEGIN = "<!-- layers: cmake/Layers.cmake -->"
TABLE_END = "<!-- /layers -->"


class Layers:
    def __init__(self, root):
        self.uses = {}  # folder -> the folders it declares
        self.targets = {}  # target -> folder
        self.faults = []
        try:
            text = (root / DECLARATION).read_text()
        except OSError as error:
            self.faults.append(f"{DECLARATION}: cannot be read ({error.strerror})")
            text = ""
        for number, line in enumerate(text.splitlines(), 1):
            line = line.split("#", 1)[0].strip()
            if not line.startswith("kestrova_layer("):
                continue
            words = line[len("kestrova_layer("):].rstrip(")").split()
            folder, section = words[0], None
            self.uses[folder] = []
            for word in words[1:]:
                if word in ("TARGETS", "USES"):
                    section = word
                elif section == "TARGETS":
                    self.targets[word] = folder
                elif section == "USES":
                    self.uses[folder].append(word)
                else:
                    self.faults.append(f"{DECLARATION}:{number}: {word} outside TARGETS or USES")
        for folder, used in self.uses.items():
            for other in used:
                if other not in self.uses:
                    self.faults.append(f"{DECLARATION}: {folder} uses {other}, which is not declared")
        self.closure = {folder: self._reach(folder) for folder in self.uses}

    def _reach(self, folder):
        seen, todo = set(), list(self.uses[folder])
        while todo:
            other = todo.pop()
            if other == folder:
                self.faults.append(f"{DECLARATION}: {folder} reaches itself (a cycle)")
                continue
            if other in seen or other not in self.uses:
                continue
            seen.add(other)
            todo.extend(self.uses[other])
        return seen

    def folder_of(self, path):
        """The declared folder holding path (the deepest one), or None."""
        best = None
        for folder in self.uses:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
        return best

    def allows(self, user, used):
        return used == user or used in self.closure.get(user, ())

    def table(self):
        rows = ["| folder | uses directly |", "|---|---|"]
        for folder, used in self.uses.items():
            rows.append(f"| `{folder}/` | {', '.join(f'`{u}/`' for u in used) or 'none of ours'} |")
        return "\n".join(rows)


def walk(root, match):
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        top = rel.parts[0]
        if top.startswith(".") or top.startswith("build") or not path.is_file():
            continue
        if match(path):
            yield path, rel.as_posix()


def check_includes(root, layers, tops):
    faults = []
    for path, rel in walk(root, lambda p: p.suffix in SOURCE_SUFFIXES):
        user = layers.folder_of(rel)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1).split("/", 1)[0] not in tops:
                continue  # system and library headers, and includes beside the file
            used = layers.folder_of(match.group(1))
            where = f"{rel}:{number}: {line.strip()}"
            if user is None:
                faults.append(f"{where} (the file is in no declared folder)")
            elif used is None:
                faults.append(f"{where} (names no declared folder)")
            elif not layers.allows(user, used):
                faults.append(f"{where} ({user} may not use {used})")
    return faults


def strip_comments(text):
    # Keeps the newlines, so positions still give line numbers.
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def check_links(root, layers):
    faults, defined = [], {}
    for path, rel in walk(root, lambda p: p.name == "CMakeLists.txt" or p.suffix == ".cmake"):
        if rel == DECLARATION:
            continue
        text = strip_comments(path.read_text(errors="replace"))
        here = layers.folder_of(rel)

        def line_of(position):
            return text.count("\n", 0, position) + 1

        checked = set()  # positions of words already judged as part of a link line
        for match in DEFINE_CALL.finditer(text):
            kind, name = match.groups()
            defined[name] = f"{rel}:{line_of(match.start())}"
            checked.add(match.start(2))
            if kind == "library" and name not in layers.targets:
                faults.append(f"{rel}:{line_of(match.start())}: library {name} is not declared in {DECLARATION}")
        for match in LINK_CALL.finditer(text):
            words = list(WORD.finditer(match.group(1)))
            if not words:
                continue
            linked = words[0].group(1)
            user = layers.targets.get(linked, here)
            for word in words:
                checked.add(match.start(1) + word.start(1))
            for word in words[1:]:
                used = layers.targets.get(word.group(1))
                if used is None or word.group(1) == linked:
                    continue
                if user is None or not layers.allows(user, used):
                    faults.append(f"{rel}:{line_of(match.start(1) + word.start(1))}: {linked} links "
                                  f"{word.group(1)} ({user or 'this file'} may not use {used})")
        if here is None:
            continue  # the build's own wiring (root, cmake/, folders that only add subfolders)
        for word in WORD.finditer(text):
            used = layers.targets.get(word.group(1))
            if used is None or word.start(1) in checked:
                continue
            if not layers.allows(here, used):
                faults.append(f"{rel}:{line_of(word.start(1))}: {word.group(1)} ({here} may not use {used})")
    for target, folder in layers.targets.items():
        if target not in defined:
            faults.append(f"{DECLARATION}: {target} (in {folder}) is built nowhere")
    return faults


def check_readme(root, layers):
    text = (root / "README.md").read_text()
    if TABLE_BEGIN not in text or TABLE_END not in text:
        return [f"README.md: no layer table between {TABLE_BEGIN} and {TABLE_END}"]
    shown = text.split(TABLE_BEGIN, 1)[1].split(TABLE_END, 1)[0].strip()
    if shown != layers.table():
        return ["README.md: the layer table is not the one cmake/Layers.cmake declares; "
                "tools/check-layers.py --table prints it"]
    return []


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = pathlib.Path(args[0] if args else ".").resolve()
    if not root.is_dir():
        print(f"{root}: not a directory")
        return 2
    layers = Layers(root)
    if "--table" in argv:
        print(layers.table())
        return 0
    tops = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")}
    faults = layers.faults + check_includes(root, layers, tops) + check_links(root, layers) + check_readme(root, layers)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
