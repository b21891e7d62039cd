#!/usr/bin/env python3
"""The tree checks of the test command, on the code of the sources (comments
removed first, so that neither a comment hides code nor code in a comment
counts).

  treecheck.py layers [source-root]   each folder of src/ uses only the
                                      layers below it
  treecheck.py no-exit [folder]       no library code ends the process

Exit status: 0 clean, 1 faults found (listed), 2 nothing to check.
"""
import os
import re
import sys

SOURCE_EXT = (".h", ".hh", ".hpp", ".hxx", ".inl", ".c", ".cc", ".cpp", ".cxx")
RAW_PREFIXES = ("R", "LR", "uR", "UR", "u8R")


def code_of(text, keep_strings=False):
    """The text with every comment blanked (a block comment becomes one
    blank, its line ends kept) and, unless keep_strings, the contents of
    string and character literals removed; line numbers stay as they were."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = i
            while j < n and text[j] != "\n":
                j += 2 if text[j] == "\\" and j + 1 < n else 1  # a backslash-newline continues it
            out.append(" " + "\n" * text.count("\n", i, j))
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(" " + "\n" * text.count("\n", i, j))
            i = j
        elif c == '"':
            m = re.search(r"[A-Za-z0-9_]*$", text[max(0, i - 3) : i])
            prefix = m.group(0) if m else ""
            if prefix in RAW_PREFIXES:
                open_paren = text.find("(", i)
                delim = text[i + 1 : open_paren] if open_paren >= 0 else ""
                end = text.find(")" + delim + '"', open_paren) if open_paren >= 0 else -1
                j = n if end < 0 else end + len(delim) + 2
            else:
                j = i + 1
                while j < n and text[j] not in '"\n':
                    j += 2 if text[j] == "\\" else 1
                j = min(j + 1, n)
            body = text[i:j]
            out.append(body if keep_strings else '""' + "\n" * body.count("\n"))
            i = j
        elif c == "'" and not _digit_separator(text, i):
            j = i + 1
            while j < n and text[j] not in "'\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(text[i:j] if keep_strings else "''")
            i = j
        else:
            j = i + 1
            while j < n and text[j] not in "/\"'":
                j += 1
            out.append(text[i:j])
            i = j
    return "".join(out)


def _digit_separator(text, i):
    """A quote inside a number (1'000'000) separates digits."""
    m = re.search(r"[A-Za-z0-9_.']*$", text[max(0, i - 64) : i])
    return bool(m and m.group(0)[:1].isdigit())


def read(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return f.read()


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def sources(tree):
    found = []
    for d, dirs, files in os.walk(tree):
        dirs.sort()
        found += [os.path.join(d, f) for f in sorted(files) if f.endswith(SOURCE_EXT)]
    return found


# --- the layers ------------------------------------------------------------

# From the bottom up; a folder may use its own unit and the layers below
# its own. Platform layers use each other (the lower ones); programs,
# libraries, plug-ins and formats never use a sibling of their layer.
LAYERS = ["platform", "formats", "core", "plugins", "libs", "programs"]
WHAT = {"platform": "platform layer", "formats": "format library", "plugins": "plug-in", "libs": "library",
        "programs": "program"}
CORE_TARGETS = {"PXelo", "basker", "quarry", "quarry_plugin"}
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)
CMAKE_COMMENT_RE = re.compile(r'#\[(=*)\[.*?\]\1\]|"(?:\\.|[^"\\])*"|#[^\n]*', re.S)


def unit_of(rel):
    """(layer, folder) of a path below the source root, None outside the layers."""
    parts = rel.split("/")
    if len(parts) < 3 or parts[0] != "src":
        return None
    if parts[1] in ("include", "classes"):
        return ("core", "core")
    layer = parts[1]
    if layer in LAYERS and len(parts) >= 4:
        return (layer, parts[2])
    return None


def describe(unit):
    return "core" if unit[0] == "core" else WHAT[unit[0]] + " " + unit[1]


def may_use(user, used):
    if user == used:
        return True
    a, b = LAYERS.index(user[0]), LAYERS.index(used[0])
    return b < a or (a == b and user[0] == "platform")


def cmake_code(text):
    """CMake text without its comments (strings kept)."""
    return CMAKE_COMMENT_RE.sub(lambda m: m.group(0) if m.group(0).startswith('"') else "\n" * m.group(0).count("\n"),
                                text)


def check_layers(root):
    bad = []
    files = [os.path.relpath(p, root) for p in sources(os.path.join(root, "src"))] if os.path.isdir(
        os.path.join(root, "src")) else []
    # every header by each name an include may give it: its path, shortened
    # from the front one folder at a time
    by_name = {}
    for rel in files:
        unit = unit_of(rel)
        if unit is None:
            continue
        parts = rel.split("/")
        for k in range(1, len(parts)):
            by_name.setdefault("/".join(parts[k:]), set()).add(unit)
    for rel in files:
        user = unit_of(rel)
        if user is None:
            continue
        here = os.path.dirname(rel)
        for m in INCLUDE_RE.finditer(code_of(read(os.path.join(root, rel)), keep_strings=True)):
            name = m.group(2).strip()
            if ".." in name.split("/"):
                target = os.path.normpath(os.path.join(here, name))
                candidates = {unit_of(target)} - {None}
            elif m.group(1) == '"' and os.path.isfile(os.path.join(root, here, name)):
                candidates = {user}
            else:
                candidates = by_name.get(name, set())
            if candidates and not any(may_use(user, u) for u in candidates):
                used = sorted(candidates)[0]
                bad.append(f"{rel}: includes the {describe(used)} header {name}")
    bad += check_cmake_layers(root)
    bad += check_program_places(root, files)
    if os.path.lexists(os.path.join(root, "src/external")):
        bad.append("src/external: the format libraries live in src/formats, the plug-ins in src/plugins")
    return bad


def cmake_files(root):
    found = []
    for d, dirs, files in os.walk(os.path.join(root, "src")):
        dirs.sort()
        if "CMakeLists.txt" in files:
            found.append(os.path.relpath(os.path.join(d, "CMakeLists.txt"), root))
    return found


def check_cmake_layers(root):
    """A CMakeLists.txt links or names only libraries and folders its
    folder may use."""
    bad = []
    lists = [(rel, cmake_code(read(os.path.join(root, rel)))) for rel in cmake_files(root)]
    targets = {t: ("core", "core") for t in CORE_TARGETS}
    for rel, code in lists:
        unit = unit_of(rel)
        if unit is not None:
            for t in re.findall(r"\badd_library\s*\(\s*([A-Za-z0-9_.+-]+)", code):
                targets[t] = unit
    for rel, code in lists:
        user = unit_of(rel)
        if user is None:
            continue
        named = set()
        for word in re.findall(r"[A-Za-z0-9_.+-]+", code):
            if word in targets and not may_use(user, targets[word]):
                named.add(targets[word])
        for path in re.findall(r"\bsrc/(?:include|classes|[a-z]+/[A-Za-z0-9_.+-]+)", code):
            used = unit_of(path + "/x")
            if used is not None and not may_use(user, used):
                named.add(used)
        bad += [f"{rel}: links or names the {describe(u)}" for u in sorted(named)]
    return bad


def check_program_places(root, files):
    """Every add_executable of src/ in src/programs/<its name>/ (or a
    platform layer's developer tool), and no main() outside a program."""
    bad = []
    for rel in cmake_files(root):
        code = cmake_code(read(os.path.join(root, rel)))
        folder = os.path.dirname(rel)
        for target in re.findall(r"^[ \t]*add_executable\([ \t]*([A-Za-z0-9_.+-]+)", code, re.M):
            if folder == "src/programs/" + target:
                continue
            tool = re.compile(r"set_target_properties\(" + re.escape(target) +
                              r" PROPERTIES RUNTIME_OUTPUT_DIRECTORY \$\{XELO_TOOL_BIN_DIR\}\)")
            if folder.startswith("src/platform/") and tool.search(code):
                continue
            bad.append(f"{rel}: the program {target} is not in src/programs/{target}/")
    for rel in files:
        if not rel.endswith((".cpp", ".cxx", ".cc")):
            continue
        parts = rel.split("/")
        if parts[:2] == ["src", "programs"] and len(parts) == 4:
            continue
        if parts[:2] == ["src", "platform"] and len(parts) >= 5 and parts[3] == "tools":
            continue
        if MAIN_RE.search(code_of(read(os.path.join(root, rel)))):
            bad.append(f"{rel}: a main() outside a program folder")
    return bad


# --- process ends ------------------------------------------------------------

MAIN_RE = re.compile(r"^[ \t]*int[ \t]+main[ \t]*\(", re.M)
NOT_MEMBER = r"(?<![.>:\w])"
END_RES = [
    re.compile(NOT_MEMBER + r"(?:::\s*)?(?:exit|_exit|_Exit|quick_exit|abort|qFatal)\s*\("),
    re.compile(r"\bstd\s*::\s*(?:exit|_Exit|quick_exit|abort|terminate)\b"),
    re.compile(r"(?:" + NOT_MEMBER + r"|\bstd\s*::\s*)(?:::\s*)?raise\s*\(\s*SIG[A-Z0-9]+\b"),
    re.compile(NOT_MEMBER + r"(?:::\s*)?kill\s*\(\s*(?:::\s*)?getpid\s*\(\s*\)"),
]
# Allowed places: (file, text of the call), each with its reason. None today.
ALLOWED = []


def check_no_exit(tree):
    files = sources(tree)
    if not files:
        return None, 0
    bad, checked = [], 0
    for path in files:
        code = code_of(read(path))
        if MAIN_RE.search(code):  # a program's main file
            continue
        checked += 1
        hits = sorted({m.start() for r in END_RES for m in r.finditer(code)})
        lines = code.splitlines()
        for pos in hits:
            line = line_of(code, pos)
            call = lines[line - 1].strip()
            if any(path == f and text in call for f, text in ALLOWED):
                continue
            bad.append(f"{path}:{line}: {call}")
    return bad, checked


def main(argv):
    if len(argv) < 2 or argv[1] not in ("layers", "no-exit"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if argv[1] == "layers":
        root = argv[2] if len(argv) > 2 else here
        if not os.path.isdir(root):
            print(f"check-layers: no folder {root}")
            return 2
        bad = check_layers(root)
        if bad:
            print("check-layers: the tree leaves its layers:")
            print("\n".join("  " + b for b in bad))
            return 1
        print("check-layers: each folder uses only the layers below it; every program in src/programs/<program>")
        return 0
    tree = argv[2] if len(argv) > 2 else os.path.join(here, "src")
    bad, checked = check_no_exit(tree)
    if bad is None:
        print(f"check-no-exit: no source in {tree}")
        return 2
    if bad:
        print("check-no-exit: library code ends the process (return an error to the caller instead):")
        print("\n".join("  " + b for b in bad))
        return 1
    print(f"check-no-exit: {checked} library files, none ends the process")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
