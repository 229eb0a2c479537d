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
  task_package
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
      (check_tree_rules) || status=1
      build windows benches || status=1  # the measuring programs are not run here, but they keep building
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

# The endurance run: the shipped viewer under Wine and the session code under the thread sanitizer, side by side.
task_soak() {
  build windows programs fixtures
  build threads fixtures
  say "soaking for ${1:-10} minutes"
  python3 -m soak "$@"
}

# One fuzzer for a while, in build/fuzz/runs/TARGET: the corpus it grows, its log and what it found. The kept corpus
# under tests/fuzz is read, never written, except that each finding is minimised into it, where the replay in
# ./dev test then holds it until it is mended.
fuzz_one() {
  local name=$1 seconds=$2 program=build/fuzz/fuzzers/fuzz_$1 run=build/fuzz/runs/$1 finding kept
  mkdir -p "$run/corpus" "$run/findings" "tests/fuzz/corpus/$name"
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$run/findings/" "$run/corpus" "tests/fuzz/corpus/$name" >"$run/log" 2>&1 || true
  for finding in "$run/findings"/*; do
    [[ -e $finding ]] || continue
    kept=tests/fuzz/corpus/$name/finding-$(sha1sum <"$finding" | cut -c1-12)
    "$program" -minimize_crash=1 -runs=20000 -exact_artifact_path="$kept" "$finding" >>"$run/minimise.log" 2>&1 ||
      cp "$finding" "$kept"
    [[ -s $kept ]] || cp "$finding" "$kept"
    rm -f "$finding"
    echo "$name: a finding, kept as $kept; $run/log says what it was"
  done
  echo "$name: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$run/log" | grep -o '[0-9]*$' || echo '?') inputs"
}

# fuzz [TARGET] [SECONDS]: every target (or one) for SECONDS each, default ten minutes, as many at once as jobs allow.
task_fuzz() {
  local only=${1:-} seconds=${2:-600} program name running=0
  # UBSan's reports then carry a stack; the root has no llvm-symbolizer, so `addr2line -f -C -e PROGRAM OFFSET` names
  # a frame.
  export UBSAN_OPTIONS=print_stacktrace=1
  build fuzz "${only:+fuzz_}${only:-fuzzers}"
  say "fuzzing ${only:-every target} for ${seconds} s each, $jobs at a time; the runs are in build/fuzz/runs"
  for program in build/fuzz/fuzzers/fuzz_${only:-*}; do
    [[ -x $program ]] || die "no fuzz target named $only"
    name=${program##*/fuzz_}
    if ((running >= jobs)); then
      wait -n
      running=$((running - 1))
    fi
    fuzz_one "$name" "$seconds" &
    running=$((running + 1))
  done
  wait
  ! compgen -G 'tests/fuzz/corpus/*/finding-*' >/dev/null ||
    say "the corpus holds findings; ./dev test unit fuzz replays them"
}

# What the programs carry besides the libraries that recipes/ builds, by Debian package: header-only libraries, the
# embedded fonts, and MinGW-w64's and GCC's runtime, which a static link puts in.
bundled_packages=(libasio-dev libtomlplusplus-dev libstb-dev libffmpeg-nvenc-dev fonts-inter fonts-dejavu-core
  mingw-w64-common gcc-mingw-w64-ucrt64-runtime)

# The recipes' libraries that the programs' link lines name.
linked_libraries() {
  ninja -C build/windows -t commands bin/tavrel.exe bin/tavrel-client.exe |
    grep -o '/opt/windows/[a-z0-9_+-]*/lib/' | cut -d/ -f4 | sort -u
}

