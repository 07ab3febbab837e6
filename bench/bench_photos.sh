# Sourced by the command-line benchmarks: the photos and the caption they run on.

# MakePhotos WORK COUNT [-progressive | --camera]: WORK/in/photo1.jpg.. photoCOUNT.jpg,
# 4000x3000 photo-like pictures (a gradient with noise, quality 90) with a camera's Exif
# block, and WORK/caption.rtf, an outside three-line caption. ImageMagick writes them
# 4:4:4 with optimized Huffman tables; --camera writes them as many cameras do, 4:2:2 with
# the standard tables and a restart marker after each MCU row (libjpeg-turbo's cjpeg).
MakePhotos() {
  local work=$1 count=$2 variant=${3:-}
  mkdir -p "$work/in"
  exiv2 -q -f -ea --location "$work" extract app/tests/data/NIKON-D100.JPG 2>/dev/null || true
  local base="$work/base.jpg"
  if [ "$variant" = "--camera" ]; then
    convert -size 4000x3000 gradient:'#2a5d8a'-'#e8c37a' -attenuate 0.6 +noise Gaussian ppm:- |
      cjpeg -quality 90 -sample 2x1 -restart 1 >"$base"
  else
    convert -size 4000x3000 gradient:'#2a5d8a'-'#e8c37a' -attenuate 0.6 +noise Gaussian \
      -quality 90 $variant "$base"
  fi
  local i
  for i in $(seq 1 "$count"); do
    cp "$base" "$work/in/photo$i.jpg"
    [ -f "$work/NIKON-D100.exv" ] && cp "$work/NIKON-D100.exv" "$work/in/photo$i.exv" &&
      exiv2 -q -ie "$work/in/photo$i.jpg" 2>/dev/null && rm -f "$work/in/photo$i.exv"
  done
  printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Tahoma;}}\pard\qc\f0\fs72\b Harbour at dawn\b0\par\fs48 %name, %date\par\fs36\i Printed %today\i0\par}' >"$work/caption.rtf"
}
