#!/usr/bin/env python3
"""Fails when a module uses what the layer table or its DEPS file does not allow.

Layers, top to bottom, with what each may use (a layer may always use itself, except that a
feature module may use only the feature modules listed before it in MODULES):
  app       -> features, ui, services, platform, base
  features  -> ui, services, platform, base
  ui        -> platform, base
  services  -> platform, base
  platform  -> base
  base      -> (only itself and the chosen libraries)

Every module folder holds a DEPS file beside its CMakeLists.txt: the module folders it may use,
one per line ("src/base"), with "#" comments. A line "test: <folder>" allows the folder to the
module's tests only (*_test.cpp, *_fuzz.cpp and the TEST_DEPS of vantorel_module). The check holds
both the quoted #include lines of the folder's sources and the CMake link lines (the DEPS and
TEST_DEPS of vantorel_module and target_link_libraries of the folder's targets) to the DEPS file,
refuses a DEPS entry the layer table forbids, and refuses a cycle among the modules' DEPS.

Besides our own headers, Qt headers may appear only in the ui layer, the app layer and the Linux
platform backend, and X11 headers only in the Linux platform backend. Tests of a module may use
the test support under tests/; programs under tests/ and benchmarks under bench/ may use
everything and are not checked.

Usage: check_layers.py [--used] <repository root>
  --used  prints, per module, the folders its sources and link lines use, in DEPS form
"""
import pathlib
import re
import sys

# Module folders, bottom to top. The features layer is a chain: each feature module may use the
# ones before it. Folders not created yet are planned; they need a DEPS file once they exist.
MODULES = [
    ("src/base", "base"),
    ("src/platform", "platform"),
    ("src/platform/linux", "platform"),
    ("src/protocol", "services"),
    ("src/prefs", "services"),
    ("src/detector", "services"),
    ("native/inference_bridge", "services"),
    ("src/capture", "services"),
    ("src/control", "services"),
    ("src/tracking", "services"),
    ("proto", "services"),
    ("src/ui", "ui"),
    ("src/assets", "features"),
    ("src/widgets", "features"),
    ("src/board", "features"),
    ("src/panel", "features"),
    ("src/ai_overlay", "features"),
    ("src/text_input", "features"),
    ("src/login", "features"),
    ("src/update", "features"),
    ("src/console", "features"),
    ("src/settings", "features"),
    ("src/console_view", "features"),
    ("src/startup", "app"),
    ("src/tray", "app"),
]
LAYER = dict(MODULES)
FEATURE_RANK = {folder: rank for rank, (folder, layer) in enumerate(MODULES) if layer == "features"}
MAY_USE = {
    "app": {"app", "features", "ui", "services", "platform", "base"},
    "features": {"features", "ui", "services", "platform", "base"},
    "ui": {"ui", "platform", "base"},
    "services": {"services", "platform", "base"},
    "platform": {"platform", "base"},
    "base": {"base"},
}
QT_ALLOWED = {"ui", "app"}
LINUX_BACKEND = "src/platform/linux"

# Include prefixes that name a module other than by its folder name.
SPECIAL_INCLUDE_PREFIXES = {
    "platform/linux/": "src/platform/linux",
    "vantorel/tracker/": "proto",  # headers protoc generates from proto/
}
# Library targets whose names do not follow vantorel_<folder name>.
SPECIAL_TARGETS = {
    "vantorel_platform_linux": "src/platform/linux",
    "vantorel_tracker_proto": "proto",
}
TEST_SUPPORT = "tests"  # tests/ and everything under it
TOP_LEVEL = "."  # targets of the top CMakeLists.txt (build flags) every target may link

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
TARGET_NAME = re.compile(r"vantorel_[A-Za-z0-9_]+")


def include_prefixes():
    prefixes = dict(SPECIAL_INCLUDE_PREFIXES)
    for folder, _ in MODULES:
        prefixes.setdefault(folder.rsplit("/", 1)[-1] + "/", folder)
    prefixes["support/"] = TEST_SUPPORT
    # Longest first, so "platform/linux/" wins over "platform/".
    return sorted(prefixes.items(), key=lambda item: -len(item[0]))


INCLUDE_PREFIXES = include_prefixes()


def is_test_file(path: pathlib.PurePosixPath):
    return path.stem.endswith(("_test", "_fuzz"))


def module_of_file(rel: pathlib.PurePosixPath):
    """The module folder a source file belongs to, or None outside src/, native/ and proto/."""
    text = rel.as_posix()
    best = None
    for folder, _ in MODULES:
        if text.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def may_use(user: str, used: str):
    """Whether the layer table lets module `user` use module `used`."""
    if used == user:
        return True
    if LAYER[used] not in MAY_USE[LAYER[user]]:
        return False
    if LAYER[user] == LAYER[used] == "features":
        return FEATURE_RANK[used] < FEATURE_RANK[user]
    return True


