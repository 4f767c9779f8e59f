#!/bin/sh
# Draws the print preview bar's button bitmaps (bitmaps 229, 231, 232, 234,
# 235, 238) from their SVG source with rsvg-convert and ImageMagick: one
# 92 x 22 strip of four faces per button, kept with its transparency (the
# button maps the face and frame colours in when it loads them). Run by
# hand from resources/ after a change, and commit the PNGs it writes.
set -e
cd "$(dirname "$0")/.."
rsvg-convert -w 92 -h 132 art/preview_bar.svg -o /tmp/kestrum_preview_bar.png
row=0
for name in print setup previous next zoom_in zoom_out; do
  convert /tmp/kestrum_preview_bar.png -crop "92x22+0+$((row * 22))" +repage -depth 8 \
    "PNG32:bitmaps/preview_${name}.png"
  row=$((row + 1))
done
rm -f /tmp/kestrum_preview_bar.png
