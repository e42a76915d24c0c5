#!/usr/bin/env bash
# Measures how far each saturator curve and each driven filter type aliases at every sound
# quality (rudoroviz-measure-aliasing: a -6 dBFS sine at 5 kHz and 9.3 kHz through the engine
# at 48 kHz, 65536-point Blackman-Harris spectra), prints the table and a summary, and draws
# one case's spectrum at Standard and High.
#
#   scripts/measure-aliasing.sh [--plot FILE.png] [--case NAME] [--tone HZ]
#
# The table goes to build-measure/aliasing.tsv; the plot (default build-measure/aliasing.png)
# shows "Hard Clip" at 9300 Hz unless --case / --tone name another case.
set -euo pipefail
source "$(dirname "$0")/common.sh"

MEASURE_DIR="${RUDOROVIZ_MEASURE_BUILD_DIR:-$ROOT/build-measure}"
plot="$MEASURE_DIR/aliasing.png"
case_name="Hard Clip"
tone_hz=9300
while [ $# -gt 0 ]; do
    case "$1" in
        --plot) plot="${2:?--plot needs a file}"; shift 2 ;;
        --case) case_name="${2:?--case needs a name}"; shift 2 ;;
        --tone) tone_hz="${2:?--tone needs a frequency}"; shift 2 ;;
        *) echo "measure-aliasing.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done

# The engine alone: the DSP library's build, quick and separate from the main one.
cmake -S "$ROOT" -B "$MEASURE_DIR" -DCMAKE_BUILD_TYPE=Release -DRUDOROVIZ_DSP_ONLY=ON \
    -DRUDOROVIZ_BUILD_TESTS=OFF -DRUDOROVIZ_BUILD_BENCH=OFF >/dev/null
cmake --build "$MEASURE_DIR" -j"$JOBS" --target rudoroviz-measure-aliasing >/dev/null
tool="$MEASURE_DIR/rudoroviz-measure-aliasing"

table="$MEASURE_DIR/aliasing.tsv"
"$tool" >"$table"
column -t -s $'\t' "$table"

# The goals, per case: High at least 20 dB below Standard or below -90 dB; the median of
# the reductions at least 30 dB. Bit Crush (its sample and hold) and Warble (its vibrato)
# make components that are not harmonics by design and are listed apart.
counted() { awk -F'\t' 'NR > 1 && $1 != "Bit Crush" && $1 != "Warble"' "$table"; }
median="$(counted | cut -f5 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
echo
echo "$(counted | wc -l) cases: median ${median} dB below Standard (goal 30)"
missed="$(counted | awk -F'\t' '!($5 >= 20 || $4 < -90) { printf "  %s at %s Hz: %s dB below Standard (High %s dB)\n", $1, $2, $5, $4 }')"
if [ -n "$missed" ]; then
    echo "below the 20 dB goal:"
    echo "$missed"
else
    echo "every case 20 dB below Standard or below -90 dB"
fi
counted | sort -t$'\t' -k6,6 -g | tail -1 |
    awk -F'\t' '{ printf "largest change of an in-band harmonic: %s dB (%s at %s Hz)\n", $6, $1, $2 }'
echo "not anti-aliased by design (sample and hold, vibrato):"
awk -F'\t' 'NR > 1 && ($1 == "Bit Crush" || $1 == "Warble") { printf "  %s at %s Hz: Standard %s dB, High %s dB\n", $1, $2, $3, $4 }' "$table"

# The plot: both spectra from 0 to 24 kHz, -140 to 0 dB relative to the fundamental, as SVG
# (the loudest point of each pixel column), then PNG.
for quality in standard high; do
    "$tool" --spectrum "$case_name" "$tone_hz" "$quality" "$MEASURE_DIR/spectrum-$quality.csv"
done
svg="$MEASURE_DIR/aliasing.svg"
awk -F, -v title="$case_name, $tone_hz Hz at -6 dBFS, 48 kHz" '
    BEGIN {
        W = 960; H = 420; L = 60; R = 20; T = 40; B = 50
        pw = W - L - R; ph = H - T - B; top = 0; bottom = -140; maxHz = 24000
        printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n", W, H
        printf "<rect width=\"100%%\" height=\"100%%\" fill=\"#17180f\"/>\n"
        printf "<text x=\"%d\" y=\"24\" fill=\"#d9d0a7\" font-family=\"sans-serif\" font-size=\"15\">%s</text>\n", L, title
        for (db = 0; db >= bottom; db -= 20) {
            y = T + (top - db) / (top - bottom) * ph
            printf "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#40422f\"/>\n", L, L + pw, y, y
            printf "<text x=\"%d\" y=\"%.1f\" fill=\"#b9bba2\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"end\">%d dB</text>\n", L - 6, y + 4, db
        }
        for (hz = 0; hz <= maxHz; hz += 4000) {
            x = L + hz / maxHz * pw
            printf "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%d\" y2=\"%d\" stroke=\"#40422f\"/>\n", x, x, T, T + ph
            printf "<text x=\"%.1f\" y=\"%d\" fill=\"#b9bba2\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">%d kHz</text>\n", x, T + ph + 18, hz / 1000
        }
    }
    FNR == 1 { file++ }
    {
        col = int(($1 / maxHz) * pw)
        if (col < 0 || col > pw) next
        db = $2 < bottom ? bottom : $2
        if (!((file, col) in peak) || db > peak[file, col]) peak[file, col] = db
    }
    END {
        colour[1] = "#d1a53a"; colour[2] = "#B5E3D0"; name[1] = "Standard"; name[2] = "High"
        for (f = 1; f <= 2; f++) {
            printf "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" points=\"", colour[f]
            for (c = 0; c <= pw; c++)
                if ((f, c) in peak) printf "%d,%.1f ", L + c, T + (top - peak[f, c]) / (top - bottom) * ph
            printf "\"/>\n"
            printf "<text x=\"%d\" y=\"%d\" fill=\"%s\" font-family=\"sans-serif\" font-size=\"13\">%s</text>\n", L + pw - 150 + (f - 1) * 80, 24, colour[f], name[f]
        }
        print "</svg>"
    }' "$MEASURE_DIR/spectrum-standard.csv" "$MEASURE_DIR/spectrum-high.csv" >"$svg"
rsvg-convert --output "$plot" "$svg"
echo "table: $table"
echo "plot: $plot"
