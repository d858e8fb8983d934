# Shared by the DOSBox tests (tests/dos_*_test.sh): a C: drive folder per run,
# a DOSBox configuration, the program's exit code passed out through a batch
# file (dosbox itself always exits 0), pictures made byte by byte, and every
# dosbox run under timeout. Sourced; expects WERB_BUILD.

: "${WERB_BUILD:?WERB_BUILD must name the build folder}"
DOS_BIN="$WERB_BUILD/dos"
for prog in WERBSHOW.COM KEYFEED.COM WERBPROB.COM FAULT.COM STATE.COM FONT8.COM GFXMODE.COM \
  CTRLBRK.COM FILEPROB.COM; do
  [ -f "$DOS_BIN/$prog" ] || { echo "FAIL: $DOS_BIN/$prog is not built"; exit 1; }
done
command -v dosbox >/dev/null || { echo "FAIL: dosbox is not installed (scripts/install-deps)"; exit 1; }

DOS_WORK=$(mktemp -d "${TMPDIR:-/tmp}/werb-dosbox.XXXXXX")
DOS_CLEANUP=("rm -rf '$DOS_WORK'")
dos_cleanup() {
  local i
  for ((i = ${#DOS_CLEANUP[@]} - 1; i >= 0; i--)); do eval "${DOS_CLEANUP[i]}" || true; done
}
trap dos_cleanup EXIT

DOS_FAILURES=0
fail() {
  echo "FAIL: $*"
  DOS_FAILURES=$((DOS_FAILURES + 1))
}
finish() {
  if [ "$DOS_FAILURES" -ne 0 ]; then
    echo "$DOS_FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}

# new_drive NAME: a fresh folder to mount as C:, printed.
new_drive() {
  local dir="$DOS_WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "$dir"
}

# picture FILE HEXBYTES...: a picture file of exactly these bytes.
picture() {
  local file=$1
  shift
  timeout 60 perl -e 'binmode STDOUT; print pack("H*", join("", @ARGV))' "$@" >"$file"
}

# full_picture FILE RUN: a 640 x 480 picture of runs of RUN pixels (1 to 16),
# the colours changing from run to run and from band to band of rows.
full_picture() {
  timeout 60 perl -e '
    my ($run) = @ARGV;
    binmode STDOUT;
    print "\x02\x80";
    for my $row (0 .. 479) {
      for my $k (0 .. 640 / $run - 1) {
        print chr(((($row >> 3) + $k) % 16) << 4 | ($run - 1));
      }
    }' "$2" >"$1"
}

# dos_config DRIVE [CYCLES] [CAPTURES]: a configuration that mounts DRIVE as
# C: and runs RUN.BAT from it, then leaves DOSBox.
dos_config() {
  local drive=$1 cycles=${2:-max} captures=${3:-$DOS_WORK/captures}
  cat >"$drive.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
captures=$captures
[cpu]
core=normal
cycles=$cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[midi]
mpu401=none
[autoexec]
mount c "$drive"
c:
call RUN.BAT
exit
CONF
  echo "$drive.conf"
}

# dos_batch DRIVE LINE...: RUN.BAT runs the lines, then writes the exit code
# of the last program run to EXIT.TXT, exactly, through an IF ERRORLEVEL chain.
dos_batch() {
  local drive=$1
  shift
  {
    echo "@ECHO OFF"
    printf '%s\r\n' "$@"
    for ((n = 255; n >= 1; n--)); do printf 'IF ERRORLEVEL %d GOTO X%d\r\n' $n $n; done
    printf 'ECHO 0>C:\\EXIT.TXT\r\nGOTO END\r\n'
    for ((n = 255; n >= 1; n--)); do printf ':X%d\r\nECHO %d>C:\\EXIT.TXT\r\nGOTO END\r\n' $n $n; done
    printf ':END\r\n'
  } >"$drive/RUN.BAT"
}

# run_dosbox CONF SECONDS: DOSBox without a display (SDL's dummy driver, no
# X), killed after SECONDS. A run that does not finish fails.
run_dosbox() {
  local conf=$1 seconds=$2 rc=0
  env -u DISPLAY SDL_VIDEODRIVER=dummy HOME="$DOS_WORK" \
    timeout "$seconds" dosbox -conf "$conf" >"$conf.log" 2>&1 || rc=$?
  if [ "$rc" -eq 124 ]; then
    echo "dosbox did not finish within ${seconds}s (the program hung?)"
    return 1
  fi
  if [ "$rc" -ne 0 ]; then
    echo "dosbox failed with status $rc:"
    tail -5 "$conf.log"
    return 1
  fi
}

# exit_code DRIVE: the exit code that RUN.BAT wrote, or "none".
exit_code() {
  if [ -f "$1/EXIT.TXT" ]; then tr -dc '0-9' <"$1/EXIT.TXT"; else echo none; fi
}

# random_picture FILE WIDTH SEED BYTES: a picture of WIDTH (four hex digits)
# and BYTES pseudo-random run bytes from SEED, written straight to the file
# (too many for the command line of `picture`), so that runs cross row ends
# anywhere.
random_picture() {
  timeout 60 perl -e 'my ($width, $seed, $n) = @ARGV; binmode STDOUT; my $out = pack("H4", $width);
    for (1 .. $n) { $seed = ($seed * 1103515245 + 12345) % 2147483648; $out .= chr(($seed >> 16) & 0xFF) }
    print $out' "$2" "$3" "$4" >"$1"
}
