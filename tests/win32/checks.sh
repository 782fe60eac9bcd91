# The checks the Windows command-line tests share, sourced by them: run (a Windows program under
# Wine), expect (a result against the one wanted, counted in $failures) and check (pairfold-convert's
# status and message). Needs $source and $convert.
failures=0
run() { "$source/tools/wine-run" "$@"; }
expect() {  # what, got, wanted
  if [ "$2" = "$3" ]; then echo "ok: $1"; else printf 'FAIL: %s:\n  got    [%s]\n  wanted [%s]\n' "$1" "$2" "$3"; failures=$((failures + 1)); fi
}
check() {  # wanted status, wanted stderr, arguments...
  status_wanted=$1; err_wanted=$2; shift 2
  status=0; run "$convert" "$@" >out.txt 2>err.txt || status=$?
  expect "${*:-no arguments} (status)" "$status" "$status_wanted"
  expect "${*:-no arguments} (message)" "$(cat err.txt)" "$err_wanted"
}

# One Wine server for the whole script, started apart from the script's output (a server that a
# program starts inherits that program's pipes, and would hold CTest's) and kept until a minute
# after its last program: a program started just as an idle server exits gets "wine client error:0:
# recvmsg: Connection reset by peer" and dies, which a loaded machine makes likely. It is not ended
# at the script's end, since other tests may share the prefix and run at the same time; a server
# that already runs for the prefix serves instead. Where the prefix is not named, each program's
# own server serves.
keep_one_wine_server() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  mkdir -p "$WINEPREFIX"
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
}
