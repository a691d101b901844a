#!/bin/bash
# Runs every test on a fresh Debian 12 machine: installs the packages, builds,
# runs the host tests, each fuzz target for a bounded time on its seed corpus,
# then the whole Wine end-to-end suite twice: in a 64-bit prefix and in a
# 32-bit one, both with the Windows version pinned. Exits nonzero when
# anything failed; the last lines give each phase's wall time and each fuzz
# target's runs, name each failing host test, fuzz target and e2e test (node
# id), each e2e pass's pytest summary, and one line that says what failed, or
# that everything passed.
#
# A skip is a failure unless it is expected: the e2e suite's expected skips are
# EXPECTED_SKIPS in tests/e2e/conftest.py; no host test may skip.
#
# Interrupted (Ctrl-C, SIGTERM or SIGHUP, to this script alone or to its
# group), it stops the running phase, whose fixtures end their helpers
# (Xvfb, wineservers, overlay mounts, test servers), ends whatever of the
# pass is still left after a grace period, says so in its summary and exits
# with 128 + the signal's number.
#
#   --e2e-only         only the end-to-end passes, on the build outputs already in
#                      $VEXA_OUT (no packages, no build, no host tests, no fuzzing);
#                      fails at once when an output is missing (scripts/build.sh
#                      makes them). For a matrix of Windows versions or prefixes
#                      that builds once.
#
#   FUZZ_SECONDS       time per fuzz target (default 20)
#   FUZZ_JOBS          fuzz targets run at once (default: cores), so that each
#                      gets a core for its time on any machine
#   E2E_WORKERS        parallel pytest workers (default: cores, at most 8; 0 or 1 =
#                      serial); more than one needs pytest-xdist, and its absence fails
#   E2E_ARCHES         the prefixes to run the e2e suite in (default "win64 win32")
#   VEXA_WINE_VERSION  the Windows version these passes pin (default win10; win7, winxp,
#                      nt40, win95, win98, winme)
#   E2E_PASSES         the passes as ARCH/VERSION words instead of the two above, e.g.
#                      "win64/win10 win32/win10 win32/win98" (CI's)
#   VEXA_E2E_TMP       where each pass's pytest folder lives (default ${VEXA_BUILD_PREFIX}e2e-tmp);
#                      the folder of a green pass is removed at its end, and a pass
#                      removes the folders earlier runs left, so at most one stays
#   VEXA_BUILD_PREFIX, VEXA_OUT   as for build.sh
set -uo pipefail

cd "$(dirname "$0")/.."
export VEXA_BUILD_PREFIX=${VEXA_BUILD_PREFIX:-build/}
export VEXA_OUT=${VEXA_OUT:-out}
prefix=$VEXA_BUILD_PREFIX
fuzz_seconds=${FUZZ_SECONDS:-20}
cores=$(nproc)
fuzz_jobs=${FUZZ_JOBS:-$cores}
e2e_tmp=$(realpath -m "${VEXA_E2E_TMP:-${prefix}e2e-tmp}")
failed=()
# What the summary names: each failing host test, fuzz target and e2e node id.
details=()
# Each phase's wall time and each fuzz target's runs, for the summary.
times=()
fuzz_runs=()

e2e_only=0
for argument in "$@"; do
  case $argument in
    --e2e-only) e2e_only=1 ;;
    *) echo "test.sh: unknown argument $argument (the comment at the top of scripts/test.sh lists them)" >&2
       exit 2 ;;
  esac
done

stage() { echo; echo "== test.sh: $*"; }

# ---- interruption ----------------------------------------------------------

# The running phase's command is the leader of a session of its own, so one
# signal to that group reaches it and everything it started in the session;
# fuzz targets are each such a leader.
phase_pid=
fuzz_pids=()
interrupted=
grace=90

signal_number() { kill -l "$1"; }

