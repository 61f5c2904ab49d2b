#!/usr/bin/env bash
# Builds every preset and runs the whole test suite:
#   native   - x86_64, optimised
#   sanitize - x86_64 under AddressSanitizer and UndefinedBehaviorSanitizer
#   aarch64  - the product, cross-built, tests run under qemu-aarch64
# Usage: scripts/test.sh [PRESET...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(native sanitize aarch64)
fi

failed=()
for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure and build"
  # Warnings fail the build here, as in CI.
  cmake --preset "$preset" -DZOQ_WERROR=ON >/dev/null
  cmake --build --preset "$preset"
  echo "=== ${preset}: test"
  if ! ctest --preset "$preset"; then
    failed+=("$preset")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Tests failed in: ${failed[*]}" >&2
  exit 1
fi
echo "All tests passed in: ${presets[*]}"
