#!/usr/bin/env bash
# werbpic encode as a user runs it: every image format gives the same
# picture as PNG (JPEG, being lossy, a well-formed one), photos turned
# upright, a picture per frame of an animation, standard input,
# folders and numbering, no overwriting without --force, clear refusals, and
# the same bytes on every run.
set -euo pipefail
werbpic="$WERB_BUILD/werbpic"
source "${WERB_SOURCE:?WERB_SOURCE names the source folder}/tests/imagemagick.sh"
convert=$IM_CONVERT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
im() { timeout 60 "$convert" "$@"; }
encode() { timeout 60 "$werbpic" encode "$@"; }

colour_at() {  # PICTURE X Y: the colour of the screen there, as ImageMagick says
  timeout 60 "$werbpic" decode "$1" -o "$1.png" >/dev/null
  im "$1.png" -format "%[pixel:p{$2,$3}]" info:
}

has_check=false
if timeout 10 "$werbpic" check --help >/dev/null 2>&1; then has_check=true; fi
# Well-formed, of the width and rows given.
well_formed() {
  local file=$1 width=$2 rows=$3
  [ -f "$file" ] || { fail "$file was not written"; return; }
  local size
  size=$(stat -c %s "$file")
  [ "$(od -An -tu1 -N2 "$file" | awk '{print $1 * 256 + $2}')" = "$width" ] ||
    fail "$file: width is not $width"
  if $has_check; then
    local out
    out=$(timeout 10 "$werbpic" check "$file" 2>&1) || fail "werbpic check: $out"
    case $out in *"width $width, $rows rows"*) ;; *) fail "$file: check says: $out" ;; esac
  elif [ "$size" -lt $((2 + (width + 15) / 16 * rows)) ]; then
    fail "$file: $size bytes are too few for $rows rows"
  fi
}

# An image of few colours (so that GIF holds it exactly), in every format;
# of 8 bits a channel, which ImageMagick 7 does not write unless told.
im -size 120x50 gradient:'#ff8000-#0040c0' -colors 64 -depth 8 src.png
im src.png src.gif
im src.png -interlace GIF src_interlaced.gif
im src.png bmp3:src.bmp
im src.png -compress none src_plain.ppm
im src.png src.ppm
im src.png src.pam
im src.png src.jpg
im -size 64x20 gradient:white-black -depth 8 grey.png
im grey.png grey.pgm

encode src.png -o png.pic
well_formed png.pic 640 373
for f in src.gif src_interlaced.gif src.bmp src_plain.ppm src.ppm src.pam; do
  encode "$f" -o "$f.pic"
  cmp -s png.pic "$f.pic" || fail "$f does not give the picture that PNG gives"
done
encode src.jpg -o jpg.pic
well_formed jpg.pic 640 373
# A CMYK JPEG comes out as near the original as the RGB one (an inverted or
# unconverted CMYK would be far off).
im src.png -colorspace CMYK cmyk.jpg
encode cmyk.jpg -o cmyk.pic
well_formed cmyk.pic 640 373
rgb_error=$(timeout 10 "$WERB_BUILD/werb-quality" src.png --pic jpg.pic)
cmyk_error=$(timeout 10 "$WERB_BUILD/werb-quality" src.png --pic cmyk.pic)
awk -v a="$cmyk_error" -v b="$rgb_error" 'BEGIN { exit !(a < b + 3) }' ||
  fail "CMYK JPEG: error $cmyk_error against $rgb_error for RGB"
# A CMYK JPEG or TIFF with its CMYK profile (as print work is saved) goes
# through the profile: as near as the RGB one, where the plain formula is
# far off.
cmyk_profile=/usr/share/color/icc/ghostscript/default_cmyk.icc
im src.png -profile /usr/share/color/icc/ghostscript/srgb.icc -profile "$cmyk_profile" cmyk_icc.jpg
to_cmyk=(-profile /usr/share/color/icc/ghostscript/srgb.icc -profile "$cmyk_profile")
im src.png "${to_cmyk[@]}" cmyk_icc.tif                                    # 16 bits
im src.png -depth 8 "${to_cmyk[@]}" cmyk_icc_8.tif                         # 8 bits
im src.png "${to_cmyk[@]}" -define tiff:tile-geometry=32x32 cmyk_icc_tiles.tif  # in tiles
for f in cmyk_icc.jpg cmyk_icc.tif cmyk_icc_8.tif cmyk_icc_tiles.tif; do
  encode "$f" -o "$f.pic"
  cmyk_icc_error=$(timeout 10 "$WERB_BUILD/werb-quality" src.png --pic "$f.pic")
  awk -v a="$cmyk_icc_error" -v b="$rgb_error" 'BEGIN { exit !(a < b + 3) }' ||
    fail "$f, CMYK with a profile: error $cmyk_icc_error against $rgb_error for RGB"
