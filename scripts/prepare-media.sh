#!/usr/bin/env bash
# Prepares the media of the local platform server with ffmpeg: short HLS lessons (a test
# picture with the lesson's name, a clock and a tone), the PDF files of the PDF lessons,
# the pictures of courses, people, articles and packages, and the bandwidth probe's 5 MB
# test file. The list comes from the server's demo data (lumeno-server --media-manifest).
#
# A lesson comes in one of two layouts, as the demo data says:
#   variants: hls/<lesson>/index.m3u8 is a master playlist over three variants, each in a
#             folder of its own (360p/, 540p/, 720p/: index.m3u8 and its segments), with
#             the same key frames and segment boundaries, so a player can switch at any
#             segment's end and keep its place;
#   single:   hls/<lesson>/index.m3u8 is a media playlist beside its segments.
#
# Argument: the output directory (default $LUMENO_MEDIA_DIR, else <build>/media, where the
# server looks by default). Safe to run again: what is already there is kept, except a
# lesson whose layout is not the one asked for (made by an earlier version of this
# script), which is made again.
# LUMENO_MEDIA_SECONDS caps the length of every lesson and LUMENO_MEDIA_VIDEO_SIZE sets
# the picture size of the top variant (default 1280x720; the others are scaled from it);
# the tests use both to stay fast. LUMENO_MEDIA_MIN_SECONDS makes every lesson at least
# that long (the weak-link benchmark plays minutes of one); a lesson already there but
# shorter is made again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build}"
server="${LUMENO_SERVER:-$build/server/lumeno-server}"
out="${1:-${LUMENO_MEDIA_DIR:-$build/media}}"
video_size="${LUMENO_MEDIA_VIDEO_SIZE:-1280x720}"
max_seconds="${LUMENO_MEDIA_SECONDS:-}"
min_seconds="${LUMENO_MEDIA_MIN_SECONDS:-}"

if [ ! -x "$server" ]; then
  echo "prepare-media: $server is missing: build first (scripts/build.sh)" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "prepare-media: ffmpeg is missing (scripts/setup.sh installs it)" >&2; exit 1; }
if ! [[ "$video_size" =~ ^([0-9]+)x([0-9]+)$ ]]; then
  echo "prepare-media: LUMENO_MEDIA_VIDEO_SIZE must be WIDTHxHEIGHT, not \"$video_size\"" >&2
  exit 1