on_signal() {
  local signal=$1 pid
  [ -n "$interrupted" ] && return
  interrupted=$signal
  echo
  echo "test.sh: SIG$signal: stopping the running phase (at most ${grace} s for its teardown)"
  for pid in $phase_pid "${fuzz_pids[@]}"; do
    kill -s TERM -- "-$pid" 2>/dev/null
  done
}
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
trap 'on_signal HUP' HUP

# Runs COMMAND... as the leader of a session of its own, its output both on
# the terminal and in LOG; returns its exit status. A signal to this script
# alone reaches it through on_signal.
run_in_session() {
  local log=$1 status tail_pid
  shift
  : >"$log"
  setsid "$@" >"$log" 2>&1 </dev/null &
  phase_pid=$!
  tail -n +1 -f --pid="$phase_pid" "$log" &
  tail_pid=$!
  # wait returns early when a trapped signal arrives: then the command has
  # the grace period for its teardown, and its session is killed after it.
  while :; do
    if [ -n "$interrupted" ]; then
      end_within_grace "$phase_pid"
      status=$?
      break
    fi
    wait "$phase_pid"
    status=$?
    running "$phase_pid" || break
  done
  wait "$tail_pid" 2>/dev/null
  phase_pid=
  return "$status"
}

# True while PID runs (an ended child that nobody has waited for yet does not).
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

end_within_grace() {
  local pid=$1 waited=0
  while running "$pid" && [ "$waited" -lt "$grace" ]; do
    sleep 1
    waited=$((waited + 1))
  done
  if running "$pid"; then
    echo "test.sh: the phase did not end within ${grace} s of the signal; killing its session"
    kill -s KILL -- "-$pid" 2>/dev/null
  fi
  wait "$pid"
}

# The processes and mounts a pass left in its pytest folder FOLDER: any
# process that runs with it in its command line, its environment (a prefix's
# wineserver and services) or an open file (Xvfb and the servers write their
# logs there), and any mount below it.
leftovers_of() {
  local folder=$1 entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [ "$pid" = "$$" ] && continue
    if tr '\0' '\n' 2>/dev/null <"$entry/cmdline" | grep -qF "$folder" ||
       tr '\0' '\n' 2>/dev/null <"$entry/environ" | grep -qF "WINEPREFIX=$folder/" ||
       ls -l "$entry/fd" 2>/dev/null | grep -qF -- "-> $folder/"; then
      echo "process $pid $(tr '\0' ' ' 2>/dev/null <"$entry/cmdline" | cut -c1-120)"
    fi
  done
  findmnt -rn -o TARGET 2>/dev/null | grep -F "$folder/" | sed 's/^/mount /'
}

# After an interrupted pass: ends what its teardown left and says what that was.
sweep_pass() {
  local folder=$1 left line
  left=$(leftovers_of "$folder")
  if [ -z "$left" ]; then
    echo "test.sh: the interrupted pass left no process or mount of its own"
    return
  fi
  echo "test.sh: the interrupted pass left, now ended:"
  while IFS= read -r line; do
    echo "  $line"
    case $line in
      process\ *) line=${line#process }; kill -s KILL "${line%% *}" 2>/dev/null ;;
      mount\ *) umount -l "${line#mount }" 2>/dev/null ;;
    esac
  done <<<"$left"
}

finish_interrupted() {
  stage "summary"
  for line in "${times[@]}"; do echo "$line"; done
  echo "test.sh: INTERRUPTED by SIG$interrupted"
  exit $((128 + $(signal_number "$interrupted")))
}

# ---- phases ----------------------------------------------------------------

# Runs PHASE's function and records its wall time as NAME.
timed() {
  local name=$1 start
  shift
  start=$(date +%s.%N)
  "$@"
  times+=("time: $name $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f s", e - s }')")
  [ -n "$interrupted" ] && finish_interrupted
  return 0
}

