#!/usr/bin/env bash
# Draws the page's pictures procedurally with ImageMagick and copies the segment font, so
# every picture the editor shows is made here and can be made again:
#   WebUI/img/background.jpg  2440 x 2016  dark olive backdrop (kept under ~600 KB)
#   WebUI/img/plate.png        128 x 128   tileable panel plate texture
#   WebUI/img/screw.png         64 x 64    round screw head, transparent around it
#   WebUI/img/knob.png          69 x 69    knob face, transparent outside the disc
#   WebUI/img/logo.png        1303 x 374   the "RudoroVIZAZ" word mark, transparent
#   WebUI/img/panel-frame.png  496 x 496   a panel's border and shadows, for border-image
#   WebUI/fonts/digital-7.ttf              DSEG14 Classic (fonts-dseg) + its licence
# Needs: ImageMagick 6 (`convert`), fonts-dejavu, fonts-dseg. The noise is seeded, so a
# second run gives the same pictures.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PAGE="$ROOT/WebUI"
IMG="$PAGE/img"
FONTS="$PAGE/fonts"
mkdir -p "$IMG" "$FONTS"

LOGO_FONT="${RUDOROVIZ_LOGO_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf}"
DSEG_FONT=/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf
DSEG_LICENCE=/usr/share/doc/fonts-dseg/copyright

for need in convert; do
    command -v "$need" >/dev/null || { echo "make-page-art: '$need' not found" >&2; exit 1; }
