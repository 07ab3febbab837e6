#!/usr/bin/env bash
# Captions the same 12-megapixel JPEGs with tavlume-cli (1 and 2 jobs) and, in the same
# run, with the floor (libjpeg-turbo's djpeg and cjpeg at quality 80 plus an Exif copy
# with exiv2) and with peers (ImageMagick, libvips), and prints each one's time per photo,
# peak memory and ratio to the floor.
#
#   bench/cli_bench.sh [PHOTOS] [--progressive]
#
# Needs a built tree (./test or ./run) and the tools: libjpeg-turbo-progs, exiv2,
# imagemagick, libvips-tools, time (Debian packages; missing peers are skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-8}
progressive=""
[ "${2:-}" = "--progressive" ] && progressive="-progressive"
cli=build/bin/tavlume-cli
[ -x "$cli" ] || { echo "build first: ./test" >&2; exit 2; }
for tool in djpeg cjpeg exiv2 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install libjpeg-turbo-progs exiv2 time)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/bench_photos.sh
MakePhotos "$work" "$count" $progressive
caption="$work/caption.rtf"

# Runs a command over the photos; prints seconds per photo and peak memory in MB.
measure() {
  local name=$1; shift
  local log="$work/time.log"
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$log" "$@" >/dev/null 2>&1 || { echo "$name: failed" >&2; return 1; }
  end=$(date +%s.%N)
  local seconds
  seconds=$(echo "($end - $start) / $count" | bc -l)
  printf '%s %.4f %.0f\n' "$name" "$seconds" "$(($(cat "$log") / 1024))"
}

floor() {
  mkdir -p "$work/floor"
  for f in "$work"/in/*.jpg; do
    out="$work/floor/$(basename "$f")"
    djpeg "$f" | cjpeg -quality 80 >"$out"
    exiv2 -q -f -ea --location "$work/floor" extract "$f" 2>/dev/null
    exiv2 -q -ie "$out" 2>/dev/null || true
  done
}
export -f floor 2>/dev/null || true

magick_run() {
  mkdir -p "$work/magick"
  for f in "$work"/in/*.jpg; do
    convert "$f" -gravity south -background white -splice 0x110 \
      -font DejaVu-Sans -pointsize 36 -annotate +0+20 'Harbour at dawn' -quality 80 "$work/magick/$(basename "$f")"
  done
}

vips_run() {
  mkdir -p "$work/vips"
  for f in "$work"/in/*.jpg; do
    vips gravity "$f" "$work/vips/tmp.v" south 4000 3110 --extend white
    vips text "$work/vips/text.v" 'Harbour at dawn' --dpi 96
    vips composite2 "$work/vips/tmp.v" "$work/vips/text.v" "$work/vips/$(basename "$f")[Q=80]" over --x 1800 --y 3030
  done
}

results="$work/results"
{
  measure floor bash -c "$(declare -f floor); work='$work'; floor"
  measure "tavlume-cli(1)" "$cli" caption --caption "$caption" --target "$work/out1" --jobs 1 --quiet "$work/in"
  measure "tavlume-cli(2)" "$cli" caption --caption "$caption" --target "$work/out2" --jobs 2 --quiet "$work/in"
  command -v convert >/dev/null && measure imagemagick bash -c "$(declare -f magick_run); work='$work'; magick_run"
  command -v vips >/dev/null && measure libvips bash -c "$(declare -f vips_run); work='$work'; vips_run"
} >"$results"

floor_time=$(awk '$1 == "floor" {print $2}' "$results")
one_job=$(awk '$1 == "tavlume-cli(1)" {print $2}' "$results")
echo "photos: $count x 4000x3000 ${progressive:-baseline} JPEG, quality 80, outside three-line caption"
printf '%-16s %10s %8s %10s\n' tool s/photo peak-MB x-floor
while read -r name seconds mb; do
  printf '%-16s %10.3f %8s %10.2f\n' "$name" "$seconds" "$mb" "$(echo "$seconds / $floor_time" | bc -l)"
done <"$results"
two_jobs=$(awk '$1 == "tavlume-cli(2)" {print $2}' "$results")
printf '2-job throughput: %.2f x 1 job\n' "$(echo "$one_job / $two_jobs" | bc -l)"
