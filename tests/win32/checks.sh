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
