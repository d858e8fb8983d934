# bash completion for werbpic. The tables below are all there is to it: a
# new command or option is a new entry.

# Per command, its options.
declare -gA _werbpic_options=(
  [encode]="-o --output -a --append --start -f --force -k --keep-going -r --recursive -v --verbose -w --width --fit --crop -d --dither --quality --no-rotate --frames -h --help"
  [show]="-h --help"
  [check]="-q --quiet -h --help"
  [decode]="-o --output -f --force -h --help"
  [play]="-k --keys -s --shots -f --force -t --trace -h --help"
  [help]=""
)

# Options that take a value, and what the value is: file, dir, or a list of
# words to offer.
declare -gA _werbpic_values=(
  [encode -o]=file [encode --output]=file [encode --start]="" [encode -w]="" [encode --width]=""
  [encode -d]="fs bayer none" [encode --dither]="fs bayer none" [encode --quality]="fast best"
  [decode -o]=file [decode --output]=file
  [play -k]="" [play --keys]="" [play -s]=dir [play --shots]=dir
)

# What the plain arguments of a command are.
declare -gA _werbpic_operands=(
  [encode]=file [show]=dir [check]=file [decode]=file [play]=dir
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
    "") ;;
    *) COMPREPLY=($(compgen -W "$kind" -- "$cur")) ;;
  esac
}
complete -F _werbpic werbpic