done
for file in "$LOGO_FONT" "$DSEG_FONT" "$DSEG_LICENCE"; do
    [[ -f "$file" ]] || { echo "make-page-art: missing $file" >&2; exit 1; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# --- background.jpg ---------------------------------------------------------------------
# Large soft clouds (noise blurred at a small size, then enlarged, which is far cheaper than
# blurring 5 megapixels), tinted olive, a fine grain on top and a vignette towards the
# edges. The grain is faint: strong grain is what makes a JPEG of this size heavy.
BG_W=2440
BG_H=2016
convert -size 305x252 xc:gray50 -seed 11 +noise Random -colorspace Gray \
    -virtual-pixel mirror -blur 0x14 -auto-level \
    -resize "${BG_W}x${BG_H}!" "$WORK/clouds.png"
convert -size 610x504 xc:gray50 -seed 12 +noise Random -colorspace Gray \
    -virtual-pixel mirror -blur 0x3 -auto-level \
    -resize "${BG_W}x${BG_H}!" "$WORK/mottle.png"
convert "$WORK/clouds.png" "$WORK/mottle.png" -compose Blend -define compose:args=70 -composite \
    +level 12%,30% "$WORK/lum.png"
# Map the grey levels onto the olive ramp (deep #17180f to a muted #34361f).
convert -size 1x256 gradient:'#131409'-'#3a3c24' -rotate 90 "$WORK/ramp.png"
convert "$WORK/lum.png" "$WORK/ramp.png" -clut "$WORK/tinted.png"
# Vignette: a radial falloff multiplied in.
convert -size "${BG_W}x${BG_H}" radial-gradient:'#ffffff'-'#6a6a6a' \
    -gravity center -crop "${BG_W}x${BG_H}+0+0" +repage "$WORK/vignette.png"
convert "$WORK/tinted.png" "$WORK/vignette.png" -compose Multiply -composite \
    -attenuate 0.12 +noise Gaussian \
    -sampling-factor 4:2:0 -strip -interlace Plane -quality 80 "$IMG/background.jpg"

# --- plate.png --------------------------------------------------------------------------
# Brushed metal: noise smeared horizontally. Blurring with tiled virtual pixels keeps the
# texture periodic, so the 128-pixel tile repeats without seams.
convert -size 128x128 xc:gray50 -seed 21 +noise Random -colorspace Gray \
    -virtual-pixel tile -motion-blur 0x12+0 -motion-blur 0x12+180 \
    -virtual-pixel tile -blur 0x0.6 -auto-level "$WORK/brush.png"
convert -size 128x128 xc:gray50 -seed 22 +noise Random -colorspace Gray \
    -virtual-pixel tile -blur 0x6 -auto-level "$WORK/patches.png"
convert "$WORK/brush.png" "$WORK/patches.png" -compose Blend -define compose:args=65 -composite \
    +level 30%,62% "$WORK/plate-lum.png"
convert -size 1x256 gradient:'#1f2016'-'#6b6d55' -rotate 90 "$WORK/plate-ramp.png"
convert "$WORK/plate-lum.png" "$WORK/plate-ramp.png" -clut -strip "PNG24:$IMG/plate.png"

# --- screw.png --------------------------------------------------------------------------
# A domed head lit from the top left with a straight slot, drawn at 4x and reduced so the
# edges are smooth.
S=256
convert -size ${S}x${S} xc:none \
    \( -size ${S}x${S} radial-gradient:'#c9c6ae'-'#2b2c22' -distort SRT '0.9 0 0' \
       -roll -36-40 \) -compose Over -composite "$WORK/screw-shade.png"
convert -size ${S}x${S} xc:black -fill white -draw "circle 128,128 128,14" "$WORK/screw-mask.png"
convert "$WORK/screw-shade.png" "$WORK/screw-mask.png" -alpha off -compose CopyOpacity -composite \
    -stroke '#17180f' -strokewidth 6 -fill none -draw "circle 128,128 128,17" \
    -stroke '#8f8c74' -strokewidth 2 -draw "arc 20,20 236,236 200,250" \
    "$WORK/screw-head.png"
# The slot: a dark groove with a lit lower lip, turned a little off the axis.
convert "$WORK/screw-head.png" \
    \( -size ${S}x${S} xc:none -fill '#15160e' -draw "roundrectangle 44,116 212,140 6,6" \
       -fill '#a29f86' -draw "rectangle 50,138 206,141" -distort SRT 32 \) \
    -compose Over -composite \
    \( -size ${S}x${S} xc:none -fill 'rgba(0,0,0,0.55)' -draw "circle 128,134 128,18" -blur 0x6 \) \
    +swap -compose DstOver -composite \
    -resize 64x64 -strip "PNG32:$IMG/screw.png"

# --- knob.png ---------------------------------------------------------------------------
# A dark machined cap: fine concentric turning marks of varying brightness, a soft light
# from the top left and a knurled rim, transparent outside the disc. Drawn at 4x.
K=276
C=138
RINGS=""
for ((r = 6; r < 118; r += 3)); do
    # A fixed pseudo-random brightness per ring (no $RANDOM, so the picture is repeatable).
    shade=$(( (r * 37 + 11) % 9 ))
    if (( shade < 4 )); then
        RINGS+=" stroke rgba(0,0,0,0.$((18 + shade * 4))) circle $C,$C $C,$((C - r))"
    else
        RINGS+=" stroke rgba(217,208,167,0.0$((3 + shade - 4))) circle $C,$C $C,$((C - r))"
    fi
done
convert -size ${K}x${K} radial-gradient:'#65675a'-'#1b1c15' -roll -46-58 \
    -fill none -strokewidth 1.4 -draw "$RINGS" "$WORK/knob-face.png"
# Knurled rim: 60 short spokes between the rim and the turned top.
KNURL=""
for ((i = 0; i < 60; i++)); do
    KNURL+=" line $(awk -v a="$i" -v c="$C" 'BEGIN { t = a * 3.14159265 / 30;
        printf "%d,%d %d,%d", c + 120 * cos(t), c + 120 * sin(t), c + 137 * cos(t), c + 137 * sin(t) }')"
done
convert "$WORK/knob-face.png" \
    -fill none -stroke '#23241b' -strokewidth 19 -draw "circle $C,$C $C,$((C - 128))" \
    -stroke 'rgba(0,0,0,0.75)' -strokewidth 3 -draw "$KNURL" \
    -stroke 'rgba(217,208,167,0.28)' -strokewidth 2 -draw "arc 20,20 256,256 195,255" \
    -stroke 'rgba(217,208,167,0.18)' -strokewidth 2 -draw "circle $C,$C $C,$((C - 118))" \
    -stroke '#0d0e09' -strokewidth 3 -draw "circle $C,$C $C,$((C - 136))" \
    "$WORK/knob-full.png"
