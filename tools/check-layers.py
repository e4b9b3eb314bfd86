#!/usr/bin/env python3
"""Fails when a game library includes a header of a library above it.

The layers, bottom up: engine, app, bridge, core, ui, online, lobby, goods, apps; platform/ sits on
app and bridge. What must reach higher goes through app/Router.h instead. Prints each offending
include as FILE:LINE: #include ... and exits 1; exits 0 when there is none.
"""
import pathlib
import re
import sys

LAYERS = ["engine", "app", "bridge", "core", "ui", "online", "lobby", "goods", "apps"]
BELOW_PLATFORM = {"engine", "app", "bridge"}
INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z]+)/')


def allowed(folder, target):
    if target not in LAYERS and target != "platform":
        return True  # tests, tools and system headers are not layers
    if folder == "platform":
        return target in BELOW_PLATFORM or target == "platform"
    if target == "platform":
        return folder == "apps"
    return LAYERS.index(target) <= LAYERS.index(folder)


def main(root):
    bad = []
    for folder in LAYERS + ["platform"]:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and not allowed(folder, match.group(1)):
                    bad.append(f"{path.relative_to(root)}:{number}: {line.strip()}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
