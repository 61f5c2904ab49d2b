#!/usr/bin/env bash
# Builds every preset and runs the whole test suite:
#   native   - x86_64 at the baseline instruction set, optimised
#   sanitize - x86_64 under AddressSanitizer and UndefinedBehaviorSanitizer
#   checked  - x86_64, optimised, with the solver's assertions and recounts
#   aarch64  - the product, cross-built, tests run under qemu-aarch64
#   fuzz     - the libFuzzer targets of tests/fuzz, each run from its seed
#              corpus for ZOQ_FUZZ_SECONDS (default 30) seconds
# and sanitize, checked and fuzz again as *-fuel-bound, on the solver's
# code path of the product (ZOQ_FUEL_BOUND), which x86_64 does not take by
# default: a broken update on either path fails an assertion at once.
# Usage: scripts/test.sh [PRESET...]   (default: all eight)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The sources are formatted as scripts/format.sh formats them.
echo "=== format check"
scripts/format.sh --check

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(native sanitize sanitize-fuel-bound checked checked-fuel-bound aarch64
           fuzz fuzz-fuel-bound)
fi

failed=()
for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure and build"
  # Warnings fail the build here, as in CI.
  options=(-DZOQ_WERROR=ON)
  case "$preset" in
    # Half a minute on each path: a minute of fuzzing per target in all.
    fuzz*) options+=("-DZOQ_FUZZ_SECONDS=${ZOQ_FUZZ_SECONDS:-30}") ;;
  esac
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