convert -size ${K}x${K} xc:black -fill white -draw "circle $C,$C $C,1" "$WORK/knob-mask.png"
convert "$WORK/knob-full.png" "$WORK/knob-mask.png" -alpha off -compose CopyOpacity -composite \
    -resize 69x69 -strip "PNG32:$IMG/knob.png"

# --- logo.png ---------------------------------------------------------------------------
# The word mark in a condensed bold face, a warm metal gradient inside the letters, a thin
# dark outline and a bevel of light along the top of each letter.
L_W=1303
L_H=374
# Letters set large, trimmed, then fitted into the box with an even margin.
convert -background none -font "$LOGO_FONT" -pointsize 300 -kerning -6 -fill white \
    label:'RudoroVIZAZ' -trim +repage -resize "$((L_W - 60))x$((L_H - 70))" \
    -gravity center -extent "${L_W}x${L_H}" "$WORK/logo-mask.png"
convert -size ${L_W}x${L_H} gradient:'#fbf5dc'-'#a59d78' "$WORK/logo-metal.png"
convert "$WORK/logo-metal.png" \( "$WORK/logo-mask.png" -alpha extract \) \
    -alpha off -compose CopyOpacity -composite "$WORK/logo-fill.png"
# Bevel: the mask's alpha shaded from the top left, kept inside the letters.
convert "$WORK/logo-mask.png" -alpha extract -blur 0x3 -shade 120x40 -auto-level \
    +level 55%,100% "$WORK/logo-shade.png"
convert "$WORK/logo-fill.png" "$WORK/logo-shade.png" -compose Multiply -composite \
    \( "$WORK/logo-mask.png" -alpha extract \) -alpha off -compose CopyOpacity -composite \
    "$WORK/logo-lit.png"
convert "$WORK/logo-mask.png" -alpha extract -morphology Dilate Disk:4 \
    -background '#0f100a' -alpha shape "$WORK/logo-outline.png"
convert "$WORK/logo-outline.png" "$WORK/logo-lit.png" -compose Over -composite \
    -strip "PNG32:$IMG/logo.png"

# --- panel-frame.png --------------------------------------------------------------------
# A panel's edge as one picture for `border-image` (zantu-ui.css, .panel): the shadow it
# casts (0 4px 14px at 50 % black), its 1 px border (darker sides, a lighter top edge,
# rounded 3 px), the light line under the top edge and the dark one over the bottom edge,
# and the shade inside its edge (a 26 px blur at 26 % black). A web view would blur those
# shadows again at every repaint of a box they touch; a picture is only copied. Drawn at
# twice the page's pixels around a 200 px panel: 24 px of cast shadow outside the panel
# and 34 px of shade inside it are sliced off as corners and edges, the rest stretches.
# The numbers here and the slice in zantu-ui.css go together.
F_SCALE=2
F_OUT=24      # px outside the panel: the cast shadow's reach (the stylesheet's outset)
F_IN=34       # px inside the panel's edge the shade reaches (corner size minus the outset)
F_PANEL=200
F_SIZE=$(( (F_PANEL + 2 * F_OUT) * F_SCALE ))
# Border box and padding box corners (pixel edges at .5: a shape covering whole pixels).
b0=$(( F_OUT * F_SCALE ))
b1=$(( (F_OUT + F_PANEL) * F_SCALE ))
p0=$(( b0 + F_SCALE ))
p1=$(( b1 - F_SCALE ))
box() { # box LEFT TOP RIGHT BOTTOM RADIUS: a rounded box over whole pixels (right, bottom exclusive)
    awk -v l="$1" -v t="$2" -v r="$3" -v b="$4" -v rad="$5" \
        'BEGIN { printf "roundrectangle %.1f,%.1f %.1f,%.1f %d,%d", l - 0.5, t - 0.5, r - 0.5, b - 0.5, rad, rad }'
}
shape() { # shape FILE DRAW: white shape on black, as a mask
    convert -size ${F_SIZE}x${F_SIZE} xc:black -fill white -draw "$2" "$1"
}
tint() { # tint MASK COLOUR OPACITY OUT: the colour where the mask is white, at OPACITY
    convert -size ${F_SIZE}x${F_SIZE} "xc:$2" \( "$1" -evaluate multiply "$3" \) \
        -alpha off -compose CopyOpacity -composite "$4"
}
BORDER_BOX="$(box $b0 $b0 $b1 $b1 $(( 3 * F_SCALE )))"
PADDING_BOX="$(box $p0 $p0 $p1 $p1 $(( 2 * F_SCALE )))"
shape "$WORK/f-border.png" "$BORDER_BOX"
shape "$WORK/f-padding.png" "$PADDING_BOX"
# Cast shadow: the panel's shape 4 px lower, blurred (sigma is half the CSS blur), kept
# outside the panel.
shape "$WORK/f-cast.png" "$(box $b0 $(( b0 + 4 * F_SCALE )) $b1 $(( b1 + 4 * F_SCALE )) $(( 3 * F_SCALE )))"
convert "$WORK/f-cast.png" -virtual-pixel black -blur 0x$(( 7 * F_SCALE )) \
    \( "$WORK/f-border.png" -negate \) -compose Multiply -composite "$WORK/f-cast-out.png"
