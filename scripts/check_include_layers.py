#!/usr/bin/env python3
"""Fails when a source file reaches into a layer it may not use.

Every folder with sources has a DEPS file: one folder of the repository a
line, naming what the folder's files may include besides their own folder.
Lines under "tests:" hold only for the folder's *_test.cpp files. Headers of
outside libraries (system, Qt, libwebrtc) are not checked here.

A forward declaration of one of the project's classes counts as a use of the
folder that defines it, so that a class from a layer above cannot be named
without being included. The folders' DEPS lists (without their test lines)
must form no cycle. With --levels it prints each folder's level instead (the
README's layout table shows them).
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_SUFFIXES = {".h", ".cpp"}
# Comments, literals and preprocessor lines are dropped; names (possibly
# qualified) and single punctuation marks are what the scanner walks.
TOKEN = re.compile(
    r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#(?:\\\n|[^\n])*'
    r'|[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*|\S',
    re.S | re.M)
SKIPPED_TOKEN_STARTS = ("//", "/*", "#", '"', "'")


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


def tokens(text):
    return [t for t in TOKEN.findall(text) if not t.lstrip().startswith(SKIPPED_TOKEN_STARTS)]


def classes_at_namespace_scope(text):
    """The (namespace, name) of each class declared and each class defined
    directly in a namespace, as two lists."""
    words = tokens(text)
    scopes = []  # a namespace's parts, or None for any other brace
    declared, defined = [], []
    i = 0
    while i < len(words):
        word = words[i]
        if word == "namespace":
            j = i + 1
            name = ""
            if j < len(words) and words[j] != "{":
                name = words[j]
                j += 1
            if j < len(words) and words[j] == "{":
                scopes.append([part for part in name.split("::") if part])
                i = j + 1
                continue
        elif word == "{":
            scopes.append(None)
        elif word == "}":
            if scopes:
                scopes.pop()
        elif word in ("class", "struct") and None not in scopes and i + 2 < len(words):
            before = words[i - 1] if i else ""
            name, after = words[i + 1], words[i + 2]
            # enum class, friend class and template parameters name no class of a namespace.
            if before not in ("enum", "friend", "<", ",") and "::" not in name:
                namespace = "::".join(part for scope in scopes for part in scope)
                if after == ";":
                    declared.append((namespace, name))
                elif after in ("{", ":", "final"):
                    defined.append((namespace, name))
        i += 1
    return declared, defined


def find_cycle(graph):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        path.append(folder)
        for target in sorted(graph.get(folder, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                cycle = visit(target, path)
                if cycle:
                    return cycle
        path.pop()
        state[folder] = "done"
        return None

    for folder in sorted(graph):
        if folder not in state:
            cycle = visit(folder, [])
            if cycle:
                return cycle
    return None


def levels(root):
    """Each folder's level: one more than the highest of the folders its DEPS
    list names (test lines aside), 1 for a folder that names none."""
    root = pathlib.Path(root).resolve()
    graph = {deps.parent.relative_to(root).as_posix(): read_deps(deps)["code"]
             for deps in root.rglob("DEPS") if "build" not in deps.relative_to(root).parts[:1]}
    found = {}

    def level(folder):
        if folder not in found:
            found[folder] = 0  # a cycle, reported by main, ends here
            found[folder] = 1 + max((level(target) for target in graph[folder] if target in graph), default=0)
        return found[folder]

    return {folder: level(folder) for folder in sorted(graph)}


def main(root):
    root = pathlib.Path(root).resolve()
    project_folders = {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")} - {"build"}
    sources = [source for source in sorted(root.rglob("*"))
               if source.suffix in SOURCE_SUFFIXES and "build" not in source.relative_to(root).parts[:1]]
    problems = []
    texts = {source: source.read_text(errors="replace") for source in sources}
    scanned = {source: classes_at_namespace_scope(text) for source, text in texts.items()}
    homes = {}
    for source, (_, defined) in scanned.items():
        for qualified in defined:
            homes.setdefault(qualified, set()).add(source.parent.relative_to(root).as_posix())

    graph = {}
    for source in sources:
        folder = source.parent
        deps_file = folder / "DEPS"
        relative_folder = folder.relative_to(root).as_posix()
        if not deps_file.exists():
            problems.append(f"{relative_folder}: no DEPS file")
            continue
        rules = read_deps(deps_file)
        graph[relative_folder] = rules["code"]
        permitted = rules["code"] | (rules["tests"] if source.name.endswith("_test.cpp") else set())
        permitted.add(relative_folder)
        for header in INCLUDE.findall(texts[source]):
            if header.split("/", 1)[0] not in project_folders or "/" not in header:
                continue
            if header.rsplit("/", 1)[0] not in permitted:
                problems.append(f"{source.relative_to(root)}: may not include \"{header}\"")
        for namespace, name in scanned[source][0]:
            folders = homes.get((namespace, name))
            if folders and not folders & permitted:
                qualified = f"{namespace}::{name}" if namespace else name
                problems.append(f"{source.relative_to(root)}: may not declare {qualified} "
                                f"(it lives in {', '.join(sorted(folders))})")

    for deps_file in sorted(root.rglob("DEPS")):
        if "build" not in deps_file.relative_to(root).parts[:1]:
            graph.setdefault(deps_file.parent.relative_to(root).as_posix(), read_deps(deps_file)["code"])
    cycle = find_cycle(graph)
    if cycle:
        problems.append(f"DEPS lists form a cycle: {' -> '.join(cycle)}")

    for problem in sorted(set(problems)):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if arguments[:1] == ["--levels"]:
        for folder, level in levels(arguments[1] if len(arguments) > 1 else pathlib.Path(__file__).resolve().parent.parent).items():
            print(level, folder)
        sys.exit(0)
    sys.exit(main(arguments[0] if arguments else pathlib.Path(__file__).resolve().parent.parent))
