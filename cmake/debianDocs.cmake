# SPDX-License-Identifier: MIT
# The Debian package's two documents, made from the project's own files:
#
#   pelgen_debian_changelog(<CHANGELOG.md> <version> <maintainer> <output>)
#     Debian's changelog syntax, one entry for each release in CHANGELOG.md.
#   pelgen_debian_copyright(<LICENSE> <output> [STATIC <program>...] [RUNTIME <program>...])
#     Debian's machine-readable copyright format, with the licence's text,
#     naming the programs linked statically (STATIC) or with GCC's runtime
#     linked in statically (RUNTIME) and whose code they hold.
#
# install.cmake includes this file; run as a script it makes either one,
# which is how the tests try it on changelogs of their own:
#
#   cmake -DCHANGELOG=<md> -DVERSION=<x.y.z> -DMAINTAINER=<"Name <address>">
#         -DOUTPUT=<file> -P debianDocs.cmake
#   cmake -DLICENSE=<file> -DOUTPUT=<file> [-DSTATIC=<program;...>] [-DRUNTIME=<program;...>] -P debianDocs.cmake
#
# CHANGELOG.md holds, after its own introduction, an entry a release, the
# newest first: "## <version> (<YYYY-MM-DD>)", then "- " items continued on
# lines that start with two spaces. Anything else in an entry is refused,
# with its line number, rather than given to Debian's tools half understood.

