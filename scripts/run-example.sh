#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the talvex tool, and tidies the bundled example
# drawing, writing the result to out/example-result.tlp, a picture of it to
# out/example-result.png and input and result side by side to out/example-compare.png, and
# checking that the structure of the result as stored is kept.
# Extra arguments go to the tool, e.g.
#   scripts/run-example.sh --iterations 600
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

talvex_install_packages
talvex_configure "$TALVEX_BUILD_DIR"
cmake --build "$TALVEX_BUILD_DIR" --target talvex

mkdir -p "$TALVEX_ROOT/out"
"$TALVEX_BUILD_DIR/cli/talvex" "$TALVEX_ROOT/examples/cramped-network.tlp" \
  --crossable crossable --bendable bendable --check \
  -o "$TALVEX_ROOT/out/example-result.tlp" \
  --picture "$TALVEX_ROOT/out/example-result.png" \
  --compare "$TALVEX_ROOT/out/example-compare.png" "$@"
