#!/usr/bin/env bash
# The LV2 bundle checked against the LV2 schemas with sord_validate (Debian's sordi; the
# schemas come with lv2-dev under /usr/lib/lv2): every file parses, every property used
# is defined and every value fits its property's domain and range. Only LV2's own
# vocabulary files are schemas: a user's machine has other plug-ins' bundles in the same folder,
# whose descriptions are no schema (and need not validate), so the schema files are the
# ones the lv2-dev package installs, or every .ttl under LV2_SCHEMA_DIR when that is set.
#
# The framework's LV2 wrapper writes a few statements the schemas do not allow; they are
# listed below, matched on the exact subject and property, and tolerated. Anything else,
# including a syntax error, fails the test.
#   - presets store the host program as the undeclared property <plugin-uri:Program>;
#   - doap:maintainer and doap:release on the plug-in (the doap schema is not installed,
#     so the plug-in is not known to be a doap:Project);
#   - lv2:portProperty (enumeration, toggled, integer) on the lv2:Parameter entries;
#   - the UI lists ui:noUserResize as extension data and opts:interface as a feature.
set -uo pipefail

BUNDLE="${1:?LV2 bundle folder}"
# The plug-in URI of the bundle's variant: "synth" (the default) or "fx".
VARIANT="${2:-synth}"
case "$VARIANT" in
    synth) URI="https://kestrune.com/plugins/rudorovizaz-synth" ;;
    fx) URI="https://kestrune.com/plugins/rudorovizaz-fx" ;;
    *) echo "unknown variant $VARIANT (synth or fx)"; exit 1 ;;
esac

if ! command -v sord_validate >/dev/null 2>&1; then
    echo "sord_validate not found (Debian package sordi)"
    exit 1
fi
if [ -n "${LV2_SCHEMA_DIR:-}" ]; then
    mapfile -t schemas < <(find "$LV2_SCHEMA_DIR" -name '*.ttl' | sort)
else
    mapfile -t schemas < <(dpkg-query -L lv2-dev 2>/dev/null | grep '\.ttl$' | sort |
        while read -r f; do [ -f "$f" ] && echo "$f"; done)
fi
if [ "${#schemas[@]}" -eq 0 ]; then
    echo "no LV2 schemas (Debian package lv2-dev, or LV2_SCHEMA_DIR)"
    exit 1
fi
mapfile -t bundle < <(find "$BUNDLE" -maxdepth 1 -name '*.ttl' | sort)
if [ "${#bundle[@]}" -lt 2 ]; then
    echo "no manifest and plug-in description in $BUNDLE"
    exit 1
fi

# The schemas alone must be clean, or the errors below would mean nothing.
if ! sord_validate "${schemas[@]}" >/dev/null 2>&1; then
    echo "the LV2 schemas themselves do not validate"
    exit 1
fi

report="$(sord_validate -l "${schemas[@]}" "${bundle[@]}" 2>&1)"
summary="$(grep -E '^Found [0-9]+ errors' <<<"$report")"
if [ -z "$summary" ]; then
    echo "$report"
    echo "sord_validate did not finish"
    exit 1
fi

# One error per line: -l still breaks some messages before their tab-separated details.
unexpected="$(grep -v '^Found ' <<<"$report" | awk '
    /^error:|^warning:/ { if (line != "") print line; line = $0; next }
    { line = line $0 }
    END { if (line != "") print line }' |
    grep -v -E "^error: Use of undefined property	b[0-9]+	${URI}:Program	" |
    grep -v -E "^error: Property <${URI}:Program> has no label	" |
    grep -v -E "^error: Subject not in domain <http://usefulinc.com/ns/doap#Project>	${URI}	http://usefulinc.com/ns/doap#(maintainer|release)	" |
    grep -v -E "^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port>	${URI}:[a-z0-9_A-Z]+	http://lv2plug.in/ns/lv2core#portProperty	http://lv2plug.in/ns/lv2core#(enumeration|toggled|integer)$" |
    grep -v -E "^error: Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>	${URI}:UI	http://lv2plug.in/ns/lv2core#extensionData	http://lv2plug.in/ns/extensions/ui#noUserResize$" |
    grep -v -E "^error: Object not in range <http://lv2plug.in/ns/lv2core#Feature>	${URI}:UI	http://lv2plug.in/ns/lv2core#optionalFeature	http://lv2plug.in/ns/ext/options#interface$")"

echo "sord_validate: $summary"
if [ -n "$unexpected" ]; then
    echo "$unexpected"
    echo "0 passed, 1 failed"
    exit 1
fi
echo "1 passed, 0 failed"
