#!/bin/sh
# Makes the DNG fixtures from a real photo with ImageMagick, mosaic.py and libtiff's
# tools: an uncompressed 16-bit RGGB mosaic of a linear-sRGB camera, shot in a light whose
# neutral is (0.6, 1, 0.75), so the picture only looks right with the camera's white balance.
#   photo.dng          180 x 120, orientation 1
#   photo-rotated.dng  the same mosaic, orientation 6 (turn 90 degrees clockwise to view)
# usage: make_dngs.sh PHOTO [OUTDIR [WIDTH HEIGHT]]   (defaults: . 180 120)
set -eu
photo=$1
out=${2:-.}
width=${3:-180}
height=${4:-120}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert "$photo" -resize "${width}x${height}!" -depth 8 "$tmp/photo.ppm"
python3 "$here/mosaic.py" "$tmp/photo.ppm" "$tmp/mosaic.raw" 256 16383 0.6 1 0.75
# raw2tiff takes the samples in the machine's byte order: little-endian, as mosaic.py writes.
raw2tiff -w "$width" -l "$height" -d short -b 1 -M -p minisblack -c none -r "$height" \
  "$tmp/mosaic.raw" "$tmp/mosaic.tif"

dng() {  # dng FILE ORIENTATION
  cp "$tmp/mosaic.tif" "$1"
  tiffset -s 254 0 "$1"                    # NewSubfileType: the main picture
  tiffset -s 262 32803 "$1"                # PhotometricInterpretation: CFA
  tiffset -s 274 "$2" "$1"                 # Orientation
  tiffset -s 33421 2 2 2 "$1"              # CFARepeatPatternDim
  tiffset -s 33422 4 0 1 1 2 "$1"          # CFAPattern: R G / G B
  tiffset -s 50706 1 4 0 0 "$1"            # DNGVersion 1.4 (a fixed count of four: no count given)
  tiffset -s 50708 "Tavlume Test Camera" "$1"  # UniqueCameraModel
  tiffset -s 50714 1 256 "$1"              # BlackLevel
  tiffset -s 50717 1 16383 "$1"            # WhiteLevel
  # ColorMatrix1, XYZ -> camera: sRGB's XYZ -> linear RGB. Its white (D65) is (1, 1, 1),
  # not the neutral the picture was shot with, so a decoder that ignores the camera's
  # white balance gives a blue-green cast.
  tiffset -s 50721 9 3.2406 -1.5372 -0.4986 -0.9689 1.8758 0.0415 \
    0.0557 -0.2040 1.0570 "$1"
  tiffset -s 50778 21 "$1"                 # CalibrationIlluminant1: D65
  tiffset -s 50728 3 0.6 1 0.75 "$1"       # AsShotNeutral
}
dng "$out/photo.dng" 1
dng "$out/photo-rotated.dng" 6
