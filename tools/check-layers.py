#!/usr/bin/env python3
"""Fails when a library includes a header of a library above it or beside it.

The game's layers, bottom up: engine, app, bridge, core, ui, online, lobby, goods, apps; platform/
sits on app and bridge. What must reach higher goes through app/Router.h instead. Under them all the
rules kernel (rules/), which includes only itself; the game's layers from app up may use it, the
engine may not. The service (server/) uses the rules and itself, never the engine, the game or
tools/. The tools (tools/) are wiring and may use anything but the tests. Prints each offending
include as FILE:LINE: #include ... and exits 1; exits 0 when there is none.
"""
import pathlib
import re
import sys

LAYERS = ["engine", "app", "bridge", "core", "ui", "online", "lobby", "goods", "apps"]
BELOW_PLATFORM = {"engine", "app", "bridge"}
INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z]+)/')


KNOWN = set(LAYERS) | {"platform", "rules", "server", "tools", "tests", "fuzz", "bench"}


def allowed(folder, target):
    if target not in KNOWN:
        return True  # system and library headers
    if folder == "rules":
        return target == "rules"
    if folder == "server":
        return target in ("rules", "server")
    if folder == "tools":
        return target not in ("tests", "fuzz", "bench")
    if target == "rules":
        return folder != "engine"
    if target in ("server", "tools", "tests", "fuzz", "bench"):
        return False  # the game's layers are built from none of these
    if folder == "platform":
        return target in BELOW_PLATFORM or target == "platform"
    if target == "platform":
        return folder == "apps"
    return LAYERS.index(target) <= LAYERS.index(folder)


def main(root):
    bad = []
    for folder in ["rules"] + LAYERS + ["platform", "server", "tools"]:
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
