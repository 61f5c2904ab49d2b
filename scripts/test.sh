#!/usr/bin/env bash
# Builds every preset and runs the whole test suite:
#   native   - x86_64, optimised
#   sanitize - x86_64 under AddressSanitizer and UndefinedBehaviorSanitizer
#   checked  - x86_64, optimised, with the solver's assertions and recounts
#   aarch64  - the product, cross-built, tests run under qemu-aarch64
#   fuzz     - the libFuzzer targets of tests/fuzz, each run from its seed
#              corpus for ZOQ_FUZZ_SECONDS (default 60) seconds
# Usage: scripts/test.sh [PRESET...]   (default: all five)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The sources are formatted as scripts/format.sh formats them.
echo "=== format check"
scripts/format.sh --check

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(native sanitize checked aarch64 fuzz)
fi

failed=()
for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure and build"
  # Warnings fail the build here, as in CI.
  options=(-DZOQ_WERROR=ON)
  if [ "$preset" = fuzz ]; then
    options+=("-DZOQ_FUZZ_SECONDS=${ZOQ_FUZZ_SECONDS:-60}")
  fi
  cmake --preset "$preset" "${options[@]}" >/dev/null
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
