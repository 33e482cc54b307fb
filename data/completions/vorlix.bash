# Completion of the vorlix command line for bash.
_vorlix() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command="" action="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --password-file | --new-password-file | --backup-password-file | --sync-password-file | --keep | --dir | --format) ((i++)) ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${COMP_WORDS[i]}
            elif [[ -z $action ]]; then
                action=${COMP_WORDS[i]}
            fi
            ;;
        esac
    done

    case $prev in
    --password-file | --new-password-file | --backup-password-file | --sync-password-file)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --dir)
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --keep) return ;;
    --format)
        mapfile -t COMPREPLY < <(compgen -W "txt-html encrypted aegis links printable" -- "$cur")
        return
        ;;
    esac

    local help="-h --help --help-all" options="" files=""
    case $command in
    "")
        options="$help -v --version"
        if [[ $cur != -* ]]; then # links and files are for the window
            mapfile -t COMPREPLY < <(compgen -W "import list code export password backup sync" -- "$cur")
            files=yes
        fi
        ;;
    import)
        options="$help --dry-run --password-file --backup-password-file"
        files=yes
        ;;
    list) options="$help --json --password-file" ;;
    code) options="$help --password-file" ;;
    export) options="$help --dir --format --backup-password-file --password-file" ;;
    password)
        options="$help --password-file --new-password-file"
        if [[ -z $action && $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "set change remove" -- "$cur")
        fi
        ;;
    backup)
        options="$help --backup-password-file --keep --password-file"
        if [[ -z $action && $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "setup off now status" -- "$cur")
        elif [[ $action == setup && $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        fi
        ;;
    sync)
        options="$help --sync-password-file --password-file"
        if [[ -z $action && $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "join status now leave" -- "$cur")
        elif [[ $action == join && $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        fi
        ;;
    *) return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ -n $files ]]; then
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -o filenames -F _vorlix vorlix
