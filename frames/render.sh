#!/usr/bin/env bash
# Renders the 26 engine frames from frames/scene and encodes them to frames/frame00.jpg ..
# frames/frame25.jpg with the encoder in tools/, then makes frames/contact-sheet.jpg.
# Rerunning it reproduces the committed files. Usage: frames/render.sh [jobs]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}

# What the script needs, installed when missing.
need=()
command -v povray >/dev/null || need+=(povray)
command -v montage >/dev/null || need+=(imagemagick)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/jpeglib.h ] || need+=(libjpeg62-turbo-dev)
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y "${need[@]}" ||
        { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y "${need[@]}"; }
fi

# The encoder, built on its own from tools/.
build="$root/build-frames"
cmake -S "$root/tools" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target encode_frame >/dev/null

# POV-Ray may write only to the working directory and /tmp.
work=$(mktemp -d /tmp/kavro-frames.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One frame: render to PPM (adaptive anti-aliasing without jitter, so the result is the
# same every time), then encode.
render_one() {
    local n=$1 name
    name=$(printf 'frame%02d' "$n")
    (cd "$root/frames/scene" &&
        povray -D +Iframes.pov +O"$work/$name.ppm" +FP +W800 +H600 \
            +A0.1 +AM2 +R3 -J +WT1 Declare=Frame="$n" >"$work/$name.log" 2>&1) ||
        { cat "$work/$name.log" >&2; echo "render of frame $n failed" >&2; return 1; }
    "$build/encode_frame" "$work/$name.ppm" "$root/frames/$name.jpg"
}
export -f render_one
export root work build

# The upright frames of the second view take longest, so they start first.
start=$(date +%s)
printf '%s\n' $(seq 18 22) $(seq 0 17) $(seq 23 25) | xargs -P "$jobs" -I{} bash -c 'render_one {}'
echo "rendered and encoded 26 frames in $(( $(date +%s) - start )) s"

# The contact sheet: the 26 frames in order, each with its number.
sheet=()
for n in $(seq 0 25); do
    sheet+=(-label "$n" "$root/frames/$(printf 'frame%02d' "$n").jpg")
done
montage "${sheet[@]}" -tile 6x -geometry 200x150+6+6 -pointsize 16 -background white \
    -strip -quality 88 "$root/frames/contact-sheet.jpg"
echo "wrote frames/contact-sheet.jpg"
