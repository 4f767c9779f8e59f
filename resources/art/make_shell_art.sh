#!/bin/sh
# Draws the application shell's pictures from the SVG sources in art/shell:
# the main toolbar's strip (seven 48 x 32 pictures, and the same greyed for
# disabled buttons) and the About box's picture. Run by hand from anywhere
# after a change (needs rsvg-convert and ImageMagick), and commit the PNGs.
set -e
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The toolbar's order: Read Card, Read VU Files, Connect to VU, Reports,
# Backup Data, Send Files, User Guide.
i=0
for name in read_card read_vu_files connect_vu reports backup send_files user_guide; do
  rsvg-convert -w 48 -h 32 "art/shell/$name.svg" -o "$tmp/$i.png"
  i=$((i + 1))
done
convert "$tmp/0.png" "$tmp/1.png" "$tmp/2.png" "$tmp/3.png" "$tmp/4.png" "$tmp/5.png" "$tmp/6.png" \
  +append +repage -depth 8 PNG32:bitmaps/toolbar.png
# Disabled: grey, and lighter so it reads as not available.
convert bitmaps/toolbar.png -colorspace Gray -channel RGB -fill white -colorize 45% +channel \
  -colorspace sRGB +repage -depth 8 PNG32:bitmaps/toolbar_disabled.png
rsvg-convert -w 634 -h 246 art/shell/about.svg -o "$tmp/about.png"
convert "$tmp/about.png" -depth 8 PNG24:bitmaps/about.png
