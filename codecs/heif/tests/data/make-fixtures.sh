#!/usr/bin/env bash
# Makes the HEIF/AVIF fixtures from a real photo with Debian's tools (ImageMagick,
# heif-enc 1.15, exiftool). Run in this folder; the results are committed.
set -euo pipefail
src=/work/shared/fixtures/jpeg/NIKON-D100.JPG   # 400x266 camera photo with Exif, XMP and ICC

# The photo at 160x106 with its Exif and XMP (heif-enc carries a JPEG's metadata over).
# Its ICC profile is dropped: libpng refuses it ("known incorrect sRGB profile"), so
# heif-convert could not write the reference PNG of a file that has it.
convert "$src" -resize 160x106! -quality 95 photo.jpg
exiftool -q -overwrite_original -ICC_Profile= photo.jpg
heif-enc -q 80 photo.jpg -o photo.heic
heif-enc -A -q 80 photo.jpg -o photo.avif

# Every block the camera wrote, ICC included, on a small picture: for the metadata reader.
convert "$src" -resize 48x32! -quality 90 /tmp/metadata.jpg
heif-enc -q 50 /tmp/metadata.jpg -o camera-metadata.heic

# 10 bits from a 16-bit PNG.
convert photo.jpg -strip -depth 16 /tmp/photo16.png
heif-enc -b 10 -q 90 /tmp/photo16.png -o photo-10bit.heic

# Alpha: the photo fading out over 140 columns, its last 20 columns fully clear.
convert photo.jpg -strip \( -size 106x140 gradient:white-black -rotate -90 -size 20x106 xc:black +append \) \
  -alpha off -compose CopyOpacity -composite /tmp/alpha.png
heif-enc -q 90 /tmp/alpha.png -o photo-alpha.heic

# Display P3 code points, no ICC. heif-enc 1.15 puts them into the coded stream only, not
# into a colour box; the tests make a file with the box through libheif at run time.
convert photo.jpg -strip /tmp/plain.png
heif-enc -q 80 --colour_primaries 12 --transfer_characteristic 13 --matrix_coefficients 6 \
  /tmp/plain.png -o display-p3-nclx.heic
rm -f /tmp/metadata.jpg /tmp/photo16.png /tmp/alpha.png /tmp/plain.png
