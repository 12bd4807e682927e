# bash completion for sorrelwick: subcommands, their options, and file names where a file is due.

_sorrelwick() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  # The subcommand path so far: the words before the cursor that are not options.
  local path="" i w
  for ((i = 1; i < cword; i++)); do
    w=${words[i]}
    case "$path|$w" in
      "|archive" | "|dat" | "|kinematics" | "|sky" | "|replay" | "|snapshot" | "|view" | \
      "archive|build" | "archive|list" | "archive|extract" | \
      "dat|list" | "dat|extract" | "kinematics|build")
        path="${path:+$path }$w"
        ;;
    esac
  done

  local subcommands="" options=""
  case "$path" in
    "") subcommands="archive dat kinematics sky replay snapshot view"
        options="--help --version --jobs --filter --list --json --junit --log-level" ;;
    archive) subcommands="build list extract"; options="--help" ;;
    "archive build") options="--help --id --range --motion-kinematics --no-compress --quiet" ;;
    "archive list") options="--help --json" ;;
    "archive extract") options="--help --namespace --output --all --quiet" ;;
    dat) subcommands="list extract"; options="--help" ;;
    "dat list") options="--help --json" ;;
    "dat extract") options="--help --output --all --quiet" ;;
    kinematics) subcommands="build"; options="--help" ;;
    "kinematics build") options="--help --quiet" ;;
    sky) options="--help --region --time --day --steps --svg --png --date --quiet" ;;
    replay) options="--help --archive --dat --from --summary --keep-going" ;;
    snapshot) options="--help --at --output --archive --dat --quiet --info --json" ;;
    view) options="--help --output --archive --dat --quiet --serve --follow" ;;
  esac

  case "$prev" in
    --log-level)
      COMPREPLY=($(compgen -W "trace debug info warn error critical" -- "$cur"))
      return ;;
    --all)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --jobs | -j | --filter | -f | --id | -i | --range | --time | -t | --steps | -n | --date | --namespace | --at)
      return ;;
  esac

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -n "$subcommands" ]]; then
    COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _sorrelwick sorrelwick
