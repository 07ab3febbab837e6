#!/usr/bin/env bash
# Captions a 12-megapixel HEIC and a 24-megapixel camera raw (a DNG) to JPEG with
# tavlume-cli and, in the same run, with the reference pipelines: heif-convert then
# cjpeg at quality 80, and dcraw_emu -w (camera white balance, sRGB) then cjpeg. Prints
# the median of RUNS runs of each, start-up included, and the ratio.
#
#   bench/formats_bench.sh [RUNS]
#
# Needs a built tree (./test or ./run) and libheif-examples, libraw-bin, libtiff-tools,
# libjpeg-turbo-progs, imagemagick (all in scripts/install-deps).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cli=build/bin/tavlume-cli
[ -x "$cli" ] || { echo "build first: ./test" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/bench_photos.sh
MakePhotos "$work" 1
caption="$work/caption.rtf"

# The HEIC: the 12-MP photo encoded by libheif's own tool at its default quality.
heif-enc -q 80 -o "$work/photo.heic" "$work/in/photo1.jpg" >/dev/null
# The raw: a 6000x4000 RGGB mosaic of the photo in a DNG, as the raw tests make theirs.
mkdir -p "$work/raw"
sh codecs/raw/tests/data/make_dngs.sh "$work/in/photo1.jpg" "$work/raw" 6000 4000 >/dev/null
mv "$work/raw/photo.dng" "$work/photo.dng"

# Median wall-clock seconds of RUNS runs of a command.
median() {
  local times=()
  for _ in $(seq 1 "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

heif_reference() { heif-convert "$work/photo.heic" "$work/ref.png" && convert "$work/ref.png" ppm:- | cjpeg -quality 80 >"$work/ref.jpg"; }
heif_direct() { heif-convert -q 80 "$work/photo.heic" "$work/ref2.jpg"; }
raw_reference() { dcraw_emu -w -o 1 -Z - "$work/photo.dng" | cjpeg -quality 80 >"$work/rawref.jpg"; }
export -f heif_reference heif_direct raw_reference
export work

ours_heic=$(median "$cli" caption --ignore-settings --caption "$caption" --format jpg --target "$work/out" --quiet "$work/photo.heic")
ref_heic=$(median bash -c heif_reference)
direct_heic=$(median bash -c heif_direct)
ours_raw=$(median "$cli" caption --ignore-settings --caption "$caption" --format jpg --target "$work/out" --quiet "$work/photo.dng")
ref_raw=$(median bash -c raw_reference)

printf '%-40s %8s %8s\n' case seconds ratio
printf '%-40s %8.3f %8s\n' "12-MP HEIC: heif-convert (PNG) + cjpeg" "$ref_heic" 1.00
printf '%-40s %8.3f %8.2f\n' "12-MP HEIC: heif-convert -q 80 to JPEG" "$direct_heic" "$(echo "$direct_heic / $ref_heic" | bc -l)"
printf '%-40s %8.3f %8.2f\n' "12-MP HEIC: tavlume-cli caption" "$ours_heic" "$(echo "$ours_heic / $ref_heic" | bc -l)"
printf '%-40s %8.3f %8s\n' "24-MP DNG: dcraw_emu -w + cjpeg" "$ref_raw" 1.00
printf '%-40s %8.3f %8.2f\n' "24-MP DNG: tavlume-cli caption" "$ours_raw" "$(echo "$ours_raw / $ref_raw" | bc -l)"
