#!/usr/bin/env python3
"""Fails when a file includes a header of a layer it must not see.

One table says, for every folder of src/ and for each room of
tools/vexapack, which folders (or single headers) its files may include. A
folder always sees itself. Includes are the
quoted ones; each is resolved the way the build resolves it (beside the
including file, then from src/, then from vexapack's own root), and the
folder of the file it names decides. An include that names no file of the
tree is a fault too.

From the bottom up (see the README's developer section):

  base, payload         small value types; the string table's texts
  os                    the platform roles and their owners
  format                the payload format, a leaf
  net                   the download client
  settings              the settings and their two sources
  run                   what a whole run shares: log, messages, progress, extraction
  ui password prereq handoff    the phases: never each other
  launcher              start-up and the phase order
  win32                 the adapter: implements the roles, knows nothing above them
  root                  the composition root: the one folder that knows every folder
  tools/vexapack        the authoring tool: the format and base only, in rooms:
    cli                 the command line, on top
    readback  pack      reading a launcher back, and packing one; readback
                        sees only the packing room's entry points (the plan,
                        the payload build), never its writer's internals,
                        and pack sees nothing of readback
    pe  text            the stub's PE file, then the texts and the INI file
    file_io             the files, with pack_error.h (the tool's own root),
                        and of text only its UTF-8 path helper
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

BOTTOM = ["src/base", "src/payload"]
PHASE_BASE = ["src/run", "src/settings", "src/format", "src/os", *BOTTOM]
PHASES = ["src/ui", "src/password", "src/prereq", "src/handoff"]
# vexapack's root holds file_io and pack_error.h, below every room.
VEXAPACK_BASE = ["tools/vexapack", "src/format", "src/base"]
PACK_ENTRY_POINTS = ["tools/vexapack/pack/build_plan.h", "tools/vexapack/pack/payload_build.h"]

ALLOWED = {
    "src/base": [],
    "src/payload": [],
    "src/os": ["src/base"],
    "src/format": ["src/base"],
    "src/net": ["src/os", "src/base"],
    "src/settings": ["src/format", "src/os", *BOTTOM],
    "src/run": ["src/settings", "src/format", "src/os", *BOTTOM],
    "src/ui": PHASE_BASE,
    "src/password": PHASE_BASE,
    "src/prereq": ["src/net", *PHASE_BASE],
    "src/handoff": PHASE_BASE,
    "src/launcher": [*PHASES, "src/net", *PHASE_BASE],
    "src/win32": ["src/os", "src/base"],
    "src/root": ["src/win32", "src/launcher", *PHASES, "src/net", *PHASE_BASE],
    # The root (file_io, pack_error.h) takes only text's UTF-8 path helper.
    "tools/vexapack": ["tools/vexapack/text/utf8_path.h", "src/format", "src/base"],
    "tools/vexapack/text": [*VEXAPACK_BASE],
    "tools/vexapack/pe": ["tools/vexapack/text", *VEXAPACK_BASE],
    "tools/vexapack/pack": ["tools/vexapack/pe", "tools/vexapack/text", *VEXAPACK_BASE],
    "tools/vexapack/readback": [*PACK_ENTRY_POINTS, "tools/vexapack/pe", "tools/vexapack/text", *VEXAPACK_BASE],
    "tools/vexapack/cli": ["tools/vexapack/readback", "tools/vexapack/pack", "tools/vexapack/pe",
                           "tools/vexapack/text", *VEXAPACK_BASE],
}

SEARCH_ROOTS = [ROOT / "src", ROOT / "tools" / "vexapack"]


def folder_of(path):
    """The table's folder that holds path (the longest that does), or None."""
    relative = path.relative_to(ROOT).as_posix()
    best = None
    for folder in ALLOWED:
        if relative.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(including, name):
    for base in [including.parent, *SEARCH_ROOTS]:
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def faults():
    for folder, allowed in ALLOWED.items():
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or folder_of(path) != folder:
                continue
            for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                target = resolve(path, name)
                where = path.relative_to(ROOT)
                if target is None:
                    yield f'{where}: includes "{name}", which names no file of the tree'
                    continue
                target_folder = folder_of(target)
                if target_folder == folder or target_folder in allowed:
                    continue
                if target.relative_to(ROOT).as_posix() in allowed:
                    continue
                seen = ", ".join(allowed) or "nothing but itself"
                yield f'{where}: includes "{name}" of {target_folder or "outside the layers"}; {folder} may see {seen}'


def main():
    found = list(faults())
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
