#!/usr/bin/env bash
# Include checks for the layers of src/: each folder may include only the folders below it.
# Prints every offending line and exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"

# folder (or engine layer) -> the folders its files may include, itself included.
declare -A allowed=(
    [common]="common"
    [base]="base common"
    [base/media]="base engine common"
    [engine/core]="engine/core common"
    [engine/filters]="engine/filters engine/core common"
    [engine/hooks]="engine/hooks engine/core common"
    [engine/pipeline]="engine/pipeline engine/filters engine/hooks engine/core common"
    [engine/job]="engine/job engine/pipeline engine/filters engine/hooks engine/core common"
    [engine/encoder]="engine base common"
    [playback]="playback engine common"
    [profiles]="profiles base common"
    [jobs]="jobs profiles playback engine base common"
    [cli]="cli jobs profiles playback engine base common"
    [widgets]="widgets playback engine profiles base common"
    [editing]="editing dialogs widgets playback engine profiles jobs base common"
    [intake]="intake dialogs widgets playback engine profiles jobs base common"
    [dialogs]="dialogs widgets profiles jobs playback engine base common"
    [app]="app intake editing dialogs widgets jobs profiles playback engine base common"
)
# Narrower rules inside a folder: the command-line converter and the engine never see widgets.
declare -A forbidden=(
    [cli]="playback/widget"
    [jobs]="playback/widget"
)

status=0
while IFS= read -r -d '' file; do
    dir=${file#./}
    dir=${dir%/*}
    key=""
    for k in "${!allowed[@]}"; do
        if [[ "$dir" == "$k" || "$dir" == "$k"/* ]] && ((${#k} > ${#key})); then key=$k; fi
    done
    [[ -z "$key" ]] && continue
    while IFS= read -r hit; do
        line=${hit%%:*}
        target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
        ok=0
        for a in ${allowed[$key]}; do
            if [[ "$target" == "$a"/* ]]; then ok=1; break; fi
        done
        top=${key%%/*}
        for f in ${forbidden[$top]:-}; do
            if [[ "$target" == "$f"/* ]]; then ok=0; fi
        done
        if ((!ok)); then
            echo "src/${file#./}:$line: $key may not include \"$target\""
            status=1
        fi
    done < <(grep -nE '^#include "[a-z]+/' "$file" || true)
done < <(find . \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
# Qt Widgets stays out of the engine and the models the command-line converter links.
for dir in engine profiles jobs cli base common; do
    [[ -d $dir ]] || continue
    grep -rnE '#include <(QWidget|QtWidgets|QApplication|QDialog)' "$dir" | sed 's|^|src/|' && status=1
done
exit $status
