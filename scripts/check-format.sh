#!/usr/bin/env bash
# Checks that every tracked C++ file (*.cpp, *.h) follows the repository's .clang-format.
# Lists the files that do not and how to fix them, and exits 1 when there are any.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format não encontrado; rode scripts/install-deps.sh" >&2
  exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
# One clang-format run over all files; each finding starts with "FILE:LINE:COLUMN: ".
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1 || true)
mapfile -t drifted < <(sed -n -E 's/^(.+):[0-9]+:[0-9]+: (warning|error): .*/\1/p' <<<"$report" |
  sed "s|^$root/||" | sort -u)
if ((${#drifted[@]} == 0)) && grep -q . <<<"$report"; then
  echo "$report" >&2 # clang-format failed some other way
  exit 1
fi

if ((${#drifted[@]})); then
  echo "A formatação de ${#drifted[@]} arquivo(s) difere do .clang-format:" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  echo "Corrija com: clang-format -i ${drifted[*]}" >&2
  exit 1
fi
echo "Formatação: os ${#files[@]} arquivos C++ seguem o .clang-format."
