# bash completion for cidfilter-explain: the long options that its --help lists.
complete -F _longopt cidfilter-explain