done
encode grey.png -o grey_png.pic
encode grey.pgm -o grey_pgm.pic
cmp -s grey_png.pic grey_pgm.pic || fail "PGM does not give the picture that PNG gives"

# Transparency is black, in PNG and GIF alike.
im -size 120x50 xc:black black.png
im src.png -alpha set -channel A -evaluate set 0 +channel clear.png
im src.png -alpha set -channel A -evaluate set 0 +channel clear.gif
encode black.png -o black.pic
for f in clear.png clear.gif; do
  encode "$f" -o "$f.pic"
  cmp -s black.pic "$f.pic" || fail "transparent $f is not black"
done

# Standard input, and the same bytes every run, for every dither.
encode - -o stdin.pic <src.png
cmp -s png.pic stdin.pic || fail "standard input gives another picture"
encode src.png -o - >stdout.pic
cmp -s png.pic stdout.pic || fail "standard output gets another picture"
for dither in fs bayer none; do
  encode --dither "$dither" src.png -o "a_$dither.pic"
  encode --dither "$dither" src.png -o "b_$dither.pic"
  cmp -s "a_$dither.pic" "b_$dither.pic" || fail "--dither $dither: two runs differ"
  well_formed "a_$dither.pic" 640 373
done
for dither in fs bayer; do
  encode --quality best --dither "$dither" src.png -o "best_a_$dither.pic"
  encode --quality best --dither "$dither" src.png -o "best_b_$dither.pic"
  cmp -s "best_a_$dither.pic" "best_b_$dither.pic" || fail "--quality best --dither $dither: two runs differ"
  cmp -s "best_a_$dither.pic" "a_$dither.pic" && fail "--quality best --dither $dither changes nothing"
  well_formed "best_a_$dither.pic" 640 373
done
encode --quality fast src.png -o fast.pic
cmp -s fast.pic png.pic || fail "fast is not the default quality"
cmp -s a_fs.pic png.pic || fail "fs is not the default dither"
cmp -s a_fs.pic a_none.pic && fail "--dither none changes nothing"

# Several images: a folder of numbered pictures, from --start on.
encode src.png grey.png src.gif -o show --start 7
for n in 007 009; do [ -f "show/WERB$n.PIC" ] || fail "show/WERB$n.PIC missing"; done
cmp -s show/WERB007.PIC png.pic || fail "WERB007.PIC is not the first image"
cmp -s show/WERB008.PIC grey_png.pic || fail "WERB008.PIC is not the second image"
[ "$(ls show | wc -l)" = 3 ] || fail "the folder holds more than the three pictures"

# A batch of many images, read and quantised on every core: each picture
# the same bytes as its image encoded alone, in the order given. A large
# JPEG among them is decoded smaller (libjpeg's scaling) and still fills the
# screen.
im -size 2000x1600 gradient:navy-orange -swirl 90 -quality 92 big.jpg
encode big.jpg -o big_alone.pic
well_formed big_alone.pic 640 480
batch=()
for i in $(seq 12); do
  case $((i % 4)) in
    0) batch+=(src.png) ;; 1) batch+=(big.jpg) ;; 2) batch+=(grey.png) ;; 3) batch+=(src.gif) ;;
  esac
done
encode "${batch[@]}" -o batch
for i in $(seq 12); do
  n=$(printf %03d "$i")
  encode --force "${batch[$((i - 1))]}" -o "alone_$n.pic"
  cmp -s "batch/WERB$n.PIC" "alone_$n.pic" || fail "batch picture $n is not its image alone"
done

# Nothing is overwritten without --force; nothing at all is written when one
# of several images cannot be read.
cp grey_png.pic keep.pic
if encode src.png -o keep.pic 2>err.txt; then fail "an existing file was overwritten"; fi
grep -q "keep.pic: exists already" err.txt || fail "no clear message for an existing file: $(cat err.txt)"
cmp -s keep.pic grey_png.pic || fail "the existing file changed"
encode --force src.png -o keep.pic
cmp -s keep.pic png.pic || fail "--force did not replace the file"
echo "not an image" >bad.png
if encode src.png bad.png -o show2 2>err.txt; then fail "an unreadable image was accepted"; fi
grep -q "bad.png: not an image" err.txt || fail "no clear message for a bad image: $(cat err.txt)"
[ -e show2 ] && fail "the folder was made although an image was bad"

