#!/usr/bin/env bash
# Prepares the media of the local platform server with ffmpeg: short HLS lessons (a test
# picture with the lesson's name, a clock and a tone), the PDF files of the PDF lessons,
# the pictures of courses, people, articles and packages, and the bandwidth probe's 5 MB
# test file. The list comes from the server's demo data (lumeno-server --media-manifest).
#
# Argument: the output directory (default $LUMENO_MEDIA_DIR, else <build>/media, where the
# server looks by default). Safe to run again: what is already there is kept.
# LUMENO_MEDIA_SECONDS caps the length of every lesson and LUMENO_MEDIA_VIDEO_SIZE sets
# the picture size (default 1280x720); the tests use both to stay fast.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build}"
server="${LUMENO_SERVER:-$build/server/lumeno-server}"
out="${1:-${LUMENO_MEDIA_DIR:-$build/media}}"
video_size="${LUMENO_MEDIA_VIDEO_SIZE:-1280x720}"
max_seconds="${LUMENO_MEDIA_SECONDS:-}"

if [ ! -x "$server" ]; then
  echo "prepare-media: $server is missing: build first (scripts/build.sh)" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "prepare-media: ffmpeg is missing (scripts/setup.sh installs it)" >&2; exit 1; }

mkdir -p "$out/hls" "$out/pdf" "$out/images"
work="$(mktemp -d "$out/.work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A bold face for the pictures' text: the client's own typeface when it has been fetched.
font=""
for candidate in "$here/assets/fonts/Cairo_700Bold.ttf" \
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf; do
  if [ -f "$candidate" ]; then font="$candidate"; break; fi
done
[ -n "$font" ] || font="$(fc-match -f '%{file}' 'sans:bold' 2>/dev/null || true)"
fontopt=""
[ -n "$font" ] && fontopt="fontfile=$font:"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# One lesson: 2-3 s segments of a moving test picture with its title and a clock, and a tone.
make_lesson() {
  local name="$1" seconds="$2" title="$3" index="$4"
  local dest="$out/hls/$name"
  if [ -f "$dest/index.m3u8" ] && grep -q '#EXT-X-ENDLIST' "$dest/index.m3u8"; then return 0; fi
  if [ -n "$max_seconds" ] && [ "$seconds" -gt "$max_seconds" ]; then seconds="$max_seconds"; fi
  local tmp="$work/hls-$name"
  mkdir -p "$tmp"
  printf '%s' "$title" >"$tmp/title.txt"
  local tone=$((330 + 110 * index))
  ff -f lavfi -i "testsrc2=size=$video_size:rate=25" \
    -f lavfi -i "sine=frequency=$tone:sample_rate=44100" -t "$seconds" \
    -vf "drawtext=${fontopt}textfile=$tmp/title.txt:fontsize=h/12:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=20:x=(w-tw)/2:y=(h-th)/2,drawtext=${fontopt}text='%{pts\:hms}':fontsize=h/18:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=10:x=(w-tw)/2:y=h*0.7" \
    -c:v libx264 -preset ultrafast -crf 32 -maxrate 1500k -bufsize 3000k -pix_fmt yuv420p \
    -g 50 -keyint_min 50 -sc_threshold 0 -c:a aac -b:a 64k \
    -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename "$tmp/segment%03d.ts" "$tmp/index.m3u8" \
    || return 1
  rm -f "$tmp/title.txt"
  rm -rf "$dest"
  mv "$tmp" "$dest"
}

# Pictures: coloured panels with their label (or, for a square picture, the initials),
# many to one ffmpeg process, since starting ffmpeg costs more than drawing a picture.
# Argument: a file of lines "file <tab> size <tab> label <tab> colour".
make_images() {
  local list="$1" inputs=() outputs=() index=0 file size label colour
  while IFS=$'\t' read -r file size label colour; do
    local width="${size%x*}" height="${size#*x}" text="$label" fontsize="h/9"
    if [ "$width" = "$height" ]; then
      text="$(printf '%s\n' "$label" | sed -E 's/^(Dr|Eng)\. //' | awk '{ printf "%s%s", substr($1,1,1), substr($2,1,1) }')"
      fontsize="h/3"
    fi
    printf '%s' "$text" >"$work/$file.txt"
    inputs+=(-f lavfi -i "color=c=$colour:s=$size")
    outputs+=(-map "$index:v" -vf "drawbox=x=0:y=ih*0.74:w=iw:h=ih*0.26:color=white@0.12:t=fill,drawtext=${fontopt}textfile=$work/$file.txt:fontsize=$fontsize:fontcolor=white:x=(w-tw)/2:y=(h-th)/2" \
      -frames:v 1 -q:v 4 "$work/$file")
    index=$((index + 1))
  done <"$list"
  [ "$index" -gt 0 ] || return 0
  ff "${inputs[@]}" "${outputs[@]}" || return 1
  while IFS=$'\t' read -r file _; do mv "$work/$file" "$out/images/$file"; done <"$list"
}

