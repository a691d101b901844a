#!/bin/bash
# Runs every test on a fresh Debian 12 machine: installs the packages, builds,
# runs the host tests, each fuzz target for a bounded time on its seed corpus,
# then the whole Wine end-to-end suite twice: in a 64-bit prefix and in a
# 32-bit one, both with the Windows version pinned. Exits nonzero when
# anything failed; the last lines are each e2e pass's pytest summary and one
# line that says what failed, or that everything passed.
#
#   FUZZ_SECONDS       time per fuzz target (default 20)
#   E2E_WORKERS        parallel pytest workers (default: cores, at most 8; 0 = none)
#   E2E_ARCHES         the prefixes to run the e2e suite in (default "win64 win32")
#   VEXA_WINE_VERSION  the Windows version both passes pin (default win10; win7, winxp)
#   VEXA_BUILD_PREFIX, VEXA_OUT   as for build.sh
set -uo pipefail

cd "$(dirname "$0")/.."
export VEXA_BUILD_PREFIX=${VEXA_BUILD_PREFIX:-build/}
export VEXA_OUT=${VEXA_OUT:-out}
prefix=$VEXA_BUILD_PREFIX
fuzz_seconds=${FUZZ_SECONDS:-20}
cores=$(nproc)
failed=()

stage() { echo; echo "== test.sh: $*"; }

stage "packages"
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh || { echo "test.sh: install-deps.sh failed"; exit 1; }
else
  echo "not root: skipping install-deps.sh (run it once as root)"
fi

stage "build"
bash scripts/build.sh || { echo "test.sh: build failed"; exit 1; }

stage "host tests"
ctest --test-dir "${prefix}host" --output-on-failure -j"$cores" || failed+=("host tests")

# Each target runs on a copy of its committed corpus, so the run never writes
# into the repository; a crashing input is kept in build/fuzz-artifacts/.
# A target's own libFuzzer options (-max_len, -dict) stand in one line of
# the file beside its corpus, named like it with ".options".
run_fuzz_target() {
  local name=$1 binary=$2 corpus=$3 log=$4
  local work options=()
  work=$(mktemp -d)
  cp -r "$corpus/." "$work/"
  mkdir -p "$work/.artifacts"
  [ -f "$corpus.options" ] && read -r -a options <"$corpus.options"
  if "$binary" -max_total_time="$fuzz_seconds" -timeout=10 -artifact_prefix="$work/.artifacts/" \
       -print_final_stats=1 "${options[@]}" "$work" >"$log" 2>&1 </dev/null; then
    rm -rf "$work"
    return 0
  fi
  mkdir -p build/fuzz-artifacts
  cp -r "$work/.artifacts/." "build/fuzz-artifacts/" 2>/dev/null || true
  rm -rf "$work"
  return 1
}

stage "fuzz targets (${fuzz_seconds} s each)"
fuzz_logs=$(mktemp -d)
declare -A fuzz_jobs=()
for source in tests/fuzz/*.cpp; do
  [ -e "$source" ] || continue
  name=$(basename "$source" .cpp)
  binary="${prefix}fuzz/tests/fuzz/$name"
  corpus="tests/fuzz/corpus/$name"
  if [ ! -x "$binary" ]; then
    echo "fuzz $name: not built"
    failed+=("fuzz $name (not built)")
    continue
  fi
  if [ ! -d "$corpus" ]; then
    echo "fuzz $name: skipped, no seed corpus in $corpus"
    continue
  fi
  run_fuzz_target "$name" "$binary" "$corpus" "$fuzz_logs/$name.log" &
  fuzz_jobs[$name]=$!
done
for name in "${!fuzz_jobs[@]}"; do
  if wait "${fuzz_jobs[$name]}"; then
    echo "fuzz $name: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$fuzz_logs/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $name: FAILED"
    tail -40 "$fuzz_logs/$name.log"
    failed+=("fuzz $name")
  fi
done
rm -rf "$fuzz_logs"

stage "end-to-end tests under Wine"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed so far: ${failed[*]}"
fi
workers=${E2E_WORKERS:-$(( cores < 8 ? cores : 8 ))}
parallel=()
if [ "$workers" -gt 1 ] && /usr/bin/python3 -c "import xdist" 2>/dev/null; then
  # One worker takes a whole test module, so a module's prefix is made once.
  parallel=(-n "$workers" --dist loadfile)
fi
windows_version=${VEXA_WINE_VERSION:-win10}
summaries=()

# A 64-bit prefix runs the launcher under WoW64 (its folders are "Program
# Files (x86)"); a 32-bit prefix has "Program Files" and one registry view.
# Each boots and caches a template of its own on its first run.
run_e2e_pass() {
  local arch=$1 log status summary
  stage "end-to-end tests under Wine: $arch prefix, $windows_version"
  log=$(mktemp)
  VEXA_WINE_ARCH=$arch VEXA_WINE_VERSION=$windows_version \
    /usr/bin/python3 -m pytest tests/e2e -q -p no:cacheprovider "${parallel[@]}" </dev/null 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  summary=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)
  rm -f "$log"
  summaries+=("e2e $arch/$windows_version: $summary")
  if [ "$status" -ne 0 ]; then
    failed+=("e2e $arch/$windows_version")
  fi
}
for arch in ${E2E_ARCHES:-win64 win32}; do
  run_e2e_pass "$arch"
done

stage "summary"
for summary in "${summaries[@]}"; do
  echo "$summary"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "test.sh: everything passed"
exit 0
