#!/usr/bin/env bash
# What ./dev's commands do, inside the build root.
set -euo pipefail
source toolchain/report.sh
source toolchain/libraries.sh

export CCACHE_DIR=/store/ccache CCACHE_MAXSIZE=20G CCACHE_DEPEND=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export PYTHONPATH=/tavrel/tests PYTHONPYCACHEPREFIX=/store/pycache
export NINJA_STATUS='[%f/%t] '
jobs=${TAVREL_JOBS:-$(nproc)}

# build PRESET [TARGET...]
build() {
  local preset=$1
  shift
  mkdir -p build
  [[ -e build/$preset/build.ninja ]] || logged "build/$preset.log" cmake --preset "$preset"
  say "building ${*:-everything} ($preset)"
  ninja -C "build/$preset" -j "$jobs" -l $((2 * jobs)) --quiet "$@"
}

on_machine() { python3 -m harness.shell "$@"; }

# A component may have tests in only one of the builds.
has_target() {
  build "$1" build.ninja 3>/dev/null
  ninja -C "build/$1" -t query "$2" &>/dev/null
}

unit_tests() {
  local component=${1:-} filter=${2:-*} preset found=0 status=0
  for preset in native windows; do
    [[ -z $component ]] || has_target "$preset" "${component}_test" || continue
    found=1
    build "$preset" ${component:+"${component}_test"} || return
    say "running the unit tests ($preset)"
    GTEST_FILTER=$filter on_machine ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure \
      ${component:+-R "^$component\$"} || status=1
  done
  ((found)) || die "no component named $component has unit tests"
  return "$status"
}

e2e_tests() {
  local preset
  build windows programs fixtures || return
  for preset in native threads; do build "$preset" fixtures || return; done
  say "running the end-to-end tests"
  local status=0
  python3 -m pytest -q --junitxml=build/e2e.xml "$@" || status=$?
  # Pytest's 5 is "no test was collected", which a filter that matches nothing also gives.
  ((status == 5)) && status=0
  return "$status"
}

task_test() {
  local slice=${1:-all} status=0
  (($# == 0)) || shift
  rm -rf build/*/results build/e2e.xml
  case $slice in
    unit) unit_tests "$@" || status=1 ;;
    e2e) e2e_tests "$@" || status=1 ;;
    all)
      unit_tests || status=1
      e2e_tests -n $(((jobs + 1) / 2)) --dist worksteal || status=1
      ;;
    *) die "./dev test takes unit or e2e" ;;
  esac
  python3 -m harness.tally "$status" build/*/results/*.xml build/e2e.xml
}

task_build() {
  (($#)) || set -- windows programs
  build "$@"
}

task_exec() { on_machine "$@"; }

task_run() {
  build windows programs fixtures
  python3 -m harness.demo
}

# The rows need the shipped programs and what the end-to-end tests start, beside the measuring programs.
task_bench() {
  build windows programs fixtures benches
  say "measuring ${*:-every row}"
  PYTHONPATH=/tavrel:$PYTHONPATH python3 -m bench "$@"
}

cpp_files() { find src tests bench -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h'; }

task_fmt() {
  cpp_files | xargs -P "$jobs" -n 50 clang-format-19 -i
  black -q tests bench
}

task_lint() {
  cpp_files | xargs -P "$jobs" -n 50 clang-format-19 --dry-run --Werror
  black -q --check --diff tests bench
  pyflakes3 tests bench
  shellcheck -x dev .ci/run toolchain/*.sh
  # Clang cannot read GCC's precompiled headers, so it gets a compile database without them.
  logged build/lint.log cmake --preset native -B build/lint -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
  run-clang-tidy-19 -quiet -j "$jobs" -p build/lint -extra-arg=-Wno-unknown-warning-option '/tavrel/src/'
}

[[ $1 == fmt ]] || ensure_libraries
"task_$1" "${@:2}"
