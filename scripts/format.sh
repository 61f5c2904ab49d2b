#!/usr/bin/env bash
# Formats the project's C and C++ sources with clang-format 19 and the
# .clang-format files of the tree (the root's, and LLVM style under
# metering/pass/).
#
# Usage: scripts/format.sh [--check] [PATH...]
#   PATH...   files or directories to take (default: the whole tree); only
#             files that git tracks or would track are taken, so build
#             directories and ignored files are left alone
#   --check   change nothing: list the files whose formatting differs and
#             exit with status 1 if there is any
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
paths=()
for argument in "$@"; do
  case "$argument" in
    --check) check=true ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "format.sh: unknown option '$argument' (see --help)" >&2; exit 2 ;;
    *) paths+=("$argument") ;;
  esac
done

clang_format=$(command -v clang-format-19 || true)
if [ -z "$clang_format" ]; then
  echo "format.sh: clang-format-19 is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

for path in "${paths[@]}"; do
  if [ ! -e "$path" ]; then
    echo "format.sh: no such file or directory: $path" >&2
    exit 2
  fi
done

mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- "${paths[@]}" |
                        grep -zE '\.(c|cc|cpp|h|hpp)$' || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "format.sh: no C or C++ sources under: ${paths[*]:-.}" >&2
  exit 2
fi

if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$clang_format" -i --style=file
  exit 0
fi

# Each file that would change is printed by name, one per line.
differing=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c '
  "$0" --style=file "$1" | cmp -s - "$1" || printf "%s\n" "$1"' "$clang_format" | sort)
if [ -n "$differing" ]; then
  echo "$differing"
  echo "format.sh: $(echo "$differing" | wc -l) of ${#files[@]} files need formatting" \
       "(scripts/format.sh formats them)" >&2
  exit 1
fi
echo "format.sh: all ${#files[@]} files are formatted"