def describe_rule(user: str, used: str):
    if LAYER[user] == LAYER[used] == "features":
        return f"feature module {user} may use only the feature modules before it ({used} is not)"
    return f"{LAYER[user]} module {user} may not use {used} ({LAYER[used]} layer)"


# ---- DEPS files ------------------------------------------------------------------------------


class Deps:
    def __init__(self):
        self.product = set()  # folders the module's library and programs may use
        self.test = set()  # folders only its tests may use
        self.lines = {}  # folder -> line number in the file

    def allows(self, folder: str, test_context: bool):
        return folder in self.product or (test_context and folder in self.test)


def read_deps(root: pathlib.Path, folder: str, problems: list):
    path = root / folder / "DEPS"
    if not path.is_file():
        problems.append(f"{folder}/DEPS is missing: list the module folders {folder} may use")
        return None
    deps = Deps()
    for number, raw in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        test_only = False
        if line.startswith("test:"):
            test_only = True
            line = line[len("test:"):].strip()
        entry = line.rstrip("/")
        where = f"{folder}/DEPS:{number}"
        if entry not in LAYER:
            problems.append(f"{where}: '{entry}' is not a module folder of tools/check_layers.py")
            continue
        if entry == folder:
            continue
        if not may_use(folder, entry):
            problems.append(f"{where}: lists {entry}, but the {describe_rule(folder, entry)}")
            continue
        (deps.test if test_only else deps.product).add(entry)
        deps.lines.setdefault(entry, number)
    return deps


def find_cycles(graph: dict):
    """Every elementary cycle reachable in the graph, each once, as a list of folders."""
    cycles = []
    seen = set()
    order = [folder for folder, _ in MODULES]

    def visit(start, node, path, on_path):
        for nxt in sorted(graph.get(node, ())):
            if nxt == start:
                cycle = path[:]
                key = frozenset(cycle)
                if key not in seen:
                    seen.add(key)
                    cycles.append(cycle)
            elif nxt not in on_path and order.index(nxt) > order.index(start):
                on_path.add(nxt)
                path.append(nxt)
                visit(start, nxt, path, on_path)
                path.pop()
                on_path.discard(nxt)

    for start in order:
        if start in graph:
            visit(start, start, [start], {start})
    return cycles


# ---- CMake link lines ------------------------------------------------------------------------


def cmake_commands(text: str):
    """(command name, [arguments], line number) of every command call in a CMakeLists.txt."""
    commands = []
    i = 0
    line = 1
    n = len(text)
    while i < n:
        ch = text[i]
        if ch == "\n":
            line += 1
            i += 1
        elif ch == "#":
            while i < n and text[i] != "\n":
                i += 1
        elif ch.isalpha() or ch == "_":
            start = i
            while i < n and (text[i].isalnum() or text[i] == "_"):
                i += 1
            name = text[start:i].lower()
            j = i
            while j < n and text[j] in " \t":
                j += 1
            if j >= n or text[j] != "(":
                continue
            call_line = line
            i = j + 1
            depth = 1
            args = []
            current = ""
            while i < n and depth > 0:
                ch = text[i]
                if ch == '"':
                    i += 1
                    while i < n and text[i] != '"':
                        if text[i] == "\\":
                            current += text[i]
                            i += 1
                        if i < n:
                            if text[i] == "\n":
                                line += 1
                            current += text[i]
                            i += 1
                    i += 1
                    continue
                if ch == "#":
                    while i < n and text[i] != "\n":
                        i += 1
                    continue
                if ch == "(":
                    depth += 1
                elif ch == ")":
                    depth -= 1
                    if depth == 0:
                        break
                if ch in " \t\r\n":
                    if ch == "\n":
                        line += 1
                    if current:
                        args.append(current)
                        current = ""
                else:
                    current += ch
                i += 1
            if current:
                args.append(current)
            i += 1
            commands.append((name, args, call_line))
        else:
            i += 1
    return commands


def expand(args, variables):
    """Arguments with ${var} replaced by every value the file ever gives var."""
    out = []
    for arg in args:
        match = re.fullmatch(r"\$\{([A-Za-z0-9_]+)\}", arg)
        if match:
            out.extend(expand(variables.get(match.group(1), []), {}))
        else:
            out.append(arg)
    return out


MODULE_KEYWORDS = {"LAYER", "DEPS", "TEST_DEPS", "SOURCES", "EXCLUDE"}
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}


