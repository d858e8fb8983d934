# bash completion for werbpic. The tables below are all there is to it: a
# new command or option is a new entry.

# Per command, its options.
declare -gA _werbpic_options=(
  [encode]="-o --output --start --force --width --fit --crop --dither --quality --no-rotate --frames --help"
  [decode]="-o --force --help"
  [check]="-q --quiet --help"
  [play]="--keys --shots --trace --help"
)

# Options that take a value, and what the value is: file, dir, or a list of
# words to offer.
declare -gA _werbpic_values=(
  [encode -o]=file [encode --output]=file [encode --start]="" [encode --width]=""
  [encode --dither]="fs bayer none" [encode --quality]="fast best"
  [decode -o]=file
  [play --keys]="" [play --shots]=dir
)

# What the plain arguments of a command are.
declare -gA _werbpic_operands=(
  [encode]=file [decode]=file [check]=file [play]=dir
)

_werbpic() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "${!_werbpic_options[*]} --help" -- "$cur"))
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
    "") ;;
    *) COMPREPLY=($(compgen -W "$kind" -- "$cur")) ;;
  esac
}
complete -F _werbpic werbpic
