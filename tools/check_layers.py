#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer it may not use.

Layers, top to bottom, with what each may use (a layer may always use itself):
  app       -> features, ui, services, platform, base
  features  -> ui, services, platform, base
  ui        -> platform, base
  services  -> platform, base
  platform  -> base
  base      -> (only itself and the chosen libraries)

Besides our own headers, Qt headers may appear only in the ui layer, the app layer and the Linux
platform backend, and X11 headers only in the Linux platform backend. Test programs under
tests/support and benchmarks under bench/ may use everything.

Usage: check_layers.py <repository root>
"""
import pathlib
import re
import sys

LAYER_OF_MODULE = {
    "startup": "app", "tray": "app",
    "assets": "features", "widgets": "features",
    "console": "features", "console_view": "features", "login": "features",
    "text_input": "features", "update": "features", "panel": "features",
    "board": "features", "ai_overlay": "features",
    "ui": "ui",
    "protocol": "services", "prefs": "services", "capture": "services",
    "detector": "services", "inference_bridge": "services", "control": "services",
    "tracking": "services", "proto": "services",
    "platform": "platform",
    "base": "base",
}
MAY_USE = {
    "app": {"app", "features", "ui", "services", "platform", "base"},
    "features": {"features", "ui", "services", "platform", "base"},
    "ui": {"ui", "platform", "base"},
    "services": {"services", "platform", "base"},
    "platform": {"platform", "base"},
    "base": {"base"},
}
QT_ALLOWED = {"ui", "app"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}


def module_of(rel: pathlib.PurePosixPath):
    parts = rel.parts
    if parts[0] == "src" and len(parts) > 2:
        return parts[1], (len(parts) > 3 and parts[1] == "platform" and parts[2] == "linux")
    if parts[0] == "native" and len(parts) > 2:
        return parts[1], False
    if parts[0] == "proto":
        return "proto", False
    return None, False


def check(root: pathlib.Path):
    problems = []
    for top in ("src", "native", "proto"):
        base_dir = root / top
        if not base_dir.is_dir():
            continue
        for path in sorted(base_dir.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            rel = pathlib.PurePosixPath(path.relative_to(root).as_posix())
            module, linux_backend = module_of(rel)
            if module is None:
                continue
            layer = LAYER_OF_MODULE.get(module)
            if layer is None:
                problems.append(f"{rel}: folder '{module}' has no layer in tools/check_layers.py")
                continue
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
                target_layer = LAYER_OF_MODULE.get(first)
                if target_layer is None:
                    continue  # generated or third-party header
                if target_layer not in MAY_USE[layer]:
                    problems.append(f"{rel}:{number}: {layer} module '{module}' may not include \"{header}\" ({target_layer} layer)")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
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