fi
video_width=$((10#${BASH_REMATCH[1]}))
video_height=$((10#${BASH_REMATCH[2]}))
if [ -n "$max_seconds" ] && ! [[ "$max_seconds" =~ ^[0-9]+$ && "$max_seconds" -gt 0 ]]; then
  echo "prepare-media: LUMENO_MEDIA_SECONDS must be a whole number of seconds, not \"$max_seconds\"" >&2
  exit 1
fi
if [ -n "$min_seconds" ] && ! [[ "$min_seconds" =~ ^[0-9]+$ && "$min_seconds" -gt 0 ]]; then
  echo "prepare-media: LUMENO_MEDIA_MIN_SECONDS must be a whole number of seconds, not \"$min_seconds\"" >&2
  exit 1
fi

# The quality ladder of a lesson with variants, lowest first: folder, height at a 720-line
# picture, video bit rate in kbit/s. The rates are held with -maxrate and a half-second
# -bufsize, and x264 pads up to them, so every segment really has its variant's rate.
ladder=("360p 360 800" "540p 540 1800" "720p 720 3500")
# Each variant's picture size: the ladder's share of LUMENO_MEDIA_VIDEO_SIZE, in even numbers
# (4:2:0 pictures need them). A small picture makes small variants, of distinct heights.
variant_sizes=()
previous_height=0
for rung in "${ladder[@]}"; do
  read -r _ rung_height _ <<<"$rung"
  width=$(((video_width * rung_height / 720 + 1) / 2 * 2))
  height=$(((video_height * rung_height / 720 + 1) / 2 * 2))
  if [ "$width" -lt 2 ] || [ "$height" -le "$previous_height" ]; then
    echo "prepare-media: LUMENO_MEDIA_VIDEO_SIZE $video_size is too small for ${#ladder[@]} variants of distinct heights" >&2
    exit 1
  fi
  variant_sizes+=("${width}x${height}")
  previous_height=$height
done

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

# The seconds a media playlist lasts (its segments' durations added up).
playlist_seconds() {
  awk -F'[:,]' '/^#EXTINF:/ { total += $2 } END { printf "%d\n", total + 0.5 }' "$1"
}

# Whether a lesson is there whole, in the layout asked for, and long enough.
lesson_done() {
  local dest="$1" layout="$2" rung name
  [ -f "$dest/index.m3u8" ] || return 1
  if [ -n "$min_seconds" ]; then
    local first="$dest/index.m3u8"
    [ "$layout" = single ] || first="$dest/${ladder[0]%% *}/index.m3u8"
    [ -f "$first" ] && [ "$(playlist_seconds "$first")" -ge "$min_seconds" ] || return 1
  fi
  if [ "$layout" = single ]; then
    grep -q '#EXT-X-ENDLIST' "$dest/index.m3u8" && ! grep -q '#EXT-X-STREAM-INF' "$dest/index.m3u8"
    return
  fi
  [ "$(grep -c '^#EXT-X-STREAM-INF:' "$dest/index.m3u8")" = "${#ladder[@]}" ] || return 1
  for rung in "${ladder[@]}"; do
    read -r name _ <<<"$rung"
    grep -qx "$name/index.m3u8" "$dest/index.m3u8" && grep -q '#EXT-X-ENDLIST' "$dest/$name/index.m3u8" 2>/dev/null || return 1
  done
}

# A variant's measured bit rates in bit/s, "peak average": the peak is that of its busiest
# segment (size over duration), which is what a master playlist's BANDWIDTH must state.
variant_rates() {
  local dir="$1" line duration=0
  while IFS= read -r line; do
    case "$line" in
      '#EXTINF:'*) duration="${line#'#EXTINF:'}"; duration="${duration%%,*}" ;;
      '#'* | '') ;;
      *) echo "$(stat -c %s "$dir/$line") $duration" ;;
    esac
  done <"$dir/index.m3u8" | awk '$2 > 0 { rate = $1 * 8 / $2; if (rate > peak) peak = rate; bytes += $1; seconds += $2 }
    END { if (seconds == 0) exit 1; printf "%d %d\n", int(peak) + 1, int(bytes * 8 / seconds) + 1 }'
}

# One lesson: 2 s segments of a moving test picture with its title and a clock, and a tone;
# in one quality, or in the ladder's three from one ffmpeg process that draws the picture
# once and scales it for each.
make_lesson() {
  local name="$1" seconds="$2" title="$3" index="$4" layout="$5"
  local dest="$out/hls/$name"
  lesson_done "$dest" "$layout" && return 0
  if [ -f "$dest/index.m3u8" ]; then echo "prepare-media: $name is not in the $layout layout yet: making it again"; fi
  if [ -n "$min_seconds" ] && [ "$seconds" -lt "$min_seconds" ]; then seconds="$min_seconds"; fi
  if [ -n "$max_seconds" ] && [ "$seconds" -gt "$max_seconds" ]; then seconds="$max_seconds"; fi
  local tmp="$work/hls-$name"
  mkdir -p "$tmp"
  printf '%s' "$title" >"$tmp/title.txt"
  local tone=$((330 + 110 * index))
  local picture="drawtext=${fontopt}textfile=$tmp/title.txt:fontsize=h/12:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=20:x=(w-tw)/2:y=(h-th)/2,drawtext=${fontopt}text='%{pts\:hms}':fontsize=h/18:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=10:x=(w-tw)/2:y=h*0.7"
  # Key frames every 2 s exactly (50 frames, no scene cuts), for every variant alike.
  local keys=(-g 50 -keyint_min 50 -sc_threshold 0)
  if [ "$layout" = single ]; then
    ff -f lavfi -i "testsrc2=size=$video_size:rate=25" \
      -f lavfi -i "sine=frequency=$tone:sample_rate=44100" -t "$seconds" \
      -vf "$picture" \
      -c:v libx264 -preset ultrafast -crf 32 -maxrate 1500k -bufsize 3000k -pix_fmt yuv420p \
      "${keys[@]}" -c:a aac -b:a 64k \
      -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename "$tmp/segment%03d.ts" "$tmp/index.m3u8" \
      || return 1
  else
    local graph="[0:v]$picture,split=${#ladder[@]}" maps=() rates=() streams="" i rung variant rate
    for i in "${!ladder[@]}"; do graph+="[s$i]"; done
    for i in "${!ladder[@]}"; do
      read -r variant _ rate <<<"${ladder[$i]}"
      graph+=";[s$i]scale=${variant_sizes[$i]/x/:}[v$i]"
      maps+=(-map "[v$i]" -map 1:a)
      rates+=("-b:v:$i" "${rate}k" "-maxrate:v:$i" "${rate}k" "-bufsize:v:$i" "$((rate / 2))k")
      streams+="${streams:+ }v:$i,a:$i,name:$variant"
    done
    # ffmpeg writes the variants' playlists and a master playlist beside their folders.
    ff -f lavfi -i "testsrc2=size=$video_size:rate=25" \
      -f lavfi -i "sine=frequency=$tone:sample_rate=44100" -t "$seconds" \
      -filter_complex "$graph" "${maps[@]}" \
      -c:v libx264 -preset ultrafast -pix_fmt yuv420p "${rates[@]}" -x264-params nal-hrd=cbr:vbv-init=0.5 \
      "${keys[@]}" -c:a aac -b:a 64k \
      -f hls -hls_time 2 -hls_playlist_type vod -hls_flags independent_segments \
      -var_stream_map "$streams" -master_pl_name index.m3u8 \
      -hls_segment_filename "$tmp/%v/segment%03d.ts" "$tmp/%v/index.m3u8" \
      || return 1
    # ffmpeg's BANDWIDTH is the encoder's target plus a tenth; the rates measured on the
    # segments, container and audio included, replace it, with the average beside it.
    : >"$tmp/rates"
    for rung in "${ladder[@]}"; do
      read -r variant _ <<<"$rung"
      rate="$(variant_rates "$tmp/$variant")" || return 1
      echo "$variant/index.m3u8 $rate" >>"$tmp/rates"
    done
    awk 'FNR == NR { peak[$1] = $2; average[$1] = $3; next }
      /^#EXT-X-STREAM-INF:/ { held = $0; next }
      held != "" && /^[^#]/ {
        if (!($0 in peak)) exit 1
        gsub(/,AVERAGE-BANDWIDTH=[0-9]+/, "", held)
        sub(/BANDWIDTH=[0-9]+/, "BANDWIDTH=" peak[$0] ",AVERAGE-BANDWIDTH=" average[$0], held)
        print held; held = ""
      }
      { print }' "$tmp/rates" "$tmp/index.m3u8" >"$tmp/master.m3u8" || return 1
    mv "$tmp/master.m3u8" "$tmp/index.m3u8"
    rm -f "$tmp/rates"
  fi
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
      # For a lesson, the last field is its layout.
      layout=variants
      [ "$colour" = single ] && layout=single
      throttle
      { make_lesson "$file" "$detail" "$label" "$lesson_index" "$layout" || echo "$file" >>"$work/failed"; } &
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
