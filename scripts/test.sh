#!/usr/bin/env bash
# Builds Rankora (installing what it needs) and runs every test: the unit,
# command-line and window tests (the window on Qt's offscreen platform), then
# the tests of the LibreOffice Calc link against a private headless office.
#
#   scripts/test.sh                  the build in build/ (or $RANKORA_BUILD_DIR) and every test
#   scripts/test.sh --sanitize       the unit and window tests built with ASan+UBSan
#                                    (build-asan/), then the workbook reader's
#                                    read-ahead thread and the runs over many
#                                    tables under TSan (build-tsan/)
#   scripts/test.sh --sanitize=asan  the unit and window tests under ASan+UBSan, no TSan (what CI runs)
#   scripts/test.sh --sanitize=unit  the unit tests under ASan+UBSan only
#
# Every build it makes treats a compiler warning as an error.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QT_QPA_PLATFORM=offscreen

sanitize=""
case ${1:-} in
    --sanitize) sanitize=all ;;
    --sanitize=unit) sanitize=unit ;;
    --sanitize=asan) sanitize=asan ;;
    "") ;;
    *) echo "usage: $0 [--sanitize | --sanitize=asan | --sanitize=unit]" >&2; exit 2 ;;
esac

if [[ -z $sanitize ]]; then
    build=${RANKORA_BUILD_DIR:-$root/build}
    RANKORA_CMAKE_ARGS="-DRANKORA_WARNINGS_AS_ERRORS=ON ${RANKORA_CMAKE_ARGS:-}" "$root/scripts/setup.sh"
    status=0
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE calc || status=1
    if grep -q '^RANKORA_WITH_CALC:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
        "$root/scripts/office-test.sh" "$build" || status=1
    fi
    exit $status
fi

# Sanitized builds: no benchmarks, no Calc link (its UNO runtime is not built
# with the sanitizers); with the unit tests only, no window either.
gui=ON
labels='unit|gui'
if [[ $sanitize == unit ]]; then
    gui=OFF
    labels=unit
fi
configure() {  # DIR SANITIZERS
    RANKORA_BUILD_DIR=$1 RANKORA_CMAKE_ARGS="-DRANKORA_WARNINGS_AS_ERRORS=ON -DRANKORA_SANITIZE=$2 -DRANKORA_BUILD_BENCH=OFF \
        -DRANKORA_WITH_CALC=OFF -DRANKORA_BUILD_GUI=$gui" "$root/scripts/setup.sh"
}
status=0

configure "$root/build-asan" address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)" -L "$labels" || status=1

[[ $sanitize == all ]] || exit $status

# The reader inflates large parts on a second thread while it parses; a run
# over many tables analyses them on several threads (OrderedWork, the tool's
# batch, the window's summarizeTables).
configure "$root/build-tsan" thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build-tsan" --output-on-failure -j "$(nproc)" -L unit \
          -R 'WorkbookReader|XlsxRead|ReadAhead|WorkbookWriter|OrderedWork|BatchCli|SummarizeTables' || status=1
exit $status
