#!/usr/bin/env bash
# scripts/prepare-media.sh with short lessons and small pictures: everything the demo data
# names is made and well formed, the lessons with variants have a right master playlist
# over aligned variants, a second run keeps it all (but makes again a lesson left in
# another layout), and the server streams the lessons, master playlists, variants and
# single ones, that ffprobe reads whole only when the request carries the platform's Referer.
set -euo pipefail
server="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export LUMENO_SERVER="$server" LUMENO_MEDIA_SECONDS=4 LUMENO_MEDIA_VIDEO_SIZE=320x180
media="$work/media"

# A picture size that is no size, or too small for three heights, fails at once and clearly.
for size in big 8x4; do
  if LUMENO_MEDIA_VIDEO_SIZE=$size "$here/scripts/prepare-media.sh" "$work/bad" 2>"$work/bad.log"; then
    fail "LUMENO_MEDIA_VIDEO_SIZE=$size was taken"
  fi
  grep -q "LUMENO_MEDIA_VIDEO_SIZE" "$work/bad.log" || fail "LUMENO_MEDIA_VIDEO_SIZE=$size: $(cat "$work/bad.log")"
  [ ! -e "$work/bad" ] || fail "LUMENO_MEDIA_VIDEO_SIZE=$size left media behind"
done

"$here/scripts/prepare-media.sh" "$media"
manifest="$("$server" --media-manifest)"

# A segment's picture and first video frame: "WIDTHxHEIGHT key-flag time".
first_frame() {
  ffprobe -v error -select_streams v -read_intervals '%+#1' \
    -show_entries stream=width,height:frame=key_frame,pts_time -of default=nw=1 "$1" \
    | awk -F= '{ v[$1] = $2 } END { print v["width"] "x" v["height"], v["key_frame"], v["pts_time"] }'
}
# A playlist's segment durations, one a line.
durations() { sed -n 's/^#EXTINF:\([0-9.]*\),.*/\1/p' "$1"; }