# CMake lists split at ';' and keep '[' ']' pairs together: the text is
# carried in lines with both spelled out and put back when written.
function(_pelgen_text_lines text out)
  string(REPLACE ";" "@pelgen_semicolon@" text "${text}")
  string(REPLACE "[" "@pelgen_open@" text "${text}")
  string(REPLACE "]" "@pelgen_close@" text "${text}")
  string(REGEX REPLACE "\r?\n$" "" text "${text}")
  string(REGEX REPLACE "\r?\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_pelgen_text_restore text out)
  string(REPLACE "@pelgen_semicolon@" ";" text "${text}")
  string(REPLACE "@pelgen_open@" "[" text "${text}")
  string(REPLACE "@pelgen_close@" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The date as Debian's changelog writes it, as date -R does ("Wed, 23 Dec
# 2026 00:00:00 +0000"), or an empty string for a day the calendar does not
# have. Year, month and day come as the heading's digits; `later` is how
# many releases of the same day came before this one, each a minute
# earlier, since Debian wants every entry later than the one below it.
function(_pelgen_changelog_date year month day later out)
  set(${out} "" PARENT_SCOPE)
  math(EXPR y "${year}")
  math(EXPR m "${month}")
  math(EXPR d "${day}")
  set(lengths 31 28 31 30 31 30 31 31 30 31 30 31)
  if(m LESS 1 OR m GREATER 12 OR d LESS 1)
    return()
  endif()
  math(EXPR i "${m} - 1")
  list(GET lengths ${i} length)
  math(EXPR by4 "${y} % 4")
  math(EXPR by100 "${y} % 100")
  math(EXPR by400 "${y} % 400")
  if(m EQUAL 2 AND ((by4 EQUAL 0 AND NOT by100 EQUAL 0) OR by400 EQUAL 0))
    set(length 29)
  endif()
  if(d GREATER length)
    return()
  endif()
  # The weekday by Sakamoto's method: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  list(GET offsets ${i} offset)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} dayName)
  list(GET months ${i} monthName)
  math(EXPR hour "${later} / 60")
  math(EXPR minute "${later} % 60")
  if(hour GREATER 23)
    return()
  endif()
  foreach(part hour minute)
    if(${part} LESS 10)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(${out} "${dayName}, ${day} ${monthName} ${year} ${hour}:${minute}:00 +0000" PARENT_SCOPE)
endfunction()

function(pelgen_debian_changelog changelog version maintainer output)
  file(READ "${changelog}" text)
  _pelgen_text_lines("${text}" lines)
  get_filename_component(name "${changelog}" NAME)
  set(debian "")
  set(entries 0)
  set(items 0)        # in the entry being read
  set(inItem FALSE)
  set(trailer "")
  set(number 0)
  # The day of every release, newest first: releases of one day are told
  # apart by their time.
  set(days "")
  set(heading "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
  foreach(line IN LISTS lines)
    if(line MATCHES "${heading}")
      list(APPEND days "${CMAKE_MATCH_2}${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    _pelgen_text_restore("${line}" plain)
    string(LENGTH "${plain}" length)
    if(line MATCHES "^## ")
      if(NOT line MATCHES "${heading}")
        message(FATAL_ERROR "${name} line ${number}: a release's heading is \"## <version> (<YYYY-MM-DD>)\"")
      endif()
      set(release "${CMAKE_MATCH_1}")
      math(EXPR older "${entries} + 1")
      list(LENGTH days releases)
      set(sameDay "")
      if(older LESS releases)
        list(SUBLIST days ${older} -1 sameDay)
      endif()
      list(FILTER sameDay INCLUDE REGEX "^${CMAKE_MATCH_2}${CMAKE_MATCH_3}${CMAKE_MATCH_4}$")
      list(LENGTH sameDay later)
      _pelgen_changelog_date("${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}" "${later}" date)
      if(date STREQUAL "")
        message(FATAL_ERROR "${name} line ${number}: ${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4} is no date")
      endif()
      if(entries EQUAL 0 AND NOT release STREQUAL version)
        message(FATAL_ERROR "${name}'s newest entry is ${release}, but this is pelgen ${version}: "
          "add an entry for ${version} at the top")
      endif()
      if(entries GREATER 0)
        if(items EQUAL 0)
          message(FATAL_ERROR "${name}: the entry before line ${number} lists no changes")
        endif()
        string(APPEND debian "${trailer}\n")
      endif()
      math(EXPR entries "${entries} + 1")
      set(items 0)
      set(inItem FALSE)
      string(APPEND debian "pelgen (${release}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${maintainer}  ${date}\n")
    elseif(entries EQUAL 0 OR line STREQUAL "")
      # The file's own introduction, and the blank lines around items.
    elseif(line MATCHES "^- [^ ]" OR (inItem AND line MATCHES "^  [^ ]"))
      # Debian's changelog lines fit in 80 columns; each gets two more here.
      if(length GREATER 78)
        message(FATAL_ERROR "${name} line ${number} is longer than 78 characters, which Debian's changelog does not fit")
      endif()
      if(line MATCHES "^- (.*)$")
        string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
        math(EXPR items "${items} + 1")
        set(inItem TRUE)
      else()
        string(APPEND debian "  ${line}\n")
      endif()
    else()
      message(FATAL_ERROR "${name} line ${number}: an entry holds \"- \" items, each continued on lines that "
        "start with two spaces")
    endif()
  endforeach()
  if(entries EQUAL 0)
    message(FATAL_ERROR "${name} has no entry: add \"## ${version} (<YYYY-MM-DD>)\" and its changes")
  endif()
  if(items EQUAL 0)
    message(FATAL_ERROR "${name}: the last entry lists no changes")
  endif()
  string(APPEND debian "${trailer}")
  _pelgen_text_restore("${debian}" debian)
  file(WRITE "${output}" "${debian}")
endfunction()

# The licence's own text after its copyright line, as a field's
# continuation: each line indented by one space, a blank line as " .".
function(pelgen_debian_copyright license output)
  file(READ "${license}" text)
  _pelgen_text_lines("${text}" lines)
  set(holder "")
  set(body "")
  foreach(line IN LISTS lines)
    if(holder STREQUAL "")
      if(line MATCHES "^Copyright \\(c\\) (.+)$")
        set(holder "${CMAKE_MATCH_1}")
      endif()
    elseif(line STREQUAL "")
      if(NOT body STREQUAL "")
        string(APPEND body " .\n")
      endif()
    else()
      string(APPEND body " ${line}\n")
    endif()
  endforeach()
  if(holder STREQUAL "" OR body STREQUAL "")
    get_filename_component(name "${license}" NAME)
    message(FATAL_ERROR "${name} has no \"Copyright (c) ...\" line followed by the licence's text")
  endif()
  # What the programs linked statically carry of others' code.
  cmake_parse_arguments(PARSE_ARGV 2 linked "" "" "STATIC;RUNTIME")
  set(comment "")
  if(linked_STATIC)
    list(JOIN linked_STATIC " and " programs)
    string(APPEND comment " ${programs}: the GNU C Library (LGPL-2.1+) and GCC's runtime\n"
      " libraries (GPL-3+ with the GCC Runtime Library Exception 3.1).\n")
  endif()
  if(linked_RUNTIME)
    list(JOIN linked_RUNTIME " and " programs)
    string(APPEND comment " ${programs}: GCC's runtime libraries (GPL-3+ with the GCC Runtime\n"
      " Library Exception 3.1).\n")
  endif()
  if(NOT comment STREQUAL "")
    string(PREPEND comment "Comment: Linked statically for speed, these programs hold others' code too;\n"
      " its copyright and licences are those of Debian's libc6, libgcc-s1 and\n"
      " libstdc++6 packages.\n")
  endif()
  _pelgen_text_restore("${body}" body)
  file(WRITE "${output}"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: pelgen\n"
    "${comment}"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    "${body}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED CHANGELOG)
    pelgen_debian_changelog("${CHANGELOG}" "${VERSION}" "${MAINTAINER}" "${OUTPUT}")
  else()
    pelgen_debian_copyright("${LICENSE}" "${OUTPUT}" STATIC ${STATIC} RUNTIME ${RUNTIME})
  endif()
endif()
