#!/bin/bash
# Builds everything: the host preset (vexapack, host tests), the win32 preset
# (setup.exe, vexapack.exe, Win32 test helpers), both installed into out/,
# and the fuzz preset (libFuzzer targets in build/fuzz).
#
# VEXA_BUILD_PREFIX (default "build/") and VEXA_OUT (default "out") let a
# developer build into private folders beside others in the same tree;
# VEXA_JOBS (default: every core) bounds the compilers run at once, for
# several checkouts building on one machine.
set -euo pipefail

cd "$(dirname "$0")/.."
jobs=${VEXA_JOBS:-$(nproc)}
prefix=${VEXA_BUILD_PREFIX:-build/}
out=${VEXA_OUT:-out}

step() { echo "== build.sh: $*"; }
# Each preset's wall time, in a line that test.sh's summary takes.
started_at() { date +%s; }
took() { step "time: $1 $(( $(date +%s) - $2 )) s"; }

# win32 first: the host vexapack has the win32 build's setup.exe built in
# (vexapack.exe gets the one built beside it in the same preset).
for preset in win32 host; do
  start=$(started_at)
  step "configure $preset"
  stub=()
  [ "$preset" = host ] && stub=(-DVEXA_STUB="$PWD/${prefix}win32/src/root/setup.exe")
  cmake --preset "$preset" -B "$prefix$preset" -DCMAKE_INSTALL_PREFIX="$PWD/$out" "${stub[@]}"
  step "build $preset"
  cmake --build "$prefix$preset" -j"$jobs"
  step "install $preset into $out/"
  cmake --install "$prefix$preset"
  took "$preset" "$start"
done

start=$(started_at)
step "configure fuzz"
cmake --preset fuzz -B "${prefix}fuzz"
step "build fuzz"
cmake --build "${prefix}fuzz" -j"$jobs"
took fuzz "$start"

step "done"
