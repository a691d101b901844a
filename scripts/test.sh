#!/bin/bash
# Runs every test on a fresh Debian 12 machine: installs the packages, builds,
# runs the host tests, each fuzz target for a bounded time on its seed corpus,
# then the whole Wine end-to-end suite twice: in a 64-bit prefix and in a
# 32-bit one, both with the Windows version pinned. Exits nonzero when
# anything failed; the last lines name each failing host test, fuzz target and
# e2e test (node id), each e2e pass's pytest summary, and one line that says
# what failed, or that everything passed.
#
# A skip is a failure unless it is expected: the e2e suite's expected skips are
# EXPECTED_SKIPS in tests/e2e/conftest.py; no host test may skip.
#
#   --e2e-only         only the end-to-end passes, on the build outputs already in
#                      $VEXA_OUT (no packages, no build, no host tests, no fuzzing);
#                      fails at once when an output is missing (scripts/build.sh
#                      makes them). For a matrix of Windows versions or prefixes
#                      that builds once.
#
#   FUZZ_SECONDS       time per fuzz target (default 20)
#   E2E_WORKERS        parallel pytest workers (default: cores, at most 8; 0 or 1 =
#                      serial); more than one needs pytest-xdist, and its absence fails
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
# What the summary names: each failing host test, fuzz target and e2e node id.
details=()

e2e_only=0
for argument in "$@"; do
  case $argument in
    --e2e-only) e2e_only=1 ;;
    *) echo "test.sh: unknown argument $argument (the comment at the top of scripts/test.sh lists them)" >&2
       exit 2 ;;
  esac
done

stage() { echo; echo "== test.sh: $*"; }

install_and_build() {
  stage "packages"
  if [ "$(id -u)" -eq 0 ]; then
    bash scripts/install-deps.sh || { echo "test.sh: install-deps.sh failed"; exit 1; }
  else
    echo "not root: skipping install-deps.sh (run it once as root)"
  fi
  stage "build"
  bash scripts/build.sh || { echo "test.sh: build failed"; exit 1; }
}

# Missing outputs would show as an error in every test that needs one: say it once.
require_build_outputs() {
  local missing=() output
  for output in setup.exe vexapack vexapack.exe test-helpers/download_driver.exe; do
    [ -e "$VEXA_OUT/$output" ] || missing+=("$VEXA_OUT/$output")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "test.sh: missing build outputs: ${missing[*]} (scripts/build.sh makes them)"
    exit 1
  fi
}

run_host_tests() {
  stage "host tests"
  local log status listed test
  log=$(mktemp)
  ctest --test-dir "${prefix}host" --output-on-failure --no-tests=error -j"$cores" </dev/null 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  # ctest lists failing tests (and "Not Run" ones) under "The following tests
  # FAILED:" and skipped ones (GTEST_SKIP) under "did not run"; no host test is
  # expected to skip.
  listed=$(awk '/^The following tests (FAILED|did not run):/ { listing = 1; next }
                /^[[:space:]]*$/ { listing = 0 }
                listing && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); print }' "$log")
  rm -f "$log"
  if [ "$status" -ne 0 ] || [ -n "$listed" ]; then
    failed+=("host tests")
    while IFS= read -r test; do
      [ -n "$test" ] && details+=("host test: $test")
    done <<<"$listed"
  fi
}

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

fuzz_failed() {
  echo "fuzz $1: ${2:-FAILED}"
  failed+=("fuzz $1")
  details+=("fuzz target: $1${2:+ ($2)}")
}

run_fuzz_targets() {
  stage "fuzz targets (${fuzz_seconds} s each)"
  local logs source name binary corpus
  local -A jobs=()
  logs=$(mktemp -d)
  for source in tests/fuzz/*.cpp; do
    [ -e "$source" ] || continue
    name=$(basename "$source" .cpp)
    binary="${prefix}fuzz/tests/fuzz/$name"
    corpus="tests/fuzz/corpus/$name"
    if [ ! -x "$binary" ]; then
      fuzz_failed "$name" "not built"
    elif [ ! -d "$corpus" ]; then
      fuzz_failed "$name" "no seed corpus in $corpus"
    else
      run_fuzz_target "$name" "$binary" "$corpus" "$logs/$name.log" &
      jobs[$name]=$!
    fi
  done
  for name in "${!jobs[@]}"; do
    if wait "${jobs[$name]}"; then
      echo "fuzz $name: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$') runs)"
    else
      tail -40 "$logs/$name.log"
      fuzz_failed "$name"
    fi
  done
  rm -rf "$logs"
}

# Serial takes about twice as long a pass: never fall back to it silently.
e2e_parallel_options() {
  local workers=${E2E_WORKERS:-$(( cores < 8 ? cores : 8 ))}
  [ "$workers" -gt 1 ] || return 0
  if ! /usr/bin/python3 -c "import xdist" 2>/dev/null; then
    echo "test.sh: E2E_WORKERS=$workers needs pytest-xdist (Debian package python3-pytest-xdist, which" \
         "scripts/install-deps.sh installs); E2E_WORKERS=1 runs the suite serially" >&2
    exit 1
  fi
  # One worker takes a whole test module, so a module's prefix is made once.
  parallel=(-n "$workers" --dist loadfile)
}

# A 64-bit prefix runs the launcher under WoW64 (its folders are "Program
# Files (x86)"); a 32-bit prefix has "Program Files" and one registry view.
# Each boots and caches a template of its own on its first run.
run_e2e_pass() {
  local arch=$1 pass="e2e $1/$windows_version" log status line
  stage "end-to-end tests under Wine: $arch prefix, $windows_version"
  log=$(mktemp)
  VEXA_WINE_ARCH=$arch VEXA_WINE_VERSION=$windows_version \
    /usr/bin/python3 -m pytest tests/e2e -q -p no:cacheprovider "${parallel[@]}" </dev/null 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  summaries+=("$pass: $(grep -v '^[[:space:]]*$' "$log" | tail -n 1)")
  if [ "$status" -ne 0 ]; then
    failed+=("$pass")
    # pytest's short summary has "FAILED node - message" and "ERROR node - message".
    while IFS= read -r line; do
      details+=("$pass: ${line%% - *}")
    done < <(grep -E '^(FAILED|ERROR) ' "$log")
  fi
  rm -f "$log"
}

if [ "$e2e_only" -eq 1 ]; then
  require_build_outputs
else
  install_and_build
  run_host_tests
  run_fuzz_targets
fi

stage "end-to-end tests under Wine"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed so far: ${failed[*]}"
fi
parallel=()
e2e_parallel_options
windows_version=${VEXA_WINE_VERSION:-win10}
summaries=()
for arch in ${E2E_ARCHES:-win64 win32}; do
  run_e2e_pass "$arch"
done

stage "summary"
for line in "${details[@]}" "${summaries[@]}"; do
  echo "$line"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "test.sh: everything passed"
exit 0