# Batches: every bad image is named, in one round, and nothing is written;
# with --keep-going the others are, numbered without gaps, and the exit code
# still tells.
echo "not an image either" >bad2.gif
status=0
encode src.png bad.png missing.png grey.png bad2.gif -o mybatch 2>err.txt || status=$?
[ "$status" = 66 ] || fail "a batch with a missing image: exit $status, not 66"
for name in "bad.png: not an image" "missing.png: No such file or directory" \
  "bad2.gif: not an image" "3 images of 5 cannot be made into pictures; nothing is written"; do
  grep -q "$name" err.txt || fail "batch: \"$name\" not told: $(cat err.txt)"
done
[ -e mybatch ] && fail "a batch with bad images wrote a folder"
status=0
encode --keep-going -v src.png bad.png grey.png -o mybatch >out.txt 2>err.txt || status=$?
[ "$status" = 1 ] || fail "--keep-going with a bad image: exit $status, not 1"
printf 'src.png -> mybatch/WERB001.PIC\ngrey.png -> mybatch/WERB002.PIC\n' | cmp -s - out.txt ||
  fail "-v printed: $(cat out.txt)"
cmp -s mybatch/WERB002.PIC grey_png.pic || fail "--keep-going left a gap"
[ "$(ls mybatch | wc -l)" = 2 ] || fail "--keep-going wrote $(ls mybatch)"
# --append numbers on from the folder's last picture (of any case), also for
# one image into DIR/.
mv mybatch/WERB002.PIC mybatch/werb004.pic
encode --append -v src.png grey.png -o mybatch >out.txt
printf 'src.png -> mybatch/WERB005.PIC\ngrey.png -> mybatch/WERB006.PIC\n' | cmp -s - out.txt ||
  fail "--append printed: $(cat out.txt)"
encode --append grey.png -o mybatch/
cmp -s mybatch/WERB007.PIC grey_png.pic || fail "one image into mybatch/ is not WERB007.PIC"
# A folder that holds a show: new pictures would play among the old ones,
# so one image or several are refused, naming --append and --force; with
# --force the old show's pictures after the new ones go, named.
cp -r mybatch oldshow
before=$(ls oldshow)
for images in "grey.png" "src.png grey.png"; do
  status=0
  # shellcheck disable=SC2086
  encode $images -o oldshow 2>err.txt || status=$?
  [ "$status" = 73 ] || fail "$images into a show: exit $status, not 73"
  grep -q "oldshow: holds a show already (pictures up to WERB007.PIC): --append adds the images\? after it, from WERB008.PIC; --force replaces the show" err.txt ||
    fail "$images into a show: $(cat err.txt)"
  [ "$(ls oldshow)" = "$before" ] || fail "$images into a show changed it: $(ls oldshow)"
done
echo keep >oldshow/notes.txt
ln -s ../src.png oldshow/WERB009.PIC  # not a picture file of the show's: kept
encode --force src.png grey.png -o oldshow 2>err.txt
[ "$(LC_ALL=C ls oldshow | tr '\n' ' ')" = "WERB001.PIC WERB002.PIC WERB009.PIC notes.txt " ] ||
  fail "--force left: $(ls oldshow)"
grep -q "oldshow: removed the old show's 4 pictures after the new ones (werb004.pic to WERB007.PIC)" err.txt ||
  fail "--force told: $(cat err.txt)"
cmp -s oldshow/WERB002.PIC grey_png.pic || fail "--force: WERB002.PIC is not the new picture"
status=0
encode --append --start 3 src.png -o mybatch 2>/dev/null || status=$?
[ "$status" = 64 ] || fail "--append with --start: exit $status, not 64"
# A folder of images in natural order (img2 before img10), -r its
# subfolders too; what is not an image is passed over.
mkdir -p photos/later photos/.hidden
cp src.png photos/img10.png
cp grey.png photos/img2.png
cp big.png photos/later/img1.png 2>/dev/null || im -size 1280x960 gradient:red-blue photos/later/img1.png
cp src.png photos/.hidden/img0.png
echo notes >photos/notes.txt
encode -v photos -o fromdir >out.txt
printf 'photos/img2.png -> fromdir/WERB001.PIC\nphotos/img10.png -> fromdir/WERB002.PIC\n' |
  cmp -s - out.txt || fail "encode DIR took: $(cat out.txt)"
