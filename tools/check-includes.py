#!/usr/bin/env python3
"""Checks every #include under src/ against the layers written down in ARCHITECTURE.md.

- src/platform/ includes only src/platform/.
- The hosts (src/host/) include only the hosts and the platform; the program's entries
  (src/host/main.cpp, and src/host/web/main.cpp for the browser) also include game code.
  Only src/host/sdl/ includes SDL.
- The game's folders include the platform (but not its host interface, platform/host.h),
  themselves and the folders below them in the order
  runtime < input < graphics < battlefield < ui < game, never a host.
- An include that breaks the order is allowed only when ARCHITECTURE.md names it (one line
  "- `src/FILE` -> `HEADER`: reason" in its list of exceptions); an exception that no longer
  matches an include is reported too, so the list stays true.

Prints one line for each fault ("FILE:LINE: ...") and exits 1 when there is any.
Usage: tools/check-includes.py [REPOSITORY_ROOT]
"""

import pathlib
import re
import sys

GAME_ORDER = ["runtime", "input", "graphics", "battlefield", "ui", "game"]
ENTRIES = ("src/host/main.cpp", "src/host/web/main.cpp")
HOST_PORT = "platform/host.h"  # the host interface: the platform's port to the hosts
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
EXCEPTION = re.compile(r"^\s*-\s*`(src/[^`]+)`\s*(?:->|→)\s*`([^`]+)`")


def folder_of(header, includer):
    """The top folder under src/ that a quoted include names."""
    if "/" in header:
        return header.split("/", 1)[0]
    if (includer.parent / header).exists():  # next to the includer
        return includer.parts[1]
    return None  # a header the build generates; no layer of its own


def allowed(src_folder, path, target):
    """None when src_folder may include the target folder, else the rule it breaks."""
    if src_folder == "platform":
        return None if target == "platform" else "the platform includes only the platform"
    if src_folder == "host":
        if target in ("host", "platform"):
            return None
        if target in GAME_ORDER and path in ENTRIES:
            return None
        return "a host includes only the hosts and the platform (only %s include game code)" % (
            " and ".join(ENTRIES)
        )
    if src_folder in GAME_ORDER:
        if target == "host":
            return "game code never includes a host"
        if target == "platform":
            return None
        if target in GAME_ORDER:
            if GAME_ORDER.index(target) <= GAME_ORDER.index(src_folder):
                return None
            below = GAME_ORDER[: GAME_ORDER.index(src_folder)]
            return "%s may include only %s and the platform" % (
                src_folder,
                ", ".join([src_folder] + list(reversed(below))),
            )
    return None


def main():
    default_root = pathlib.Path(__file__).resolve().parent.parent
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_root
    arch = root / "ARCHITECTURE.md"
    exceptions = {}
    for number, line in enumerate(arch.read_text().splitlines(), 1):
        m = EXCEPTION.match(line)
        if m:
            exceptions[(m.group(1), m.group(2))] = number
    used = set()
    faults = []
    sources = sorted(
        p for p in (root / "src").rglob("*") if p.suffix in (".h", ".cpp") and p.is_file()
    )
    for file in sources:
        rel = file.relative_to(root)
        path = rel.as_posix()
        src_folder = rel.parts[1]
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, header = m.groups()
            if kind == "<":
                if header.startswith("SDL") and not path.startswith("src/host/sdl/"):
                    faults.append(
                        "%s:%d: includes <%s>: only src/host/sdl/ includes SDL"
                        % (path, number, header)
                    )
                continue
            target = folder_of(header, rel)
            if target is None:
                continue
            rule = allowed(src_folder, path, target)
            if rule is None and header == HOST_PORT and src_folder not in ("platform", "host"):
                rule = "only the platform and the hosts include the host interface"
            if rule is None:
                continue
            if (path, header) in exceptions:
                used.add((path, header))
                continue
            faults.append(
                '%s:%d: includes "%s": %s; not among the exceptions in ARCHITECTURE.md'
                % (path, number, header, rule)
            )
    for (path, header), number in sorted(exceptions.items(), key=lambda e: e[1]):
        if (path, header) not in used:
            faults.append(
                "ARCHITECTURE.md:%d: the exception %s -> %s matches no include that needs it; "
                "take it off the list" % (number, path, header)
            )
    for fault in faults:
        print(fault)
    if faults:
        print("include check: %d fault(s)" % len(faults))
        return 1
    print("include check: %d files, %d named exceptions, all includes follow the layers"
          % (len(sources), len(exceptions)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
