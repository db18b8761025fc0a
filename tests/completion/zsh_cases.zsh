# What zsh shows, read by pty_completion_test.zsh: expect <typed> <line after Tab> [<listed>...]
mkdir $cwd/subdir

expect 'basic ' 'basic ' 'sleep -- sleeps forever' 'version -- print version'
expect 'basic sl' 'basic sleep '
expect 'basic sleep --dur' 'basic sleep --duration '
expect 'basic ve' 'basic version '
expect 'basic zz' 'basic zz'
expect 'basic -' 'basic -' '--help -h -- Show this help message'
expect 'basic --he' 'basic --help '
expect 'basic version --h' 'basic version --help '

expect 'logdemo ' 'logdemo ' 'run -- does nothing with the log options' 'version -- print version'
expect 'logdemo run --log-fo' 'logdemo run --log-for' \
  '--log-force-format -- ignore if it is running on a terminal or not' \
  '--log-format -- log format, defaults to text on a terminal and json otherwise'
expect 'logdemo run --log-level ' 'logdemo run --log-level ' 'debug error info warning'
expect 'logdemo run --log-level w' 'logdemo run --log-level warning '
expect 'logdemo run --log-format=' 'logdemo run --log-format=' 'json text'
expect 'logdemo run --log-format=j' 'logdemo run --log-format=json '
expect 'logdemo run --log-format=json --log-l' 'logdemo run --log-format=json --log-level '
# No candidates: file names, also after "=".
expect 'logdemo run --log-fields sub' 'logdemo run --log-fields subdir/'
expect 'logdemo run --log-fields=sub' 'logdemo run --log-fields=subdir/'
