#!/usr/bin/env bash
# Installs the Debian packages that building and testing zoq need, when any
# is missing.  Safe to run again: a machine that has everything is left alone.
set -euo pipefail

packages=(
  cmake ninja-build python3
  clang-19 lld-19 llvm-19-dev llvm-19-tools libclang-rt-19-dev libfuzzer-19-dev
  clang-format-19
  g++-aarch64-linux-gnu qemu-user
  googletest
  libcli11-dev nlohmann-json3-dev
  # the plug-in's decimal-to-double conversion (header-only, compiled in and metered)
  libfast-float-dev
  # compressed instance files (.gz, .xz, .bz2)
  zlib1g-dev liblzma-dev libbz2-dev
  minisat
  valgrind
  # zoq evaluate and zoq report: JSON Lines, content hashes, and the SVG
  # check; GNU parallel and a one-node Slurm for the shard scripts' tests
  libxxhash-dev librsvg2-bin
  parallel slurm-wlm munge
  # scripts/make-docs.sh: README's CSV example read with pandas
  python3-pandas
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q >&2
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
