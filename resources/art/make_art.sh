#!/bin/sh
# Draws the program's icon, splash picture and activity icons (ImageMagick,
# rsvg-convert); run by hand from resources/ after a change, and commit the
# PNGs it writes.
set -e
cd "$(dirname "$0")/.."
# Icon: a blue rounded square with a white dial and an amber needle.
convert -size 256x256 xc:none \
  -fill '#1f5fa8' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill none -stroke white -strokewidth 20 -draw 'circle 128,136 128,60' \
  -stroke '#ffc83d' -strokewidth 22 -draw 'line 128,136 178,86' \
  -stroke none -fill white -draw 'circle 128,136 128,118' \
  /tmp/kestrum_icon_256.png
for s in 16 32 48 64; do
  convert /tmp/kestrum_icon_256.png -filter Lanczos -resize ${s}x${s} -depth 8 "icons/kestrum_${s}.png"
done
rm -f /tmp/kestrum_icon_256.png
# Splash: white, a blue band at the top with the icon and the program's name,
# a thin amber rule; the version and the tag line are drawn by the window
# over the lower part.
convert -size 476x286 xc:white \
  -fill '#1f5fa8' -draw 'rectangle 0,0 475,120' \
  -fill '#ffc83d' -draw 'rectangle 0,121 475,126' \
  \( icons/kestrum_64.png \) -geometry +28+28 -composite \
  -fill white -font DejaVu-Sans-Bold -pointsize 44 -annotate +112+78 'Kestrum' \
  -depth 8 bitmaps/splash.png
# Activity icons (bitmap 142): nine 20 x 20 pictograms in one 180 x 20 strip,
# drawn from their SVG source and made crisp on the mask colour (magenta):
# a pixel is the icon's or the mask's, never a blend of the two.
rsvg-convert -w 180 -h 20 art/activity_icons.svg -o /tmp/kestrum_activity_icons.png
convert /tmp/kestrum_activity_icons.png -channel A -threshold 45% +channel \
  -background '#ff00ff' -alpha remove -alpha off -colors 16 -type palette \
  PNG8:bitmaps/activity_icons.png
rm -f /tmp/kestrum_activity_icons.png
# Download-reminder lamps (bitmaps 225 amber, 226 red): 16 x 16 each with
# alpha, cut from one SVG strip.
rsvg-convert -w 32 -h 16 art/reminder_marks.svg -o /tmp/kestrum_reminder_marks.png
convert /tmp/kestrum_reminder_marks.png -crop 16x16+0+0 +repage -depth 8 PNG32:bitmaps/reminder_amber.png
convert /tmp/kestrum_reminder_marks.png -crop 16x16+16+0 +repage -depth 8 PNG32:bitmaps/reminder_red.png
rm -f /tmp/kestrum_reminder_marks.png

# Display toolbar (bitmaps 203 and 205): four 48 x 32 pictures in one strip,
# the normal one with its transparency and a disabled one in light greys.
rsvg-convert -w 192 -h 32 art/display_toolbar.svg -o bitmaps/display_toolbar.png
convert bitmaps/display_toolbar.png -colorspace Gray -level 0%,100%,0.6 +level 45%,92% \
  -channel A -evaluate multiply 0.7 +channel PNG32:bitmaps/display_toolbar_disabled.png

# Navigator row images (bitmap 210): eleven 20 x 20 images in one 220 x 20
# strip, kept with their transparency (the lamps and badges are shaded, so a
# mask colour would fringe them). The start page's pictures are SVG files in
# html/ and need no rendering.
rsvg-convert -w 220 -h 20 art/nav_icons.svg -o bitmaps/nav_icons.png