# Every DLL a program imports must be one that Windows 10 ships, or the program does not even start there.
check_imports() {
  local program=$1 dll
  while read -r dll; do
    grep -qixF "$dll" toolchain/windows10-dlls.txt ||
      die "${program##*/} imports $dll, which is not among the DLLs Windows 10 ships (toolchain/windows10-dlls.txt)"
  done < <(x86_64-w64-mingw32ucrt-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
}

write_notices() {
  local folder=$1 name package
  mkdir -p "$folder"
  for name in $(linked_libraries); do
    [[ -s /opt/windows/$name/LICENSE ]] || die "the $name recipe kept no licence"
    cp "/opt/windows/$name/LICENSE" "$folder/$name.txt"
  done
  for package in "${bundled_packages[@]}"; do
    [[ -s /usr/share/doc/$package/copyright ]] || die "$package is not installed, or has no copyright file"
    cp "/usr/share/doc/$package/copyright" "$folder/$package.txt"
  done
}

# The release zip: the two programs, stripped, and the notices of what they carry.
task_package() {
  build windows programs
  local version name stage program
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
  name=tavrel-$version-windows-x64
  stage=build/package/$name
  rm -rf build/package "build/$name.zip"
  mkdir -p "$stage"
  for program in tavrel tavrel-client; do
    x86_64-w64-mingw32ucrt-strip --strip-all -o "$stage/$program.exe" "build/windows/bin/$program.exe"
    check_imports "$stage/$program.exe"
  done
  write_notices "$stage/licences"
  (cd build/package && zip -qr -X "../$name.zip" "$name")
  say "the release package is build/$name.zip"
}


cpp_files() { find src tests bench -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h'; }

# Settings are read once, in src/common/env, and handed down from there: a lookup of the environment anywhere else in
# the product is refused. The system's own folders come from env/folders.hpp; the logger, set up before any setting
# is read, takes its level from the environment itself. The reader's name is refused outside common/env however it
# is reached (called, taken as a value, through an alias or a using), and so is any alias of the settings' namespace,
# any using that brings it or a name of it into scope, and a reopening of it.
check_setting_lookups() {
  local stray
  stray=$(grep -rnE -e '\bvar(_os)?(_from)?\b' \
    -e '(\b|_)((secure_)?getenv(_s)?|_wgetenv(_s)?|_w?dupenv_s|_?w?environ|environment_path|environment_text)\b' \
    -e '\w*(GetEnvironment(Variable|Strings)|ExpandEnvironmentStrings|QueryEnvironmentVariable)\w*' \
    -e '\bnamespace\s+\w+\s*=\s*(::\s*)?(\w+\s*::\s*)*env\b|\bnamespace\s+(\w+\s*::\s*)*env\s*(\{|$)' \
    -e '\busing\s+namespace\s+(::\s*)?(\w+\s*::\s*)*env\b|\busing\s+(::\s*)?(\w+\s*::\s*)*env\s*::' src |
    grep -vE '^src/common/env/|^src/common/base/process(_win\.cpp|\.hpp):|^src/common/base/log\.cpp:' |
    grep -vE '^src/desktop/shell/child_process_win\.cpp:.*GetEnvironmentStringsW') || return 0 # a child's copy
  printf '%s\n' "$stray" >&2
  die "a setting is read only in src/common/env: give it a row in src/common/env/setting_rows.hpp and a field in env::Settings, and hand the value down from the program's start-up (system folders: env/folders.hpp); elsewhere the settings' namespace is named in full, as env::"
}

# Each program reads the settings once, in its start-up, and hands the record (or the part needed) down: the reader is
# named nowhere else, whether called or taken as a value.
check_settings_read_once() {
  local stray
  stray=$(grep -rnw 'process_settings' src |
    grep -vE '^src/common/env/settings\.(hpp|cpp):|^src/desktop/program/main\.cpp:|^src/viewer/cli/startup\.cpp:') || return 0
  printf '%s\n' "$stray" >&2
  die "the settings are read once, by the program's start-up (src/desktop/program/main.cpp, src/viewer/cli/startup.cpp): hand the record or the part needed down through the constructors and options that travel there"
}

# A thread is detached as it starts (common/base/detached_thread.hpp): one detached after its work has ended can
# leave the thread library's record of it shared by two threads.
check_thread_detach() {
  local stray
  stray=$(cpp_files | xargs grep -nE '(\.|->)detach\(\)|\bpthread_detach\b') || return 0
  printf '%s\n' "$stray" >&2
  die "start a thread that nobody joins with start_detached, and leave a running one with let_end_alone"
}

# The tree's own rules, which take seconds: lint checks them, and so does every whole test run, CI's included.
check_tree_rules() {
  check_setting_lookups
  check_thread_detach
  check_settings_read_once
  python3 toolchain/thread_owners.py ||
    die "a class whose header names its owning thread holds a ThreadOwner (common/base/thread_owner.hpp) and checks it at the top of each public call"
  python3 toolchain/readme_settings.py --check || die "README.md's table of settings is out of date"
  python3 tests/unit/common/base/make_utf8_cases.py --check || die "the UTF-8 reference table is out of date"
  python3 tests/unit/common/base/make_encoding_cases.py --check || die "the encoding reference table is out of date"
}

task_fmt() {
  cpp_files | xargs -P "$jobs" -n 50 clang-format-19 -i
  black -q tests bench toolchain
}

task_lint() {
  cpp_files | xargs -P "$jobs" -n 50 clang-format-19 --dry-run --Werror
  black -q --check --diff tests bench toolchain
  pyflakes3 tests bench toolchain
  check_tree_rules
  shellcheck -x dev .ci/run toolchain/*.sh
  # Clang cannot read GCC's precompiled headers, so it gets a compile database without them.
  logged build/lint.log cmake --preset native -B build/lint -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
  # The native builds are GCC's, which has no lock analysis: clang's runs here, over the same files, and a guarded
  # value reached without its lock fails the lint.
  run-clang-tidy-19 -quiet -j "$jobs" -p build/lint -extra-arg=-Wno-unknown-warning-option \
    -extra-arg=-Wthread-safety -extra-arg=-Werror=thread-safety '/tavrel/src/'
}

[[ $1 == fmt ]] || ensure_libraries
"task_$1" "${@:2}"
