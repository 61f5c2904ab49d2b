#!/usr/bin/env bash
# Builds the aarch64 plug-in and the reference host, generates an instance
# and solves it through the plug-in under qemu-aarch64.
# Usage: scripts/demo.sh [zoq solve arguments...]
#   default: --track num_variables=1000,clause_ratio_permille=4000 with a fixed seed
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 --target zoq zoq_plugin >/dev/null

arguments=("$@")
if [ ${#arguments[@]} -eq 0 ]; then
  arguments=(--track num_variables=1000,clause_ratio_permille=4000
             --seed 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f)
fi

exec qemu-aarch64 -L /usr/aarch64-linux-gnu build/aarch64/host/zoq solve \
  --plugin build/aarch64/libzoq.so "${arguments[@]}"
