#!/bin/sh
# Makes the JPEG XL fixtures from the shared real photos, and their reference renderings
# with the format's own decoder (8-bit PNG; alpha kept, so the test lays it over white).
# Run from this folder: sh make-fixtures.sh /work/shared/fixtures
set -eu
src=${1:-/work/shared/fixtures}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# photo.png: the Nikon photo's middle, 160x106, with its Exif and sRGB profile.
convert "$src/jpeg/NIKON-D100.JPG" -resize 160x106 "$tmp/photo.png"
cjxl "$tmp/photo.png" read/lossy.jxl -d 1.0 --quiet
cjxl "$tmp/photo.png" read/lossless.jxl -d 0 --quiet
# A JPEG recompressed losslessly (cjxl's default for JPEG input), cut out of the Nokia photo
# with its Exif; decoding gives the JPEG's pixels.
jpegtran -crop 160x120+200+120 -copy all "$src/jpeg/iptc-exif.jpg" > "$tmp/crop.jpg"
cp "$tmp/crop.jpg" from-jpeg-source.jpg
cjxl "$tmp/crop.jpg" read/from-jpeg.jxl --lossless_jpeg=1 --quiet
# Alpha: a photo whose opacity falls from left to right.
convert "$src/tiff/hopper_lzw.tif" -resize 96x96 \( -size 96x96 gradient:white-black -rotate 90 \) \
  -alpha off -compose CopyOpacity -composite "$tmp/alpha.png"
cjxl "$tmp/alpha.png" read/alpha.jxl -d 1.0 --quiet
# 16 bits per sample, lossless so the high bytes survive.
convert "$src/tiff/hopper_lzw.tif" -resize 80x80 -depth 16 "$tmp/deep.png"
cjxl "$tmp/deep.png" read/deep16.jxl -d 0 --quiet
# Grey, from a grey JPEG's pixels.
convert "$src/jpeg/video-005.gray.jpeg" -resize 96x72 "$tmp/grey.png"
cjxl "$tmp/grey.png" read/grey.jxl -d 1.0 --quiet
# Grey with alpha: a PNG suite picture, lossless.
cjxl "$src/png/basn4a08.png" read/grey-alpha.jxl -d 0 --quiet

# Animated: a red frame, then a blue one.
convert -delay 10 -size 12x8 xc:'#c02010' xc:'#1030d0' "$tmp/animated.gif"
cjxl "$tmp/animated.gif" animated.jxl -d 0 --quiet

# djxl keeps 16 bits in a PNG whatever it is asked; the reference is reduced to 8 here.
for f in read/*.jxl; do
  djxl "$f" "$tmp/ref.png" --quiet
  convert "$tmp/ref.png" -depth 8 "${f%.jxl}.png"
done