# A master playlist: three variants of increasing height and bandwidth, each stating its
# picture size, its codecs and the peak rate of its segments; the variants' segments
# share their durations and start at the same time, each on a key frame.
check_master() {
  local lesson="$1" dir="$media/hls/$1" line inf="" count=0 previous_height=0 previous_bandwidth=0
  local bandwidth resolution codecs playlist peak average target reference="" segment times size key start
  local targets=(800000 1800000 3500000)
  declare -A starts=()
  while IFS= read -r line; do
    case "$line" in
      '#EXT-X-STREAM-INF:'*) inf="$line" ;;
      '#'* | '') ;;
      *)
        [ -n "$inf" ] || fail "$lesson: $line is listed without its attributes"
        playlist="$dir/$line"
        grep -q '#EXT-X-ENDLIST' "$playlist" || fail "$lesson: $line is not a complete playlist"
        bandwidth="$(sed -n 's/.*[:,]BANDWIDTH=\([0-9]*\).*/\1/p' <<<"$inf")"
        resolution="$(sed -n 's/.*[:,]RESOLUTION=\([0-9]*x[0-9]*\).*/\1/p' <<<"$inf")"
        codecs="$(sed -n 's/.*[:,]CODECS="\([^"]*\)".*/\1/p' <<<"$inf")"
        [ -n "$bandwidth" ] || fail "$lesson: no BANDWIDTH in $inf"
        [ -n "$resolution" ] || fail "$lesson: no RESOLUTION in $inf"
        [[ "$codecs" == avc1.*,mp4a.40.2 ]] || fail "$lesson: $line's codecs are \"$codecs\""
        [ "$bandwidth" -gt "$previous_bandwidth" ] || fail "$lesson: $line's bandwidth $bandwidth does not rise"
        [ "${resolution#*x}" -gt "$previous_height" ] || fail "$lesson: $line's height ${resolution#*x} does not rise"
        # Rates measured on the segments: the stated bandwidth is their peak (not far
        # above it), and on average they carry the variant's video rate, with the sound
        # and the container on top.
        read -r peak average < <(paste <(durations "$playlist") <(grep -v '^#' "$playlist") | while read -r d f; do
          echo "$d $(stat -c %s "$(dirname "$playlist")/$f")"
        done | awk '{ r = $2 * 8 / $1; if (r > p) p = r; b += $2; s += $1 } END { printf "%d %d\n", p, b * 8 / s }')
        target="${targets[$count]:-0}"
        awk -v b="$bandwidth" -v p="$peak" 'BEGIN { exit !(b >= p && b <= p * 1.1) }' \
          || fail "$lesson: $line states $bandwidth bit/s, its segments peak at $peak"
        awk -v a="$average" -v t="$target" 'BEGIN { exit !(a >= t * 0.85 && a <= t * 1.4) }' \
          || fail "$lesson: $line carries $average bit/s on average, for a video rate of $target"
        # Aligned: the same segment durations, and each segment starts at the same time in
        # every variant, on a key frame.
        times="$(durations "$playlist")"
        [ -z "$reference" ] && reference="$times"
        [ "$times" = "$reference" ] || fail "$lesson: $line's segments are not those of the first variant"
        for segment in $(grep -v '^#' "$playlist"); do
          read -r size key start < <(first_frame "$(dirname "$playlist")/$segment")
          [ "$size" = "$resolution" ] || fail "$lesson: $line's $segment has pictures of $size, not $resolution"
          [ "$key" = 1 ] || fail "$lesson: $line's $segment does not start on a key frame"
          [ -z "${starts[$segment]:-}" ] && starts[$segment]="$start"
          [ "${starts[$segment]}" = "$start" ] || fail "$lesson: $line's $segment starts at $start, not ${starts[$segment]}"
        done
        previous_bandwidth="$bandwidth"
        previous_height="${resolution#*x}"
        count=$((count + 1))
        inf="" ;;
    esac
  done <"$dir/index.m3u8"
  [ "$count" = 3 ] || fail "$lesson: the master playlist lists $count variants"
}

lessons=0
single=0
while IFS=$'\t' read -r kind file _ _ layout; do
  case "$kind" in
    hls)
      playlist="$media/hls/$file/index.m3u8"
      if [ "$layout" = single ]; then
        grep -q '#EXT-X-STREAM-INF' "$playlist" && fail "lesson $file has variants"
        grep -q '#EXT-X-ENDLIST' "$playlist" || fail "lesson $file has no complete playlist"
        [ -f "$media/hls/$file/segment000.ts" ] || fail "lesson $file has no segments beside its playlist"
        single=$((single + 1))
      else
        check_master "$file"
      fi
      lessons=$((lessons + 1)) ;;
    pdf)
      pdf="$media/pdf/$file"
      [ "$(head -c 5 "$pdf")" = "%PDF-" ] || fail "$file does not start as a PDF"
      tail -c 6 "$pdf" | grep -q '%%EOF' || fail "$file does not end as a PDF"
      # Every entry of the cross-reference table points at its object.
      n=1
      for offset in $(grep -a -o '^[0-9]\{10\} 00000 n' "$pdf" | cut -c1-10); do
        [ "$(tail -c +$((10#$offset + 1)) "$pdf" | head -c ${#n})" = "$n" ] || fail "$file: object $n is not at $offset"
        n=$((n + 1))
      done
      [ "$n" -gt 5 ] || fail "$file has no cross-reference table" ;;
    image)
      [ "$(head -c 2 "$media/images/$file" | od -An -tx1 | tr -d ' \n')" = ffd8 ] || fail "$file is not a JPEG picture" ;;
  esac
done <<<"$manifest"
[ "$lessons" -ge 3 ] || fail "only $lessons lessons"
if [ "$single" -lt 1 ] || [ "$single" -ge "$lessons" ]; then fail "$single of $lessons lessons have one quality"; fi
[ "$(stat -c %s "$media/5MB.bin")" = 5242880 ] || fail "the speed-test file is not 5 MB"

# A second run makes nothing again.
before="$(stat -c %Y "$media/hls/lesson-1/index.m3u8" "$media/images/course-2001.jpg" "$media/pdf/course-syllabus.pdf" "$media/5MB.bin")"
"$here/scripts/prepare-media.sh" "$media" >/dev/null
after="$(stat -c %Y "$media/hls/lesson-1/index.m3u8" "$media/images/course-2001.jpg" "$media/pdf/course-syllabus.pdf" "$media/5MB.bin")"
[ "$before" = "$after" ] || fail "the second run made the media again"

