#!/usr/bin/env python3
"""Probes of the layer check: small trees that it must pass or fail."""
import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_include_layers  # noqa: E402

# A two-layer tree: low/ stands below high/.
BASE_TREE = {
    "low/DEPS": "",
    "low/widget.h": "namespace vopa {\nclass Widget {};\n}  // namespace vopa\n",
    "high/DEPS": "low\n",
    "high/panel.h": '#include "low/widget.h"\nnamespace vopa {\nclass Panel : public Widget {};\n}\n',
}


class CheckIncludeLayersTest(unittest.TestCase):
    def tree(self, directory, extra_files):
        root = pathlib.Path(directory)
        for name, text in {**BASE_TREE, **extra_files}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return root

    def check(self, extra_files):
        with tempfile.TemporaryDirectory() as directory:
            root = self.tree(directory, extra_files)
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                result = check_include_layers.main(root)
            return result, output.getvalue()

    def test_levels_count_the_longest_chain_below(self):
        with tempfile.TemporaryDirectory() as directory:
            root = self.tree(directory, {"top/DEPS": "low\nhigh\n", "top/app.cpp": ""})
            self.assertEqual(check_include_layers.levels(root), {"high": 2, "low": 1, "top": 3})

    def test_passing_trees(self):
        cases = {
            "the base tree": {},
            "a class from a folder of the DEPS list": {
                "high/list.h": "namespace vopa {\nclass Widget;\n}\n"},
            "a class of an outside library": {
                "low/frame.h": "namespace webrtc {\nclass VideoFrame;\n}\n"},
            "a class of the same name in another namespace": {
                "low/other.h": "namespace other {\nclass Panel;\n}\n"},
            "a nested class, a friend, an enum class and a mention in a comment": {
                "low/gadget.h": "namespace vopa {\nclass Gadget {\n    class Panel;\n    friend class Panel;\n};\n"
                                "enum class Panel;\n// class Panel;\n}\n"},
            "a cycle through test lines only": {
                "low/DEPS": "tests:\nhigh\n"},
        }
        for name, files in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(files), (0, ""))

    def test_failing_trees(self):
        cases = {
            "an include from a layer above": (
                {"low/gadget.h": '#include "high/panel.h"\n'},
                'low/gadget.h: may not include "high/panel.h"'),
            "a forward declaration of a class from a layer above": (
                {"low/gadget.h": "namespace vopa {\nclass Panel;\n}  // namespace vopa\n"},
                "low/gadget.h: may not declare vopa::Panel (it lives in high)"),
            "a forward declaration in a nested namespace": (
                {"low/deep.h": "namespace vopa {\nclass Sheet;\n}\n",
                 "high/deep/DEPS": "",
                 "high/deep/sheet.h": "namespace vopa {\nstruct Sheet final {};\n}\n"},
                "low/deep.h: may not declare vopa::Sheet (it lives in high/deep)"),
            "a cycle between DEPS lists": (
                {"low/DEPS": "high\n"},
                "DEPS lists form a cycle: high -> low -> high"),
            "a folder without a DEPS file": (
                {"loose/thing.h": ""},
                "loose: no DEPS file"),
        }
        for name, (files, problem) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(files), (1, problem + "\n"))


if __name__ == "__main__":
    unittest.main()
