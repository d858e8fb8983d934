# ImageMagick for the tests, the same calls with ImageMagick 6 (Debian 12:
# convert, compare) and 7 (Debian 13: magick, where convert is an old name
# that may warn on stderr). Sourced.
#   "$IM_CONVERT" ARGS...       converts, as convert does
#   "${IM_COMPARE[@]}" ARGS...  compares, as compare does
#   pixels_differing A B        prints how many pixels of A and B differ;
#                               succeeds only when none does
#   png_complete FILE           whether FILE is a whole PNG (ends with IEND)
if [ -x /usr/bin/magick ]; then
  IM_CONVERT=/usr/bin/magick
  IM_COMPARE=(/usr/bin/magick compare)
elif [ -x /usr/bin/convert ]; then
  # ImageMagick's own, not whatever else is first on the path.
  IM_CONVERT=/usr/bin/convert
  IM_COMPARE=(/usr/bin/compare)
else
  IM_CONVERT=convert
  IM_COMPARE=(compare)
fi

pixels_differing() {
  local out rc=0
  # compare writes the count to stderr: "N" from ImageMagick 6, "N (F)" with
  # the fraction from later 7s; its status is 0 alike, 1 different, 2 error.
  out=$(timeout 20 "${IM_COMPARE[@]}" -metric AE "$1" "$2" null: 2>&1) || rc=$?
  out=${out%% *}
  if [ "$rc" -eq 2 ] || ! [[ $out =~ ^[0-9.e+]+$ ]]; then
    echo "not compared: $out"
    return 2
  fi
  echo "$out"
  [ "$rc" -eq 0 ] && [ "$out" = 0 ]
}

png_complete() {
  [ "$(tail -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 49454e44ae426082 ]
}
