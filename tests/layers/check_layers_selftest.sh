#!/usr/bin/env bash
# The layer check must catch an include that reaches up and pass the includes that point down.
set -uo pipefail
check="$(dirname "$0")/check_layers.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform,platformui,jobs,settings,laser,link}
mkdir -p "$tree"/components/{codec,store,grid}
status=0

# Each line: folder/file, the include it holds, whether the check must refuse it.
while IFS='|' read -r file include refused; do
    find "$tree" -type f -delete
    printf '#include "%s"\n' "$include" >"$tree/$file"
    if "$check" "$tree" 2>/dev/null; then result=passed; else result=refused; fi
    if [[ "$result" != "$refused" ]]; then
        echo "$file including $include: $result, expected $refused" >&2
        status=1
    fi
done <<'CASES'
jobs/Job.cpp|settings/KX_Settings.h|refused
platform/Port.h|platformui/QtMessageBox.h|refused
components/store/Cache.cpp|components/grid/Grid.h|refused
link/TP_Packet.cpp|laser/KX_Trans.h|refused
link/TP_Packet.cpp|jobs/KX_Job.h|refused
link/TP_Packet.cpp|components/grid/Grid.h|refused
link/TP_Packet.cpp|components/codec/Crc16.h|passed
laser/KX_Trans.cpp|link/TP_Transport.h|passed
settings/Settings.cpp|jobs/KX_Job.h|passed
settings/Settings.cpp|components/store/Qardo.h|passed
components/store/Cache.cpp|components/store/QardoLzo.h|passed
jobs/Job.cpp|Local.h|passed
platformui/Box.cpp|platform/CodePage.h|passed
CASES
exit $status
