#!/usr/bin/env bash
# scripts/prepare-media.sh with short lessons and small pictures: everything the demo data
# names is made and well formed, a second run keeps it, and the server streams a lesson
# that ffprobe reads whole only when the request carries the platform's Referer.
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
"$here/scripts/prepare-media.sh" "$media"

lessons=0
while IFS=$'\t' read -r kind file _; do
  case "$kind" in
    hls)
      grep -q '#EXT-X-ENDLIST' "$media/hls/$file/index.m3u8" || fail "lesson $file has no complete playlist"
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
done < <("$server" --media-manifest)
[ "$lessons" -ge 3 ] || fail "only $lessons lessons"
[ "$(stat -c %s "$media/5MB.bin")" = 5242880 ] || fail "the speed-test file is not 5 MB"

# A second run makes nothing again.
before="$(stat -c %Y "$media/hls/lesson-1/index.m3u8" "$media/images/course-2001.jpg" "$media/pdf/course-syllabus.pdf" "$media/5MB.bin")"
"$here/scripts/prepare-media.sh" "$media" >/dev/null
after="$(stat -c %Y "$media/hls/lesson-1/index.m3u8" "$media/images/course-2001.jpg" "$media/pdf/course-syllabus.pdf" "$media/5MB.bin")"
[ "$before" = "$after" ] || fail "the second run made the media again"

"$server" --api-key test-key --port 0 --media "$media" >"$work/server.log" 2>&1 &
pid=$!
for _ in $(seq 1 50); do grep -q 'listening on' "$work/server.log" && break; sleep 0.1; done
origin="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/server.log")"
[ -n "$origin" ] || fail "the server did not start: $(cat "$work/server.log")"

playlist="$origin/media/hls/lesson-1/index.m3u8"
duration="$(ffprobe -v error -headers "Referer: $origin"$'\r\n' -show_entries format=duration -of csv=p=0 "$playlist")"
awk -v d="$duration" 'BEGIN { exit !(d > 3.5 && d < 4.5) }' || fail "the lesson streams $duration s, not 4"
grep -q 'GET /media/hls/lesson-1/segment000.ts -> 20[06]' "$work/server.log" || fail "no segment was streamed"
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
echo "media made, kept on a second run, and streamed with the Referer only"