class CMakeFolder:
    """What one folder's CMakeLists.txt defines and links."""

    def __init__(self, folder: str, text: str):
        self.folder = folder
        self.targets = {}  # target -> True when it is a test program
        self.links = []  # (target, linked name, test context?, line)
        self.module_layer = None  # (layer, line) of vantorel_module
        commands = cmake_commands(text)
        variables = {}
        for name, args, _ in commands:
            if name == "set" and args:
                variables.setdefault(args[0], []).extend(args[1:])
            elif name == "list" and len(args) > 2 and args[0] == "APPEND":
                variables.setdefault(args[1], []).extend(args[2:])
        for name, args, number in commands:
            args = expand(args, variables)
            if not args:
                continue
            if name == "vantorel_module":
                self.module(args, number)
            elif name in ("add_library", "add_executable", "vantorel_embed"):
                self.targets[args[0]] = args[0].startswith("fuzz_") or args[0].endswith("_tests")
            elif name == "target_link_libraries":
                target = args[0]
                test = target.endswith("_tests") or target.startswith("fuzz_")
                for item in args[1:]:
                    if item not in LINK_SCOPES:
                        self.add_link(target, item, test, number)

    def module(self, args, number):
        base = f"vantorel_{args[0]}"
        self.targets[base] = False
        for suffix in ("_tests", "_display_tests", "_keyring_tests"):
            self.targets[base + suffix] = True
        section = None
        for arg in args[1:]:
            if arg in MODULE_KEYWORDS:
                section = arg
            elif section == "LAYER":
                self.module_layer = (arg, number)
            elif section in ("DEPS", "TEST_DEPS"):
                self.add_link(base, arg, section == "TEST_DEPS", number)

    def add_link(self, target, item, test, number):
        # Generator expressions such as $<TARGET_NAME_IF_EXISTS:vantorel_x> name targets inside.
        for name in TARGET_NAME.findall(item):
            self.links.append((target, name, test, number))


def collect_cmake(root: pathlib.Path, present: list):
    """CMakeFolder per module folder, and the folder that defines each target."""
    folders = {}
    owner = {}
    for folder in present:
        path = root / folder / "CMakeLists.txt"
        if path.is_file():
            folders[folder] = CMakeFolder(folder, path.read_text(encoding="utf-8", errors="replace"))
            for target in folders[folder].targets:
                owner.setdefault(target, folder)
    tests_dir = root / "tests"
    if tests_dir.is_dir():
        for path in sorted(tests_dir.rglob("CMakeLists.txt")):
            for target in CMakeFolder("tests", path.read_text(encoding="utf-8", errors="replace")).targets:
                owner.setdefault(target, TEST_SUPPORT)
    top = root / "CMakeLists.txt"
    if top.is_file():
        for target in CMakeFolder(".", top.read_text(encoding="utf-8", errors="replace")).targets:
            owner.setdefault(target, TOP_LEVEL)
    owner.setdefault("vantorel_build_flags", TOP_LEVEL)
    return folders, owner


def owner_of(target: str, owner: dict):
    if target in owner:
        return owner[target]
    if target in SPECIAL_TARGETS:
        return SPECIAL_TARGETS[target]
    for folder, _ in MODULES:
        if target == "vantorel_" + folder.rsplit("/", 1)[-1]:
            return folder
    return None


def top_level_modules(root: pathlib.Path):
    """The VANTOREL_MODULES list of the top CMakeLists.txt, or None without one."""
    top = root / "CMakeLists.txt"
    if not top.is_file():
        return None
    for name, args, _ in cmake_commands(top.read_text(encoding="utf-8", errors="replace")):
        if name == "set" and args and args[0] == "VANTOREL_MODULES":
            return args[1:]
    return None


# ---- The check -------------------------------------------------------------------------------


def present_modules(root: pathlib.Path):
    present = []
    for folder, _ in MODULES:
        path = root / folder
        if not path.is_dir():
            continue
        if (path / "CMakeLists.txt").is_file() or any(
                p.suffix in SOURCE_SUFFIXES and p.is_file() for p in path.iterdir()):
            present.append(folder)
    return present