# A lesson left in the layout of one quality (as an earlier version of the script made
# them all) is made again with its variants; the lesson of one quality is kept.
single_lesson="$(awk -F'\t' '$1 == "hls" && $5 == "single" { print $2; exit }' <<<"$manifest")"
rm -rf "$media/hls/lesson-1"
cp -r "$media/hls/$single_lesson" "$media/hls/lesson-1"
before="$(stat -c %Y "$media/hls/$single_lesson/index.m3u8")"
"$here/scripts/prepare-media.sh" "$media" >"$work/again.log"
grep -q "lesson-1 is not in the variants layout" "$work/again.log" || fail "lesson-1 was not made again: $(cat "$work/again.log")"
[ "$(grep -c '^#EXT-X-STREAM-INF:' "$media/hls/lesson-1/index.m3u8")" = 3 ] || fail "lesson-1 was made again without variants"
[ ! -e "$media/hls/lesson-1/segment000.ts" ] || fail "lesson-1 keeps the segments of its old layout"
[ "$(stat -c %Y "$media/hls/$single_lesson/index.m3u8")" = "$before" ] || fail "$single_lesson was made again"

"$server" --api-key test-key --port 0 --media "$media" >"$work/server.log" 2>&1 &
pid=$!
for _ in $(seq 1 50); do grep -q 'listening on' "$work/server.log" && break; sleep 0.1; done
origin="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/server.log")"
[ -n "$origin" ] || fail "the server did not start: $(cat "$work/server.log")"

for lesson in lesson-1 "$single_lesson"; do
  playlist="$origin/media/hls/$lesson/index.m3u8"
  duration="$(ffprobe -v error -headers "Referer: $origin"$'\r\n' -show_entries format=duration -of csv=p=0 "$playlist")"
  awk -v d="$duration" 'BEGIN { exit !(d > 3.5 && d < 4.5) }' || fail "$lesson streams $duration s, not 4"
done
grep -Eq "GET /media/hls/lesson-1/[0-9]+p/segment000.ts -> 20[06]" "$work/server.log" || fail "no variant's segment was streamed"
grep -Eq "GET /media/hls/$single_lesson/segment000.ts -> 20[06]" "$work/server.log" || fail "no segment of $single_lesson was streamed"
# Every file of a lesson with variants is served as it is, to the platform's player only.
for file in index.m3u8 360p/index.m3u8 540p/index.m3u8 720p/index.m3u8 360p/segment001.ts 720p/segment001.ts; do
  curl -sf -H "Referer: $origin" -o "$work/served" "$origin/media/hls/lesson-2/$file" || fail "lesson-2/$file is not served"
  cmp -s "$work/served" "$media/hls/lesson-2/$file" || fail "lesson-2/$file is not served as it is"
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$origin/media/hls/lesson-2/$file")" = 403 ] \
    || fail "lesson-2/$file is served without the platform's Referer"
done
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "Referer: $origin" "$origin/media/hls/lesson-2/1080p/index.m3u8")" = 404 ] \
  || fail "a variant that is not there is not a 404"
if ffprobe -v error -show_entries format=duration -of csv=p=0 "$playlist" >/dev/null 2>&1; then
  fail "the lesson streams without the platform's Referer"
fi
if ffprobe -v error -headers "Referer: http://elsewhere.example"$'\r\n' -show_entries format=duration "$playlist" >/dev/null 2>&1; then
  fail "the lesson streams with another site's Referer"
fi

curl -sf -o "$work/syllabus.pdf" "$origin/store/files/course-syllabus.pdf" || fail "no PDF file"
cmp -s "$work/syllabus.pdf" "$media/pdf/course-syllabus.pdf" || fail "the PDF file differs"
curl -sf -o "$work/5MB.bin" "$origin/5MB.bin" || fail "no speed-test file"
cmp -s "$work/5MB.bin" "$media/5MB.bin" || fail "the speed-test file is not the prepared one"
echo "media made (master playlists over aligned variants, and a lesson of one quality), kept on a second run, and streamed with the Referer only"
