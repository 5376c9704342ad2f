#!/usr/bin/env bash
# The source tree keeps to its layers, and the check finds each kind of break: a
# tree made of one allowed include per rule passes, and each forbidden include
# planted alone in it fails the check.
set -euo pipefail
CHECK="$(dirname "$0")/check_layering.sh"
SOURCES="${1:?usage: layering_test.sh <source tree>}"
fail() { echo "FAILED: $*"; exit 1; }

"$CHECK" "$SOURCES" || fail "the source tree breaks the layout"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
tree="$WORK/tree"
plant() { mkdir -p "$(dirname "$tree/$1")"; printf '#include "%s"\n' "$2" >>"$tree/$1"; }
make_tree() {
  rm -rf "$tree"
  mkdir -p "$tree/backend" "$tree/common" "$tree/plugin" "$tree/di" "$tree/client" "$tree/server" \
           "$tree/local" "$tree/remote" "$tree/registry" "$tree/serialization"
  plant host/core/api/A.cpp "host/core/tasks/T.h"
  plant host/net/remote/R.cpp "host/core/api/A.h"
  plant host/plugin/P.cpp "host/net/remote/R.h"
  plant host/plugin/P.cpp "di/Injector.h"
  plant host/client/ui/U.cpp "host/plugin/P.h"
  plant host/testing/seed/S.cpp "host/client/ui/U.h"
  plant host/programs/app/H.cpp "host/testing/seed/S.h"
  plant host/programs/clientapp/C.cpp "common/ISelvaranAPIService.h"
  plant common/I.h "host/core/tasks/T.h"
  plant common/I.h "serialization/Serialization.h"
  plant registry/contract/F.h "registry/enums/RelationChange.h"
  plant registry/contract/F.h "common/I.h"
  plant backend/S.cpp "common/I.h"
  plant plugin/Plugin.cpp "backend/S.h"
}

make_tree
"$CHECK" "$tree" >/dev/null || fail "an allowed tree was refused: $("$CHECK" "$tree")"

forbidden=(
  "host/core/entity/E.cpp|serialization/JsonCursor.h"
  "host/core/api/P.h|host/client/ui/IPageBase.h"
  "host/net/session/D.cpp|host/client/framework/ClientSession.h"
  "host/plugin/M.cpp|host/programs/app/HostProgram.h"
  "host/client/F.cpp|host/testing/seed/CardSeed.h"
  "host/programs/clientapp/C.cpp|common/SelvaranAPIServiceAuthorizator.h"
  "host/core/api/R.h|registry/records/ReportColumnBase.h"
  "common/I.h|backend/SelvaranAPIService.h"
  "common/I.h|server/D.h"
  "common/I.h|local/L.h"
  "common/I.h|remote/R.h"
  "common/I.h|client/Dialog.h"
  "common/I.h|plugin/RequireService.h"
  "common/I.h|registry/enums/RelationChange.h"
  "backend/S.cpp|plugin/SelvaranPlugin.h"
)
for case in "${forbidden[@]}"; do
  make_tree
  plant "${case%%|*}" "${case#*|}"
  if "$CHECK" "$tree" >/dev/null; then fail "not caught: ${case%%|*} including ${case#*|}"; fi
done
echo "layering: the tree keeps to its layers; ${#forbidden[@]} kinds of break are caught"