encode -r photos -o fromdir_r
[ "$(ls fromdir_r | tr '\n' ' ')" = "WERB001.PIC WERB002.PIC WERB003.PIC " ] ||
  fail "encode -r DIR wrote: $(ls fromdir_r)"
cmp -s fromdir_r/WERB002.PIC png.pic || fail "encode -r: img10.png is not second"
status=0
encode photos/later/.. -o fromdir 2>err.txt || status=$?
[ "$status" = 73 ] || fail "encode DIR into a folder with pictures: exit $status, not 73"
# Subfolders passed over without -r are told, in one line.
encode photos -o fromdir_sub 2>err.txt
[ "$(cat err.txt)" = "werbpic: photos: 1 subfolder passed over (-r takes their images too)" ] ||
  fail "subfolders passed over: $(cat err.txt)"

# More images than a show holds: told how many; -k writes the first 999
# and names the rest; --split makes folders of 999 each.
mkdir thousand
im -size 16x2 xc:red thousand/a.png
for i in $(seq 1004); do ln thousand/a.png "thousand/p$i.png"; done
status=0
encode --top-left --no-enlarge thousand -o big_show 2>err.txt || status=$?
[ "$status" = 73 ] || fail "1005 images: exit $status, not 73"
grep -q "big_show: 1005 images, and a show holds 999 pictures; nothing is written (--keep-going writes the first 999, --split makes folders big_show-1, big_show-2, ... of 999 each)" err.txt ||
  fail "1005 images: $(cat err.txt)"
[ -e big_show ] && fail "1005 images: a folder was written"
status=0
encode --top-left --no-enlarge -k thousand -o big_show 2>err.txt || status=$?
[ "$status" = 73 ] || fail "1005 images with -k: exit $status, not 73"
grep -q "big_show: a show holds 999 pictures: 1005 images given, 6 left out, from thousand/p999.png on" err.txt ||
  fail "1005 images with -k: $(cat err.txt)"
[ "$(ls big_show | wc -l)" = 999 ] || fail "1005 images with -k wrote $(ls big_show | wc -l) pictures"
encode --top-left --no-enlarge --split thousand -o split
[ "$(ls split-1 | wc -l) $(ls split-2 | tr '\n' ' ')" = "999 WERB001.PIC WERB002.PIC WERB003.PIC WERB004.PIC WERB005.PIC WERB006.PIC " ] ||
  fail "--split wrote $(ls split-1 | wc -l) and $(ls split-2)"

# The progress line: on a terminal (here the pty of script), once the batch
# has taken a second, and taken away at the end; never when standard error
# is not a terminal.
mkdir progress
for i in 1 2 3 4 5 6; do im -size 1600x1200 "gradient:#10${i}0f0-#f0${i}010" "progress/p$i.png"; done
started=$(date +%s%N)
timeout 120 script -qec "'$werbpic' encode progress -o progress_out" /dev/null >pty.txt
took_ms=$((($(date +%s%N) - started) / 1000000))
if [ "$took_ms" -gt 1500 ]; then
  grep -q "werbpic: 6 of 6 images" pty.txt || fail "no progress line in $took_ms ms: $(cat -v pty.txt)"
  [ "$(tail -c 4 pty.txt | od -An -c | tr -d ' ')" = '\r033[K' ] ||
    fail "the progress line is left behind: $(tail -c 40 pty.txt | cat -v)"
elif [ "$took_ms" -lt 900 ]; then
  [ -s pty.txt ] && fail "a progress line for a batch of $took_ms ms: $(cat -v pty.txt)"
fi
encode progress -o progress_out2 2>err.txt
[ -s err.txt ] && fail "progress without a terminal: $(cat -v err.txt)"
cmp -s progress_out/WERB006.PIC progress_out2/WERB006.PIC || fail "the pty run wrote another picture"

