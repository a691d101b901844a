#!/usr/bin/env python3
"""Fails when a file includes a header of a layer it must not see:

  src/format/      (the payload format, a leaf)  may include src/format/ and src/base/ only;
  tools/vexapack/  (the authoring tool)          may include from src/ only src/format/ and src/base/.

Includes are the quoted ones, named from src/ ("format/crc32.h"); vexapack's
own headers stand beside its sources."""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ALLOWED = ("format/", "base/")
CHECKED = ("src/format", "tools/vexapack")


def faults():
    for folder in CHECKED:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if (path.parent / name).exists():
                    continue   # a header beside the file, of its own folder
                if not name.startswith(ALLOWED):
                    yield f"{path.relative_to(ROOT)}: includes \"{name}\"; {folder} may use src/format and src/base only"


def main():
    found = list(faults())
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
