#!/bin/sh
# What an operator would otherwise write: the same rotation and rewrite with mv and awk.
bat="DIZUR${TASK}.BAT"
bak="DIZUR${TASK}.BAK"
rm -f "$bak"
mv "$bat" "$bak" 2>/dev/null
awk 'BEGIN { RS = "\r"; ORS = "" }
NR == 1 {
  line = $0; gsub(/ANONYMOUS/, "PRIVATE", line)
  d = index(line, "_DATE_=")
  if (d) {
    prefix = substr(line, 1, d - 1); fields = line
    while (prefix != "" && substr(fields, 1, length(prefix)) == prefix) fields = substr(fields, length(prefix) + 1)
    n = index(fields, "_NMBR_="); rest = substr(fields, n + 8); e = index(rest, "_")
    tag = e ? substr(rest, 1, e - 1) : rest; sub(/^ +/, "", tag); head = prefix
  } else { head = line; gsub(/ N\/A/, "", head); tag = "P" }
  if (substr(tag, 1, 1) == "P") tag = " PRIVATE"; else if (substr(tag, 1, 1) == "O") tag = " OUT_OF_AREA"
  out = head tag; gsub(/  /, " ", out); printf "%s\r\n", out; done = 1; exit
}
END { if (!done) printf " PRIVATE\r\n" }' "$bak" > "$bat" 2>/dev/null || printf ' PRIVATE\r\n' > "$bat"