install_packages() {
  stage "packages"
  if [ "$(id -u)" -eq 0 ]; then
    bash scripts/install-deps.sh || { echo "test.sh: install-deps.sh failed"; exit 1; }
  else
    echo "not root: skipping install-deps.sh (run it once as root)"
  fi
}

build_all() {
  stage "build"
  local log
  log=$(mktemp)
  run_in_session "$log" bash scripts/build.sh
  local status=$? line
  # build.sh's time for each preset
  while IFS= read -r line; do
    times+=("time: build ${line#== build.sh: time: }")
  done < <(grep '^== build.sh: time: ' "$log")
  rm -f "$log"
  [ -n "$interrupted" ] && return
  [ "$status" -eq 0 ] || { echo "test.sh: build failed"; exit 1; }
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
  run_in_session "$log" ctest --test-dir "${prefix}host" --output-on-failure --no-tests=error -j"$cores"
  status=$?
  [ -n "$interrupted" ] && { rm -f "$log"; return; }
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

fuzz_failed() {
  echo "fuzz $1: ${2:-FAILED}"
  failed+=("fuzz $1")
  details+=("fuzz target: $1${2:+ ($2)}")
}

# Each target runs on a copy of its committed corpus, so the run never writes
# into the repository; a crashing input is kept in build/fuzz-artifacts/.
# A target's own libFuzzer options (-max_len, -dict) stand in one line of
# the file beside its corpus, named like it with ".options". At most
# FUZZ_JOBS targets run at once, each for FUZZ_SECONDS, so a target's runs
# depend on a core's speed and not on how many targets share it.
declare -A fuzz_name=() fuzz_work=()
fuzz_logs=

start_fuzz_target() {
  local name=$1 binary=$2 corpus=$3 work options=()
  work=$(mktemp -d)
  cp -r "$corpus/." "$work/"
  mkdir -p "$work/.artifacts"
  [ -f "$corpus.options" ] && read -r -a options <"$corpus.options"
  setsid "$binary" -max_total_time="$fuzz_seconds" -timeout=10 -artifact_prefix="$work/.artifacts/" \
    -print_final_stats=1 "${options[@]}" "$work" >"$fuzz_logs/$name.log" 2>&1 </dev/null &
  fuzz_pids+=($!)
  fuzz_name[$!]=$name
  fuzz_work[$!]=$work
}

# Waits for one running target and reports it.
finish_fuzz_target() {
  local pid status name work runs remaining=()
  wait -n -p pid "${fuzz_pids[@]}"
  status=$?
  # A trapped signal ends the wait without a finished target.
  [ -z "$pid" ] && return
  name=${fuzz_name[$pid]}
  work=${fuzz_work[$pid]}
  for remaining_pid in "${fuzz_pids[@]}"; do
    [ "$remaining_pid" != "$pid" ] && remaining+=("$remaining_pid")
  done
  fuzz_pids=("${remaining[@]}")
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$fuzz_logs/$name.log" | grep -o '[0-9]*$')
  if [ "$status" -eq 0 ]; then
    echo "fuzz $name: ok (${runs:-?} runs)"
    fuzz_runs+=("fuzz $name: ${runs:-?} runs")
  elif [ -z "$interrupted" ]; then
    tail -40 "$fuzz_logs/$name.log"
    mkdir -p build/fuzz-artifacts
    cp -r "$work/.artifacts/." "build/fuzz-artifacts/" 2>/dev/null || true
    fuzz_failed "$name"
  fi
  rm -rf "$work"
}

run_fuzz_targets() {
  stage "fuzz targets (${fuzz_seconds} s each, ${fuzz_jobs} at once)"
  local source name binary corpus
  fuzz_logs=$(mktemp -d)
  for source in tests/fuzz/*.cpp; do
    [ -e "$source" ] || continue
    [ -n "$interrupted" ] && break
    name=$(basename "$source" .cpp)
    binary="${prefix}fuzz/tests/fuzz/$name"
    corpus="tests/fuzz/corpus/$name"
    if [ ! -x "$binary" ]; then
      fuzz_failed "$name" "not built"
    elif [ ! -d "$corpus" ]; then
      fuzz_failed "$name" "no seed corpus in $corpus"
    else
      while [ ${#fuzz_pids[@]} -ge "$fuzz_jobs" ] && [ -z "$interrupted" ]; do
        finish_fuzz_target
      done
      [ -n "$interrupted" ] || start_fuzz_target "$name" "$binary" "$corpus"
    fi
  done
  while [ ${#fuzz_pids[@]} -gt 0 ]; do
    finish_fuzz_target
  done
  rm -rf "$fuzz_logs"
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

# Pass folders are named run-PID-ARCH-VERSION; one whose run has ended is
# kept only until the next pass starts (the folder of a failed pass, to look
# at), one of a run still going belongs to it.
remove_ended_pass_folders() {
  local folder pid
  for folder in "$e2e_tmp"/run-*; do
    [ -d "$folder" ] || continue
    pid=${folder##*/run-}
    pid=${pid%%-*}
    if [ "$pid" = "$$" ] || ! kill -0 "$pid" 2>/dev/null; then
      rm -rf "$folder"
    fi
  done
}

