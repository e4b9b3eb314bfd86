#!/usr/bin/env python3
"""tools/check-layers.py against a scratch copy of the tree: clean as it stands, and failing, naming
the place, for each fault planted in the copy (the real tree is never touched).

Usage: CheckLayersTest.py SOURCE_ROOT
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
CHECK = SOURCE / "tools" / "check-layers.py"
READ = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".cmake", ".md"}


def copy_tree(dest):
    for path in SOURCE.rglob("*"):
        rel = path.relative_to(SOURCE)
        if rel.parts[0].startswith((".", "build")) or not path.is_file():
            continue
        if path.suffix in READ or path.name == "CMakeLists.txt":
            (dest / rel).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, dest / rel)


# (what is planted, file, text appended to it, what the check must say)
PLANTS = [
    ("a dialog includes the play table", "ui/POPDialog.cpp", '#include "online/Guide.h"\n',
     "(ui may not use online)"),
    ("the lobby includes the play table, in angle brackets", "lobby/MainMenuLayer.cpp", '#include <online/Guide.h>\n',
     "(lobby may not use online)"),
    ("the service includes the engine", "server/main.cpp", '#include "engine/base/Log.h"\n',
     "(server may not use engine)"),
    ("the rules kernel includes the odds lab below its folder", "rules/OddsEngine.cpp",
     '#include "rules/lab/OddsSim.h"\n', "(rules may not use rules/lab)"),
    ("a benchmark includes the test harness", "bench/state_bench.cpp",
     '#include "tests/support/Harness.h"\n', "(bench may not use tests/support)"),
    ("the core links the dialogs above it", "core/CMakeLists.txt",
     "target_link_libraries(kestrova_core PUBLIC kestrova_ui)\n",
     "kestrova_core links kestrova_ui (core may not use ui)"),
    ("the goods centre links the lobby", "goods/CMakeLists.txt",
     "target_link_libraries(kestrova_goods PRIVATE kestrova_lobby)\n",
     "kestrova_goods links kestrova_lobby (goods may not use lobby)"),
    ("a link written in the tests' folder still counts against the linked library", "tests/CMakeLists.txt",
     "target_link_libraries(kestrova_rules PUBLIC engine)\n",
     "kestrova_rules links engine (rules may not use engine)"),
    ("a fuzz target names the odds lab's plot", "fuzz/CMakeLists.txt",
     "kestrova_fuzz(fuzz_plot SOURCES PlotFuzz.cpp LIBS kestrova_sim_plot)\n",
     "kestrova_sim_plot (fuzz may not use tools/kestrova-sim)"),
    ("a library nobody declared", "ui/CMakeLists.txt", "add_library(kestrova_extra STATIC Extra.cpp)\n",
     "library kestrova_extra is not declared"),
    ("a cycle in the declaration", "cmake/Layers.cmake", "kestrova_layer(extra USES extra_too)\n"
     "kestrova_layer(extra_too USES extra)\n", "extra reaches itself (a cycle)"),
]


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="kestrova-layers-")
        self.root = pathlib.Path(self.scratch.name)
        copy_tree(self.root)

    def tearDown(self):
        self.scratch.cleanup()

    def run_check(self):
        done = subprocess.run([sys.executable, str(CHECK), str(self.root)], capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_the_tree_as_it_stands_is_clean(self):
        self.assertEqual(self.run_check(), (0, ""))

    def test_each_planted_fault_fails_the_check_at_its_place(self):
        for what, rel, text, said in PLANTS:
            with self.subTest(what):
                path = self.root / rel
                before = path.read_text()
                line = before.count("\n") + 1
                path.write_text(before + text)
                code, out = self.run_check()
                path.write_text(before)
                self.assertEqual(code, 1, out)
                self.assertIn(said, out)
                if not rel.endswith(".cmake"):  # a changed declaration also changes the README's table
                    self.assertIn(f"{rel}:{line}:", out)
                    self.assertEqual(len(out.splitlines()), 1, out)

    def test_a_readme_table_behind_the_declaration_fails(self):
        layers = self.root / "cmake" / "Layers.cmake"
        layers.write_text(layers.read_text().replace("kestrova_layer(goods TARGETS kestrova_goods USES ui)",
                                                     "kestrova_layer(goods TARGETS kestrova_goods USES ui core)"))
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn("README.md: the layer table is not the one cmake/Layers.cmake declares", out)

    def test_an_include_naming_a_folder_outside_the_graph_fails(self):
        path = self.root / "app" / "Router.h"
        path.write_text(path.read_text() + '#include "docs/Nothing.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn("app/Router.h", out)
        self.assertIn("(names no declared folder)", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
