#!/usr/bin/env bash
# Checks which folder may include which (see README "Layout"); prints every include
# that breaks a rule and fails if there is one.
#   host/       includes no folder of the plug-in, except di/ (the container), and
#               the console client's use of the plug-in's contract
#               (host/programs/clientapp -> common/ISelvaranAPIService.h);
#               a host library includes none above it:
#               core < net < plugin < client < testing < programs
#   common/     (the contract) includes none of backend/ server/ local/ remote/
#               client/ plugin/ registry/
#   backend/    includes nothing of plugin/
# Usage: check_layering.sh <source tree>
set -uo pipefail
ROOT="${1:?usage: check_layering.sh <source tree>}"
cd "$ROOT" || exit 2

broken=0
report() { echo "$1: $2"; broken=1; }

# "<file>:<line>:<included path>" for every quoted include of the files under $1.
includes_of() {
  [ -d "$1" ] || return 0
  grep -rnE --include='*.h' --include='*.cpp' --include='*.ui' \
    '^\s*#\s*include\s+"[^"]+"|<header>[^<]+</header>' "$1" |
    sed -E 's#^([^:]+:[0-9]+):.*(include\s+"|<header>)([^"<]+).*#\1:\3#'
}

# The plug-in's folders: every top-level folder of sources that is not the host
# stand-in, the container, or tests, benchmarks, fuzzing and tooling.
plugin_folders=()
for d in */; do
  d="${d%/}"
  case "$d" in host|di|tests|bench|fuzz|cmake|scripts|build|translations) continue ;; esac
  plugin_folders+=("$d")
done

declare -A rank=([core]=0 [net]=1 [plugin]=2 [client]=3 [testing]=4 [programs]=5)

while IFS=: read -r file line target; do
  [ -n "$file" ] || continue
  top="${target%%/*}"
  for p in "${plugin_folders[@]}"; do
    if [ "$top" = "$p" ]; then
      case "$file:$target" in
        host/programs/clientapp/*:common/ISelvaranAPIService.h) ;;
        *) report "$file:$line" "the host includes the plug-in's $target" ;;
      esac
    fi
  done
  if [[ "$target" == host/* ]]; then
    from="${file#host/}"; from="${from%%/*}"
    to="${target#host/}"; to="${to%%/*}"
    rf="${rank[$from]:-}"
    rt="${rank[$to]:-}"
    if [ -n "$rf" ] && [ -n "$rt" ] && [ "$rt" -gt "$rf" ]; then
      report "$file:$line" "host/$from includes $target of a library above it"
    fi
  fi
done < <(includes_of host)

while IFS=: read -r file line target; do
  case "$target" in
    backend/*|server/*|local/*|remote/*|client/*|plugin/*|registry/*)
      report "$file:$line" "the contract includes $target" ;;
  esac
done < <(includes_of common)

while IFS=: read -r file line target; do
  case "$target" in
    plugin/*) report "$file:$line" "the backend includes $target" ;;
  esac
done < <(includes_of backend)

if [ "$broken" -ne 0 ]; then
  echo "FAILED: includes that break the layout"
  exit 1
fi
echo "layout: every include keeps to the layers"