def unknown_folders(root: pathlib.Path):
    """Source files under src/ or native/ that no module folder holds."""
    problems = []
    for top in ("src", "native"):
        base_dir = root / top
        if not base_dir.is_dir():
            continue
        for path in sorted(base_dir.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            rel = pathlib.PurePosixPath(path.relative_to(root).as_posix())
            if module_of_file(rel) is None:
                problems.append(f"{rel}: folder '{'/'.join(rel.parts[:2])}' has no layer in tools/check_layers.py")
    return problems


def used_by_includes(root: pathlib.Path, folder: str, problems: list):
    """(file, line, header, used folder, test context?) of each include of another module."""
    uses = []
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        if module_of_file(rel) != folder:
            continue  # a nested module folder (src/platform/linux inside src/platform)
        layer = LAYER[folder]
        linux_backend = folder == LINUX_BACKEND
        test = is_test_file(rel)
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            first = header.split("/", 1)[0]
            if kind == "<":
                if re.match(r"^Q[A-Za-z]", first) or first.startswith("Qt"):
                    if layer not in QT_ALLOWED and not linux_backend:
                        problems.append(f"{rel}:{number}: Qt header <{header}> outside the ui, app and Linux platform layers")
                elif first in ("X11", "xcb"):
                    if not linux_backend:
                        problems.append(f"{rel}:{number}: X11 header <{header}> outside src/platform/linux")
                continue
            if "/" not in header:
                continue  # a header beside the including file, or a generated one
            used = next((f for prefix, f in INCLUDE_PREFIXES if header.startswith(prefix)), None)
            if used is None or used == folder:
                continue  # a third-party or generated header, or the module's own
            uses.append((rel, number, header, used, test))
    return uses


def check(root: pathlib.Path):
    problems = unknown_folders(root)
    present = present_modules(root)
    cmake, owner = collect_cmake(root, present)

    listed = top_level_modules(root)
    if listed is not None:
        for entry in listed:
            if entry not in LAYER:
                problems.append(f"CMakeLists.txt: VANTOREL_MODULES lists {entry}, which is not a module folder of tools/check_layers.py")
        for folder in present:
            if (root / folder / "CMakeLists.txt").is_file() and folder not in listed:
                problems.append(f"CMakeLists.txt: VANTOREL_MODULES does not list {folder}, so it is never built")

    graph = {}
    for folder in present:
        deps = read_deps(root, folder, problems)
        if deps is not None:
            graph[folder] = deps.product

        for rel, number, header, used, test in used_by_includes(root, folder, problems):
            if used == TEST_SUPPORT:
                if not test:
                    problems.append(f"{rel}:{number}: \"{header}\" is test support; only tests may include it")
                continue
            if not may_use(folder, used):
                problems.append(f"{rel}:{number}: {LAYER[folder]} module '{folder}' may not include \"{header}\" ({describe_rule(folder, used)})")
            elif deps is not None and not deps.allows(used, test):
                problems.append(f"{rel}:{number}: \"{header}\" is from {used}, which {folder}/DEPS does not list{' for tests' if test else ''}")

        info = cmake.get(folder)
        if info is None:
            continue
        if info.module_layer and info.module_layer[0] != LAYER[folder]:
            layer, number = info.module_layer
            problems.append(f"{folder}/CMakeLists.txt:{number}: LAYER {layer}, but {folder} is in the {LAYER[folder]} layer")
        for target, name, test, number in info.links:
            used = owner_of(name, owner)
            where = f"{folder}/CMakeLists.txt:{number}"
            if used is None:
                problems.append(f"{where}: {target} links {name}, which no folder defines")
            elif used in (folder, TOP_LEVEL):
                continue
            elif used == TEST_SUPPORT:
                if not test:
                    problems.append(f"{where}: {target} links the test support {name}; only tests may")
            elif not may_use(folder, used):
                problems.append(f"{where}: {target} links {name} ({describe_rule(folder, used)})")
            elif deps is not None and not deps.allows(used, test):
                problems.append(f"{where}: {target} links {name} from {used}, which {folder}/DEPS does not list{' for tests' if test else ''}")

    for cycle in find_cycles(graph):
        problems.append("dependency cycle among DEPS files: " + " -> ".join(cycle + [cycle[0]]))
    return problems


def used_folders(root: pathlib.Path):
    """Per present module: (folders used by the library, folders used only by tests)."""
    present = present_modules(root)
    cmake, owner = collect_cmake(root, present)
    result = {}
    for folder in present:
        product, test_only = set(), set()
        for _, _, _, used, test in used_by_includes(root, folder, []):
            (test_only if test else product).add(used)
        if folder in cmake:
            for _, name, test, _ in cmake[folder].links:
                used = owner_of(name, owner)
                if used is not None:
                    (test_only if test else product).add(used)
        product -= {folder, TEST_SUPPORT, TOP_LEVEL}
        test_only -= product | {folder, TEST_SUPPORT, TOP_LEVEL}
        result[folder] = (product, test_only)
    return result


def main():
    args = sys.argv[1:]
    show_used = "--used" in args
    args = [a for a in args if a != "--used"]
    root = pathlib.Path(args[0] if args else ".").resolve()
    if show_used:
        order = [folder for folder, _ in MODULES]
        for folder, (product, test_only) in used_folders(root).items():
            print(f"{folder}:")
            for used in sorted(product, key=order.index):
                print(f"  {used}")
            for used in sorted(test_only, key=order.index):
                print(f"  test: {used}")
        return 0
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering check: {len(problems)} problem(s)")
        return 1
    print("layering check: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
