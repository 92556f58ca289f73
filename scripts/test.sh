#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice: in the normal build,
# and again in a separate build with AddressSanitizer and UndefinedBehaviorSanitizer, where any
# report fails its test. Fails when either run fails.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

talvex_install_packages || exit 1
jobs="$(nproc)"

run_suite() {
  local dir="$1"
  shift
  talvex_configure "$dir" "$@" && cmake --build "$dir" &&
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "=== Test suite, normal build ($TALVEX_BUILD_DIR)"
run_suite "$TALVEX_BUILD_DIR"
normal=$?

echo "=== Test suite, AddressSanitizer + UndefinedBehaviorSanitizer build ($TALVEX_SANITIZE_BUILD_DIR)"
echo "    (test_python_bindings is skipped there: a sanitized plug-in cannot be loaded into the"
echo "    unsanitized Python interpreter; the normal build runs it)"
run_suite "$TALVEX_SANITIZE_BUILD_DIR" -DTALVEX_SANITIZE=ON -DTALVEX_BUILD_BENCH=OFF
sanitized=$?

[ "$normal" -eq 0 ] && [ "$sanitized" -eq 0 ]