# A one-page PDF with the file's title and a few lines, written by hand: a PDF is a list
# of numbered objects and a table of their byte offsets.
make_pdf() {
  local file="$1" title="$2"
  local dest="$out/pdf/$file"
  [ -f "$dest" ] && return 0
  local LC_ALL=C
  local stream
  stream="BT /F1 26 Tf 72 760 Td ($title) Tj ET
BT /F1 12 Tf 72 724 Td (Lumeno demo file: $file) Tj ET
BT /F1 12 Tf 72 700 Td (1. Read the lesson summary before the video.) Tj ET
BT /F1 12 Tf 72 682 Td (2. Solve the exercises without looking at the answers.) Tj ET
BT /F1 12 Tf 72 664 Td (3. Mark the lesson as read when you are done.) Tj ET
0.2 0.4 0.6 RG 2 w 72 740 m 523 740 l S"
  local -a objects=(
    "<< /Type /Catalog /Pages 2 0 R >>"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>"
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    "<< /Length ${#stream} >>
stream
$stream
endstream"
  )
  local body="%PDF-1.4
" offsets=() i
  for i in "${!objects[@]}"; do
    offsets+=("${#body}")
    body+="$((i + 1)) 0 obj
${objects[$i]}
endobj
"
  done
  local xref_at="${#body}"
  body+="xref
0 $((${#objects[@]} + 1))
0000000000 65535 f 
"
  for i in "${offsets[@]}"; do body+="$(printf '%010d 00000 n ' "$i")
"; done
  body+="trailer
<< /Size $((${#objects[@]} + 1)) /Root 1 0 R >>
startxref
$xref_at
%%EOF
"
  printf '%s' "$body" >"$work/$file"
  mv "$work/$file" "$dest"
}

jobs_max="$(nproc 2>/dev/null || echo 2)"
throttle() { while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done; }

started=$(date +%s.%N)
manifest="$("$server" --media-manifest)"
lesson_index=0
images=0
while IFS=$'\t' read -r kind file detail label colour; do
  case "$kind" in
    hls)
      throttle
      { make_lesson "$file" "$detail" "$label" "$lesson_index" || echo "$file" >>"$work/failed"; } &
      lesson_index=$((lesson_index + 1)) ;;
    image)
      # The pictures still missing, dealt out to one batch per processor.
      if [ ! -f "$out/images/$file" ]; then
        printf '%s\t%s\t%s\t%s\n' "$file" "$detail" "$label" "$colour" >>"$work/images-$((images % jobs_max))"
        images=$((images + 1))
      fi ;;
    pdf) make_pdf "$file" "$label" ;;
  esac
done <<<"$manifest"
for batch in "$work"/images-*; do
  [ -f "$batch" ] || continue
  throttle
  { make_images "$batch" || echo "pictures" >>"$work/failed"; } &
done

# The bandwidth probe's test file: 5 MiB that no compression shrinks.
if [ "$(stat -c %s "$out/5MB.bin" 2>/dev/null || echo 0)" != 5242880 ]; then
  head -c 5242880 /dev/urandom >"$work/5MB.bin"
  mv "$work/5MB.bin" "$out/5MB.bin"
fi

wait
if [ -s "$work/failed" ]; then
  echo "prepare-media: could not make $(tr '\n' ' ' <"$work/failed")(see above)" >&2
  exit 1
fi
elapsed=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
echo "prepare-media: media ready in $out ($(du -sh "$out" | cut -f1), ${elapsed} s)"
