# bash completion for werbpic. The tables below are all there is to it: a
# new command or option is a new entry.

# Per command, its options.
declare -gA _werbpic_options=(
  [encode]="-o --output -a --append --start -f --force -k --keep-going --split -r --recursive -v --verbose -w --width --fit --crop --no-enlarge --top-left -d --dither --quality --no-rotate --frames -h --help"
  [show]="-r --recursive --delay --shuffle --seed --start-at -w --width --fit --crop --no-enlarge --top-left -d --dither --quality --no-rotate -h --help"
  [check]="-q --quiet -h --help"
  [decode]="-o --output -f --force -h --help"
  [play]="-k --keys -s --shots -f --force -t --trace -h --help"
  [help]=""
)

# Options that take a value, and what the value is: file, dir, keys (a
# comma-separated list of key names), or a list of words to offer.
declare -gA _werbpic_values=(
  [encode -o]=file [encode --output]=file [encode --start]="" [encode -w]="" [encode --width]=""
  [encode -d]="fs bayer none" [encode --dither]="fs bayer none" [encode --quality]="fast best"
  [decode -o]=file [decode --output]=file
  [show -w]="" [show --width]="" [show --delay]="" [show --seed]="" [show --start-at]=""
  [show -d]="fs bayer none" [show --dither]="fs bayer none" [show --quality]="fast best"
  [play -k]=keys [play --keys]=keys [play -s]=dir [play --shots]=dir
)

# The key names of play --keys (besides single characters and 0xNNNN words).
_werbpic_keys="esc space enter tab backspace f1 f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 up down left right home end pgup pgdn ins del ctrl-c ctrl-break"
# The image files encode and show read, by their extensions (any case).
_werbpic_images='@(png|jpg|jpeg|gif|bmp|pbm|pgm|ppm|pnm|pam|webp|tif|tiff|heic|heif|avif|jxl)'


# What the plain arguments of a command are.
declare -gA _werbpic_operands=(
  [encode]=image [show]=image [check]=file [decode]=file [play]=dir
  [help]="encode show check decode play"
)

_werbpic() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "${!_werbpic_options[*]} --help --version" -- "$cur"))
    return
  fi
  local command=${COMP_WORDS[1]}
  [ -n "${_werbpic_options[$command]+set}" ] || return
  local kind
  if [ -n "${_werbpic_values[$command $prev]+set}" ]; then
    kind=${_werbpic_values[$command $prev]}
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${_werbpic_options[$command]}" -- "$cur"))
    return
  else
    kind=${_werbpic_operands[$command]}
  fi
  case $kind in
    file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")) ;;
    dir) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
    image)
      # Folders, and files whose extension is an image's.
      compopt -o filenames 2>/dev/null
      local f
      COMPREPLY=($(compgen -d -- "$cur"))
      while IFS= read -r f; do
        [ -n "$f" ] && [ ! -d "$f" ] && [[ ${f,,} == *.$_werbpic_images ]] && COMPREPLY+=("$f")
      done < <(compgen -f -- "$cur")
      ;;
    keys)
      # The name after the last comma; the ones before kept.
      local before="" word=$cur
      [[ $cur == *,* ]] && before=${cur%,*}, word=${cur##*,}
      COMPREPLY=($(compgen -P "$before" -W "$_werbpic_keys" -- "$word"))
      ;;
    "") ;;
    *) COMPREPLY=($(compgen -W "$kind" -- "$cur")) ;;
  esac
}
complete -F _werbpic werbpic
