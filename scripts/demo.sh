#!/bin/bash
# The main job on a fresh Debian machine: install what is needed, build, then
# pack a demo product into a setup.exe and install it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec /usr/bin/python3 scripts/demo.py
