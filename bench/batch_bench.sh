#!/usr/bin/env bash
# The batch's speed on this machine: tavlume-cli caption with one and two jobs over the 8
# photos of cli_bench.sh and over a batch of 32, against the floor (libjpeg-turbo decoding
# and encoding the same photos at quality 80 in one process, bench/turbo_floor), and the
# lossless path over 32 photos with the default jobs: on these photos, whose optimized
# Huffman tables lack codes the white band needs, it re-codes the photo's blocks; on 32
# camera-like ones (4:2:2, standard tables, restart markers) it copies the photo's coded data unread, with
# their own floor beside them. Every figure is the median of
# RUNS runs (default 5) of the whole program, start-up counted, taken in rounds after one
# round of warming up.
#
#   bench/batch_bench.sh [RUNS] [OTHER_CLI]
#
# With OTHER_CLI (another build's tavlume-cli, e.g. of an earlier commit, with its fonts/
# beside it) its runs are measured in the same run, as other-jobs1 and so on.
#
# Peak memory is the largest resident set of any one process of the run (GNU time's %M:
# the largest of the program and its workers; the program itself holds no picture).
# Needs a build with -DTAVLUME_BENCH=ON (tavlume-cli and turbo_floor) and the tools
# exiv2, imagemagick, libjpeg-turbo-progs, time and bc (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
other=${2:-}
cli=build/bin/tavlume-cli
floor=build/bench/turbo_floor
for program in "$cli" "$floor"; do
  [ -x "$program" ] || { echo "build first: cmake --build build --target tavlume-cli turbo_floor" >&2; exit 2; }
done
for tool in convert cjpeg exiv2 /usr/bin/time bc; do
  command -v "$tool" >/dev/null ||
    { echo "missing $tool (apt-get install imagemagick libjpeg-turbo-progs exiv2 time bc)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/bench_photos.sh
MakePhotos "$work/set32" 32
mkdir -p "$work/set8/in"
for i in $(seq 1 8); do ln "$work/set32/in/photo$i.jpg" "$work/set8/in/"; done
MakePhotos "$work/camera32" 32 --camera
caption="$work/set32/caption.rtf"
caption_args=(caption --ignore-settings --caption "$caption" --today "2026-01-02 03:04:05" --quiet)

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# add NAME SET COMMAND...: one run of the benchmark. All runs are taken in rounds, each
# run once a round, so that a slow spell of the machine weighs on every run alike rather
# than on whichever one it fell on; the disk is synced between runs, so that no run pays
# for the last one's writing.
names=() sets=() commands=()
add() {
  names+=("$1") sets+=("$2")
  shift 2
  commands+=("$(printf '%q ' "$@")")
}

programs=("$cli")
[ -n "$other" ] && programs+=("$other")
label() { [ "$1" = "$cli" ] && echo "$2" || echo "other-$2"; }
for set in 8 32; do
  add floor "$set" "$floor" "$work/out" "$work/set$set"/in/*.jpg
  for program in "${programs[@]}"; do
    add "$(label "$program" jobs1)" "$set" "$program" "${caption_args[@]}" --jobs 1 --target "$work/out" "$work/set$set/in"
    add "$(label "$program" jobs2)" "$set" "$program" "${caption_args[@]}" --jobs 2 --target "$work/out" "$work/set$set/in"
  done
done
add floor camera32 "$floor" "$work/out" "$work/camera32"/in/*.jpg
for program in "${programs[@]}"; do
  add "$(label "$program" lossless)" 32 "$program" "${caption_args[@]}" --lossless --target "$work/out" "$work/set32/in"
  add "$(label "$program" lossless)" camera32 "$program" "${caption_args[@]}" --lossless --target "$work/out" \
    "$work/camera32/in"
done

# Round 0 warms the files and libraries up and is not counted.
for round in $(seq 0 "$runs"); do
  for i in "${!names[@]}"; do
    rm -rf "$work/out" && mkdir -p "$work/out" && sync
    start=$(date +%s.%N)
    eval "/usr/bin/time -f '%M' -o \"\$work/time.log\" ${commands[i]}" >/dev/null 2>"$work/err.log" ||
      { echo "${names[i]} on ${sets[i]} photos failed:" >&2; cat "$work/err.log" >&2; exit 1; }
    end=$(date +%s.%N)
    [ "$round" -gt 0 ] && echo "$(echo "$end - $start" | bc -l) $(($(tail -1 "$work/time.log") / 1024))" >>"$work/run$i"
  done
done

# "NAME SET seconds peak-MB", the medians of each run.
results="$work/results"
for i in "${!names[@]}"; do
  printf '%s %s %s %s\n' "${names[i]}" "${sets[i]}" "$(cut -d' ' -f1 "$work/run$i" | median)" \
    "$(cut -d' ' -f2 "$work/run$i" | median)"
done >"$results"

figure() { awk -v n="$1" -v s="$2" '$1 == n && $2 == s {print $3}' "$results"; }
echo "photos: 4000x3000 baseline JPEG, quality 90 in, 80 out; outside three-line caption"
echo "median of $runs runs, start-up counted; $(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-15s %9s %9s %9s %8s %8s\n' run photos s/photo photos/s peak-MB x-floor
while read -r name set seconds mb; do
  count=${set#camera}
  per=$(echo "$seconds / $count" | bc -l)
  printf '%-15s %9s %9.3f %9.2f %8s %8.2f\n' "$name" "$set" "$per" "$(echo "$count / $seconds" | bc -l)" "$mb" \
    "$(echo "$seconds / $(figure floor "$set")" | bc -l)"
done <"$results"
for program in "${programs[@]}"; do
  [ "$program" != "$cli" ] && echo "$program:"
  for set in 8 32; do
    printf '%2s photos: 2 jobs give %.2fx the throughput of 1 job; 1 job takes %.2fx the floor\n' "$set" \
      "$(echo "$(figure "$(label "$program" jobs1)" "$set") / $(figure "$(label "$program" jobs2)" "$set")" | bc -l)" \
      "$(echo "$(figure "$(label "$program" jobs1)" "$set") / $(figure floor "$set")" | bc -l)"
  done
  for set in 32 camera32; do
    printf 'lossless, %s photos, default jobs: %.1fx the floor'"'"'s throughput\n' "$set" \
      "$(echo "$(figure floor "$set") / $(figure "$(label "$program" lossless)" "$set")" | bc -l)"
  done
done
