# SPDX-License-Identifier: MIT
# filter.awk -- Doxygen's input filter for our headers: their comments are plain // comments, as
# everywhere in the tree, and this makes them documentation on the way in.
#   the opening block ("// name.h -- what it is")   the file's documentation
#   // ---- banners and the section text between     a named group of the members below it
#   a comment line above a declaration               documents it (///)
#   code  // text                                    documents that line's member (///<)
#   a comment line continuing a trailing comment     continues it
#   T a = 1, b = 2;   (one declaration, many names)  one declaration a name, the later ones
#                                                    with the first one's documentation
# A backslash in a comment is a backslash (DOS paths), not a Doxygen command.
function lead(s) { match(s, /^[ \t]*/); return RLENGTH }
function quotes(s) { return gsub(/"/, "", s) }   # a // inside a string is no comment
function doc(s) { gsub(/\\/, "\\\\\\\\", s); return s }
# The top-level commas of a declaration (none inside (), [] or {}) into parts[1..n].
function split_top(s, parts,    i, c, depth, n, start) {
  n = 0; depth = 0; start = 1
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (c ~ /[([{]/) depth++
    else if (c ~ /[)\]}]/) depth--
    else if (c == "," && depth == 0) { parts[++n] = substr(s, start, i - start); start = i + 1 }
  }
  parts[++n] = substr(s, start)
  return n
}
# Prints a declaration, one declaration a name. A name without a comment of its own takes the
# documentation of the first name of its declaration, or of the first documented constant or
# variable of its paragraph: a comment above a run of them is the run's.
function print_decl(code, comment, documented,    parts, n, i, first, type, name, ind, src) {
  n = split_top(code, parts)
  if (code ~ /^[ \t]*(using|return|#|typedef)/) {
    print code (comment != "" ? "  ///< " comment : "")
    return
  }
  if (code ~ /\(/ && code !~ /=/ || code ~ /\)[ \t]*(const)?[ \t]*;/) {   # a routine
    print code (comment != "" ? "  ///< " comment : "")
    return
  }
  ind = substr(code, 1, lead(code))
  first = parts[1]
  name = first
  sub(/[ \t]*(=.*|\[.*|;[ \t]*)$/, "", name)
  if (!match(name, /[A-Za-z_][A-Za-z0-9_]*$/)) { print code; return }
  type = substr(name, 1, RSTART - 1)
  name = substr(name, RSTART)
  sub(/^[ \t]*/, "", type)
  documented = documented || comment != ""
  src = documented ? name : para
  if (documented && para == "") para = name
  if (!documented && src != "") print ind "/// @copydoc " src
  sub(/;[ \t]*$/, "", first)
  print ind type substr(first, lead(first) + length(type) + 1) ";" (comment != "" ? "  ///< " comment : "")
  for (i = 2; i <= n; i++) {
    sub(/^[ \t]*/, "", parts[i])
    sub(/;[ \t]*$/, "", parts[i])
    if (src != "") print ind "/// @copydoc " src
    print ind type parts[i] ";"
  }
}

BEGIN { para = ""; prevdoc = 0; head = 1; banner = 0; group = 0; trailing = 0; trailcol = -1 }
{
  line = $0
  if (head) {
    if (line ~ /^\/\//) {
      if (head == 1) { print "/// @file"; sub(/^\/\/ *[A-Za-z0-9_]+\.h -- /, "/// ", line) }
      else sub(/^\/\//, "///", line)
      head = 2
      print line
      next
    }
    head = 0
  }
  if (line ~ /^[ \t]*\/\/ ?-----/) {
    banner = !banner
    trailing = 0
    if (banner) { if (group) print "/** @} */"; group = 0; title = 1 }
    else if (group) print "/** @{ */"
    else print "//"
    next
  }
  if (banner) {
    text = line
    sub(/^[ \t]*\/\/ ?/, "", text)
    if (title && text != "") {   # the title is the text up to its first . ( : or ,
      name = text
      sub(/[.(:,].*$/, "", name)
      print "/// @name " name
      group = 1
      title = 0
      sub(/[ \t]+$/, "", name)
      if (name == text) next   # a title alone
    }
    print "/// " doc(text)
    next
  }
  if (line ~ /^[ \t]*$/) { para = ""; prevdoc = 0; trailing = 0; print line; next }
  if (line ~ /^[ \t]*\/\//) {
    if (!prevdoc && !trailing) para = ""
    if (trailing && lead(line) > 0 && lead(line) >= trailcol - 2) sub(/\/\/ ?/, "///< ", line)
    else { sub(/\/\//, "///", line); trailing = 0; prevdoc = 1 }
    print doc(line)
    next
  }
  trailing = 0
  # A declaration of several lines is taken whole.
  if (pending != "") { line = pending " " substr(line, lead(line) + 1); pending = "" }
  if (line ~ /^[ \t]*(constexpr|extern) / && line !~ /;/) { pending = line; next }
  comment = ""
  if (match(line, /[^ \t\/][ \t]*\/\/ /) && quotes(substr(line, 1, RSTART)) % 2 == 0) {
    trailcol = RSTART + RLENGTH - 3
    comment = doc(substr(line, trailcol + 3))
    line = substr(line, 1, RSTART)
    trailing = 1
  }
  if (line ~ /;[ \t]*$/ && line !~ /\{/) print_decl(line, comment, prevdoc)
  else print line (comment != "" ? "  ///< " comment : "")
  prevdoc = 0
}
END { if (group) print "/** @} */" }