# Sizes, as image viewers show images: fitted to the screen, enlarged when
# smaller, and centred (a 640-wide picture, black above and beside the
# image); --top-left gives a picture as wide as the image, --no-enlarge
# keeps a small image's size, and an image narrower than 16 pixels is
# centred in 16, never refused.
im -size 1280x960 gradient:red-blue big.png
im -size 100x1000 gradient:red-blue tall.png
im -size 10x10 xc:red narrow.png
im -size 300x400 xc:white portrait.png
while read -r name width rows options; do
  # shellcheck disable=SC2086
  encode $options -o "$name.pic" || fail "encode $options: exit $?"
  well_formed "$name.pic" "$width" "$rows"
done <<'SIZES'
big         640 480 big.png
tall        640 480 tall.png
tall_left   48  480 --top-left tall.png
tall_crop   100 480 --top-left --no-enlarge --crop tall.png
w320        640 360 --width 320 big.png
w320_left   320 240 --top-left --width 320 big.png
small       640 265 --no-enlarge src.png
small_left  120 50  --top-left --no-enlarge src.png
narrow      640 480 narrow.png
narrow_kept 16  10  --top-left --no-enlarge narrow.png
portrait    640 480 portrait.png
SIZES
# Centred: black at the sides of the portrait, the image in the middle; the
# unenlarged narrow image in the middle of its 16 pixels.
# (A portrait of 300 x 400 is 360 x 480 on the screen, from column 140.)
[ "$(colour_at portrait.pic 139 240)" = "$(colour_at black.pic 8 8)" ] ||
  fail "a portrait is not centred: no black at its left"
[ "$(colour_at portrait.pic 140 240)" = "$(colour_at black.pic 8 8)" ] &&
  fail "a portrait is not centred: black at its left edge"
[ "$(colour_at narrow_kept.pic 1 5)" = "$(colour_at black.pic 8 8)" ] ||
  fail "a narrow image is not centred in 16 pixels"
[ "$(colour_at narrow_kept.pic 8 5)" = "$(colour_at black.pic 8 8)" ] &&
  fail "a narrow image is missing from its 16 pixels"

# WebP, TIFF and JPEG XL, lossless, give the picture that PNG gives (made
# from an 8-bit PNG without gAMA and cHRM, so that each encoder takes the
# same numbers as sRGB).
im src.png -depth 8 -define png:exclude-chunks=gAMA,cHRM,bKGD PNG24:src8.png
encode src8.png -o png8.pic
timeout 60 cwebp -quiet -lossless src8.png -o src.webp
im src8.png src.tif
timeout 60 cjxl -d 0 src8.png src.jxl 2>/dev/null
for f in src.webp src.tif src.jxl; do
  encode "$f" -o "$f.pic"
  cmp -s png8.pic "$f.pic" || fail "$f does not give the picture that PNG gives"
done
# HEIC and AVIF (lossy) come through the same module as WebP, TIFF and JPEG XL.
for f in src.heic src.avif; do
  im src8.png "$f"
  encode "$f" -o "$f.pic"
  well_formed "$f.pic" 640 373
done
# Those readers are werbpic's module werbpic-codecs.so beside it: a werbpic
# without it says so in one line for each such kind and exits 1; the
# common kinds need no module.
mkdir alone
cp "$werbpic" alone/werbpic
for f in src.webp src.tif src.jxl src.heic src.avif; do
  case $f in
    *.webp) kinds="WebP images" ;; *.tif) kinds="TIFF images" ;; *.jxl) kinds="JPEG XL images" ;;
    *) kinds="HEIC and AVIF images" ;;
  esac
  for module in missing broken; do
    [ "$module" = broken ] && echo "not a module" >alone/werbpic-codecs.so
    [ "$module" = missing ] && rm -f alone/werbpic-codecs.so
    status=0
    timeout 60 alone/werbpic encode "$f" -o "alone/$f.pic" 2>err.txt || status=$?
    [ "$status" = 1 ] || fail "$f without the module ($module): exit $status, not 1"
    [ "$module" = missing ] && why="which is missing: " || why="which cannot be loaded: "
    [ "$(wc -l <err.txt)" = 1 ] && grep -q "^werbpic: $f: $kinds need werbpic-codecs.so, $why" err.txt ||
      fail "$f without the module ($module): $(cat err.txt)"
    [ -e "alone/$f.pic" ] && fail "$f without the module ($module): a picture was written"
  done
