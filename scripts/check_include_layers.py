#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not use.

Every folder with sources has a DEPS file: one folder of the repository a
line, naming what the folder's files may include besides their own folder.
Lines under "tests:" hold only for the folder's *_test.cpp files. Headers of
outside libraries (system, Qt, libwebrtc) are not checked here.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_SUFFIXES = {".h", ".cpp"}


def read_deps(path):
    rules = {"code": set(), "tests": set()}
    section = "code"
    for line in path.read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if line == "tests:":
            section = "tests"
            continue
        rules[section].add(line.rstrip("/"))
    return rules


def allowed(include_dir, own_dir, permitted):
    return include_dir == own_dir or include_dir in permitted


def main(root):
    root = pathlib.Path(root).resolve()
    project_folders = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")} - {"build"}
    problems = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in SOURCE_SUFFIXES or "build" in source.relative_to(root).parts[:1]:
            continue
        folder = source.parent
        deps_file = folder / "DEPS"
        relative_folder = folder.relative_to(root).as_posix()
        if not deps_file.exists():
            problems.append(f"{relative_folder}: no DEPS file")
            continue
        rules = read_deps(deps_file)
        permitted = rules["code"] | (rules["tests"] if source.name.endswith("_test.cpp") else set())
        for header in INCLUDE.findall(source.read_text(errors="replace")):
            if header.split("/", 1)[0] not in project_folders or "/" not in header:
                continue
            include_dir = header.rsplit("/", 1)[0]
            if not allowed(include_dir, relative_folder, permitted):
                problems.append(f"{source.relative_to(root)}: may not include \"{header}\"")
    for problem in sorted(set(problems)):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent))
