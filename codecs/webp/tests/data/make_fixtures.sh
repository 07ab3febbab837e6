#!/usr/bin/env bash
# Remakes the WebP fixtures and their reference decodings from the shared real photos.
# Usage: make_fixtures.sh FIXTURES_DIR (the shared fixtures: jpeg/, png/).
# cwebp, img2webp and dwebp are the Debian package webp; convert is ImageMagick.
set -euo pipefail
src=${1:?shared fixtures folder}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A 96x64 scaled copy of a camera photo (NIKON D100, exif-js, MIT), kept as a JPEG
# with its Exif, XMP and ICC blocks so that cwebp -metadata all has something to carry.
convert "$src/jpeg/NIKON-D100.JPG" -resize 96x -quality 92 "$tmp/photo.jpg"
exiftool -q -q -overwrite_original -tagsFromFile "$src/jpeg/NIKON-D100.JPG" -all:all "$tmp/photo.jpg"
exiftool -q -q -overwrite_original -XMP-xmp:Rating=4 "$tmp/photo.jpg"

cwebp -quiet -q 75 "$tmp/photo.jpg" -o "$here/lossy.webp"
cwebp -quiet -lossless "$tmp/photo.jpg" -o "$here/lossless.webp"
# PngSuite's interlaced 8-bit RGBA picture: alpha from a PNG, lossy colour with lossless alpha.
cwebp -quiet -q 90 "$src/png/ibasn6a08.png" -o "$here/alpha.webp"
cwebp -quiet -q 75 -metadata all "$tmp/photo.jpg" -o "$here/metadata.webp"

# Two frames that differ everywhere: the photo and its mirror image, lossless so that the
# first frame decodes to exactly its PNG.
convert "$tmp/photo.jpg" "$here/anim-frame1.png"
convert "$tmp/photo.jpg" -flop -negate "$tmp/frame2.png"
img2webp -lossless "$here/anim-frame1.png" -d 200 "$tmp/frame2.png" -d 200 -o "$here/anim.webp" >/dev/null 2>&1

# Reference decodings by dwebp: PPM for the opaque files, PAM (with alpha) for the other.
for f in lossy lossless; do dwebp -quiet "$here/$f.webp" -ppm -o "$here/$f.ref.ppm"; done
dwebp -quiet "$here/alpha.webp" -pam -o "$here/alpha.ref.pam"
convert "$here/anim-frame1.png" "$here/anim-frame1.ppm" && rm "$here/anim-frame1.png"

# Some writers keep the JPEG segment's "Exif\0\0" in front of the TIFF header.
webpmux -get exif "$here/metadata.webp" -o "$tmp/exif.bin" >/dev/null 2>&1
{ printf 'Exif\0\0'; cat "$tmp/exif.bin"; } >"$tmp/exif-prefixed.bin"
webpmux -set exif "$tmp/exif-prefixed.bin" "$here/lossy.webp" -o "$here/exif-prefixed.webp" >/dev/null 2>&1

# An Exif orientation (90 degrees clockwise) that the codec must leave to its caller.
# The Exif block of a JPEG whose orientation is 6 (goexif's f6-exif.jpg, BSD-2-Clause).
exiftool -b -EXIF "$src/jpeg/exif-orientation-6.jpg" >"$tmp/exif6.bin"
webpmux -set exif "$tmp/exif6.bin" "$here/lossy.webp" -o "$here/orientation-6.webp" >/dev/null 2>&1