done
timeout 60 alone/werbpic encode src8.png -o alone/png8.pic || fail "a PNG needs the module"
cmp -s png8.pic alone/png8.pic || fail "a PNG gives another picture without the module"
# A photo stored on its side is turned upright, unless --no-rotate.
im src.png -rotate 270 -orient RightTop side.tif
encode side.tif -o side.pic
cmp -s png.pic side.pic || fail "a TIFF tagged \"rotate 90\" is not turned upright"
encode --no-rotate --top-left --no-enlarge side.tif -o side_kept.pic
well_formed side_kept.pic 50 120

# --frames: a picture of each frame, composited as the file says. Frame 2
# is a blue square on frame 1's red, cleared to transparent (disposal
# background) before frame 3, a green square, which is taken back (disposal
# previous) before frame 4, which adds nothing.
im -size 40x30 xc:red -size 10x10 \( xc:blue -set page +5+5 -set dispose background \) \
  \( xc:lime -set page +20+10 -set dispose previous \) \( xc:none -set page +0+0 \) \
  -set delay 10 anim.gif
encode --frames --top-left --no-enlarge anim.gif -o frames
[ "$(ls frames | wc -l)" = 4 ] || fail "--frames: $(ls frames | wc -l) pictures of 4 frames"
[ "$(colour_at frames/WERB002.PIC 8 8)" = "$(colour_at frames/WERB001.PIC 30 20)" ] &&
  fail "frame 2 lacks its blue square"
[ "$(colour_at frames/WERB003.PIC 8 8)" = "$(colour_at black.pic 8 8)" ] ||
  fail "frame 2's square was not cleared (to transparent, black) for frame 3"
[ "$(colour_at frames/WERB003.PIC 25 15)" = "$(colour_at frames/WERB001.PIC 25 15)" ] &&
  fail "frame 3 lacks its green square"
[ "$(colour_at frames/WERB004.PIC 25 15)" = "$(colour_at frames/WERB001.PIC 25 15)" ] ||
  fail "frame 3's square was not taken back for frame 4"
# A frame after 17 MB of comment, more than the first frame's share of the
# file: --frames reads on to it.
im -size 40x30 xc:red xc:blue -set delay 10 two.gif
timeout 60 python3 - two.gif long.gif <<'PY'
import sys
gif = open(sys.argv[1], "rb").read()
second = gif.index(b"\x21\xf9\x04", gif.index(b"\x21\xf9\x04") + 1)  # frame 2's control block
comment = b"\x21\xfe" + (b"\xff" + b"c" * 255) * 66700 + b"\x00"
open(sys.argv[2], "wb").write(gif[:second] + comment + gif[second:])
PY
encode --frames long.gif -o frames_long
[ "$(ls frames_long | wc -l)" = 2 ] || fail "--frames: $(ls frames_long | wc -l) pictures of a GIF of 2 frames and a long comment"
timeout 60 img2webp -lossless src8.png black.png -o anim.webp >/dev/null 2>&1
encode --frames anim.webp src.png -o frames_webp
[ "$(ls frames_webp | wc -l)" = 3 ] || fail "--frames: an animated WebP and a PNG make $(ls frames_webp | wc -l) pictures, not 3"
cmp -s frames_webp/WERB003.PIC png.pic || fail "--frames: the PNG after the animation is not the last picture"
encode anim.webp -o first.pic
cmp -s first.pic frames_webp/WERB001.PIC || fail "an animated WebP without --frames is not its first frame"
cmp -s png8.pic first.pic || fail "the first frame of an animated WebP is not its image"
cmp -s black.pic frames_webp/WERB002.PIC || fail "the second frame of an animated WebP is not its image"
if encode --frames --start 998 anim.gif -o frames_late 2>err.txt; then
  fail "--frames went past WERB999.PIC"
fi
grep -q "WERB999" err.txt || fail "no clear message for too many frames: $(cat err.txt)"
[ -e frames_late ] && fail "pictures were written although the frames were too many"

# Wrong usage: exit 64 with a message.
for args in "src.png" "-o x.pic" "--width 15 src.png -o x.pic" "--dither fancy src.png -o x.pic" \
  "--quality high src.png -o x.pic" \
  "--start 999 src.png grey.png -o dir" "- - -o dir" "--bogus src.png -o x.pic" \
  "--frames anim.gif -o -"; do
  status=0
  # shellcheck disable=SC2086
  encode $args >/dev/null 2>err.txt </dev/null || status=$?
  [ "$status" = 64 ] || fail "werbpic encode $args: exit $status, not 64"
  [ -s err.txt ] || fail "werbpic encode $args: no message"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "werbpic encode: all cases pass"
