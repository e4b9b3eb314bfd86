#!/usr/bin/env python3
"""Fails when the game, its engine or a desktop library reaches the service binary.

kestrova-service plays the rules kernel only. Given the binary, checks the shared libraries it
loads (ldd) for SDL, X11, Wayland, PulseAudio and libcurl, and its symbols (nm -C) for the engine's
namespace and the game's classes. Prints each finding and exits 1; exits 0 when there is none.
"""
import re
import subprocess
import sys

LIBRARIES = re.compile(
    r"\blib(SDL2[-_a-z]*|X11[-a-z]*|Xext|Xrender|Xrandr|Xi|Xcursor|Xfixes|Xss|Xau|Xdmcp|Xinerama|Xxf86vm|"
    r"xcb[-a-z]*|xkbcommon|wayland-[a-z]+|pulse[-a-z]*|curl[-a-z]*|asound|GL[A-Za-z]*|EGL|drm|gbm|decor-0)"
    r"[-.0-9]*\.so")
SYMBOLS = re.compile(r"\b(engine::|GameData::|Odds::|ModeBaseLayer|SystemData::|KVFile::|RunBase::)")


def main(binary):
    bad = []
    ldd = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    for line in ldd.splitlines():
        if LIBRARIES.search(line):
            bad.append("library: " + line.strip())
    nm = subprocess.run(["nm", "-C", binary], capture_output=True, text=True, check=True).stdout
    seen = set()
    for line in nm.splitlines():
        match = SYMBOLS.search(line)
        if match and match.group(1) not in seen:
            seen.add(match.group(1))
            bad.append("symbol: " + line.strip())
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check-service-link.py KESTROVA_SERVICE")
    sys.exit(main(sys.argv[1]))