# A 64-bit prefix runs the launcher under WoW64 (its folders are "Program
# Files (x86)"); a 32-bit prefix has "Program Files" and one registry view.
# Each boots and caches a template of its own on its first run.
run_e2e_pass() {
  local arch=$1 version=$2 pass="e2e $1/$2" log status line basetemp
  stage "end-to-end tests under Wine: $arch prefix, $version"
  mkdir -p "$e2e_tmp"
  remove_ended_pass_folders
  basetemp="$e2e_tmp/run-$$-$arch-$version"
  log=$(mktemp)
  run_in_session "$log" env VEXA_WINE_ARCH="$arch" VEXA_WINE_VERSION="$version" \
    /usr/bin/python3 -m pytest tests/e2e -q -p no:cacheprovider --basetemp="$basetemp" "${parallel[@]}"
  status=$?
  if [ -n "$interrupted" ]; then
    sweep_pass "$basetemp"
    rm -f "$log"
    return
  fi
  summaries+=("$pass: $(grep -v '^[[:space:]]*$' "$log" | tail -n 1)")
  if [ "$status" -ne 0 ]; then
    failed+=("$pass")
    # pytest's short summary has "FAILED node - message" and "ERROR node - message".
    while IFS= read -r line; do
      details+=("$pass: ${line%% - *}")
    done < <(grep -E '^(FAILED|ERROR) ' "$log")
    echo "test.sh: $pass failed; its pytest folder stays in $basetemp until the next pass"
  else
    # A green pass's files tell nothing: about 3 GB of packages and prefixes.
    rm -rf "$basetemp"
  fi
  rm -f "$log"
}

# ---- the run -----------------------------------------------------------------

if [ "$e2e_only" -eq 1 ]; then
  require_build_outputs
else
  timed "packages" install_packages
  timed "build" build_all
  timed "host tests" run_host_tests
  timed "fuzz targets" run_fuzz_targets
fi

stage "end-to-end tests under Wine"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed so far: ${failed[*]}"
fi
parallel=()
e2e_parallel_options
passes=${E2E_PASSES:-}
if [ -z "$passes" ]; then
  for arch in ${E2E_ARCHES:-win64 win32}; do
    passes+=" $arch/${VEXA_WINE_VERSION:-win10}"
  done
fi
summaries=()
for pass in $passes; do
  timed "e2e ${pass}" run_e2e_pass "${pass%%/*}" "${pass#*/}"
done

stage "summary"
for line in "${times[@]}" "${fuzz_runs[@]}" "${details[@]}" "${summaries[@]}"; do
  echo "$line"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "test.sh: everything passed"
exit 0