tint "$WORK/f-cast-out.png" black 0.5 "$WORK/f-layer-cast.png"
# Inner shade: everything outside the padding box, blurred, seen inside it.
convert "$WORK/f-padding.png" -negate -virtual-pixel white -blur 0x$(( 13 * F_SCALE )) \
    "$WORK/f-padding.png" -compose Multiply -composite "$WORK/f-shade.png"
tint "$WORK/f-shade.png" black 0.26 "$WORK/f-layer-shade.png"
# The 1 px lines: outside the padding box moved down (light, top) or up (dark, bottom).
shape "$WORK/f-down.png" "$(box $p0 $(( p0 + F_SCALE )) $p1 $(( p1 + F_SCALE )) $(( 2 * F_SCALE )))"
shape "$WORK/f-up.png" "$(box $p0 $(( p0 - F_SCALE )) $p1 $(( p1 - F_SCALE )) $(( 2 * F_SCALE )))"
convert "$WORK/f-down.png" -negate "$WORK/f-padding.png" -compose Multiply -composite "$WORK/f-top.png"
convert "$WORK/f-up.png" -negate "$WORK/f-padding.png" -compose Multiply -composite "$WORK/f-bottom.png"
tint "$WORK/f-top.png" white 0.09 "$WORK/f-layer-top.png"
tint "$WORK/f-bottom.png" black 0.55 "$WORK/f-layer-bottom.png"
# The border: the ring between the two boxes, its top side lighter (the sides meet it on
# the corners' diagonals, as a CSS border's colours do).
convert "$WORK/f-border.png" \( "$WORK/f-padding.png" -negate \) -compose Multiply -composite "$WORK/f-ring.png"
convert -size ${F_SIZE}x${F_SIZE} xc:black -fill white \
    -draw "polygon $b0,$b0 $b1,$b0 $p1,$p0 $p0,$p0" "$WORK/f-top-side.png"
convert "$WORK/f-ring.png" "$WORK/f-top-side.png" -compose Multiply -composite "$WORK/f-ring-top.png"
tint "$WORK/f-ring.png" '#23241c' 1 "$WORK/f-layer-ring.png"
tint "$WORK/f-ring-top.png" '#4d5040' 1 "$WORK/f-layer-ring-top.png"
# Painted as a panel paints them: the cast shadow, the inner shadows last-listed first,
# then the border.
convert "$WORK/f-layer-cast.png" "$WORK/f-layer-shade.png" -compose Over -composite \
    "$WORK/f-layer-bottom.png" -compose Over -composite \
    "$WORK/f-layer-top.png" -compose Over -composite \
    "$WORK/f-layer-ring.png" -compose Over -composite \
    "$WORK/f-layer-ring-top.png" -compose Over -composite \
    -strip "PNG32:$IMG/panel-frame.png"

# --- segment font -----------------------------------------------------------------------
cp "$DSEG_FONT" "$FONTS/digital-7.ttf"
cp "$DSEG_LICENCE" "$FONTS/LICENSE-DSEG.txt"

ls -l "$IMG" "$FONTS"
