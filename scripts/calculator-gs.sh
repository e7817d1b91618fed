#!/bin/sh
# Runs calculator programs through Ghostscript for comparison with the
# engine's calculator. Input (file or stdin): one case per line, the inputs
# (reals, space-separated, possibly none), a ';', then the program in braces.
# Output: one line per case, the stack bottom first, integers as i<value>,
# reals as r<value> (Ghostscript's reals are single precision, printed with
# all their digits), booleans as true/false; or "error" when the program
# stopped on an error.
#   scripts/calculator-gs.sh cases.txt
set -eu
input=${1:--}
ps=$(mktemp)
trap 'rm -f "$ps"' EXIT
cat > "$ps" <<'PS'
/pr {
  dup type /integertype eq { (i) print ==only } {
    dup type /realtype eq { (r) print ==only } { ==only } ifelse
  } ifelse
} bind def
/case {  % mark inputs... proc
  stopped {
    cleartomark (error) print $error /newerror false put
  } {
    counttomark { counttomark -1 roll pr counttomark 0 gt { ( ) print } if } repeat pop
  } ifelse
  (\n) print
} bind def
PS
cat "$input" | while IFS= read -r line; do
  inputs=${line%%;*}
  program=${line#*;}
  printf 'mark %s %s case\n' "$inputs" "$program" >> "$ps"
done
gs -dNODISPLAY -dNOSAFER -q -dBATCH "$ps" < /dev/null
