# What the build files of each CMake generator can carry in a path, for the
# datatools build helpers (datatoolsHelpers.cmake): a table of the characters
# they cannot, the check that refuses such a path when the project is
# configured, and a path's form as one item of a list.

include_guard(GLOBAL)

# The table lives in a function, never in a variable: a variable set here
# would hold only in the folder that included this file first.

# In out_table, what a path in a step cannot hold, one character a line: the
# character; who cannot carry it: "cmake" (CMake itself, anywhere), "all"
# (every generator on a POSIX host, where commands run in a shell), "make"
# (the Makefile generators) or "ninja"; in "any" path of the step or in the
# generated files' "output" paths only; and why. Found with the real build
# tools and compilers; tests/cmake_routes.sh reads this table to know what
# each generator must refuse. Text, not a list: a list would split at ';' and
# hold a '[' open across entries.
function(_datatools_uncarried_table out_table)
  set(${out_table} [==[
\  all    any     CMake takes a backslash in a path for a folder separator
[  all    any     CMake leaves it unquoted in the command, and the shell expands it as a pattern
?  all    any     CMake leaves it unquoted in the command, and the shell expands it as a pattern
|  all    any     Ninja has no escape for it in a rule, and CMake splits the path there
#  cmake  output  CMake refuses it in a step's outputs
<  cmake  output  CMake refuses it in a step's outputs
>  cmake  output  CMake refuses it in a step's outputs
;  cmake  output  CMake splits a target's sources there
;  make   any     Make ends a rule's prerequisites there
:  make   any     Make takes it for a rule's separator
*  make   any     Make expands it as a pattern in a rule
$  make   output  the Makefiles CMake writes for such a folder do not work
=  make   output  the Makefiles CMake writes for such a folder do not work
%  make   output  Make takes a target that holds it for a pattern
"  make   output  the Makefiles CMake writes for such a folder do not work
"  ninja  output  Ninja cannot read it in the compiler's list of a source's headers
&  ninja  output  Ninja cannot read it in the compiler's list of a source's headers
'  ninja  output  Ninja cannot read it in the compiler's list of a source's headers
*  ninja  output  Ninja cannot read it in the compiler's list of a source's headers
^  ninja  output  Ninja cannot read it in the compiler's list of a source's headers
`  ninja  output  Ninja cannot read it in the compiler's list of a source's headers
]==] PARENT_SCOPE)
endfunction()

# In out_why, why the generators of family ("make", "ninja" or "other") cannot
# carry character in a path of role ("input" or "output"); empty when they can.
function(_datatools_uncarried character family role out_why)
  _datatools_uncarried_table(table)
  while(NOT table STREQUAL "")
    string(FIND "${table}" "\n" end)
    string(SUBSTRING "${table}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${table}" ${end} -1 table)
    string(SUBSTRING "${line}" 0 1 entry_character)
    string(REGEX MATCH "^. +([a-z]+) +([a-z]+) +(.*)$" parsed "${line}")
    set(who "${CMAKE_MATCH_1}")
    set(roles "${CMAKE_MATCH_2}")
    if(entry_character STREQUAL character AND (roles STREQUAL "any" OR role STREQUAL "output")
       AND (who STREQUAL "cmake" OR who STREQUAL family OR (who STREQUAL "all" AND NOT CMAKE_HOST_WIN32)))
      set(${out_why} "${CMAKE_MATCH_3}" PARENT_SCOPE)
      return()
    endif()
  endwhile()
  set(${out_why} "" PARENT_SCOPE)
endfunction()

# Stops with a message naming the path, the character and the generator when
# the build files this generator writes cannot name the path exactly, so that
# a step never builds and then misses a change, and says which generator can.
# role is "input" or "output".
function(_datatools_check_path helper what path role)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 controls)
  string(REGEX MATCH "[${controls}]" control "${path}")
  if(control)
    message(FATAL_ERROR "${helper}: ${what} '${path}' holds a control character, which no build file can carry.")
  endif()
  set(family other)
  if(CMAKE_GENERATOR MATCHES "Makefiles$")
    set(family make)
  elseif(CMAKE_GENERATOR MATCHES "^Ninja")
    set(family ninja)
  endif()
  _datatools_uncarried_table(table)
  while(NOT table STREQUAL "")
    string(SUBSTRING "${table}" 0 1 character)
    string(FIND "${table}" "\n" end)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${table}" ${end} -1 table)
    string(FIND "${path}" "${character}" at)
    if(at LESS 0)
      continue()
    endif()
    _datatools_uncarried("${character}" ${family} ${role} why)
    if(NOT why)
      continue()
    endif()
    set(others "no generator can: rename the path.")
    foreach(other IN ITEMS "ninja|Ninja" "make|Unix Makefiles")
      string(REPLACE "|" ";" other "${other}")
      list(GET other 0 other_family)
      list(GET other 1 other_name)
      _datatools_uncarried("${character}" ${other_family} ${role} other_why)
      if(NOT other_family STREQUAL family AND NOT other_why)
        set(others "the ${other_name} generator can.")
      endif()
    endforeach()
    message(FATAL_ERROR "${helper}: ${what} '${path}' holds '${character}', which the ${CMAKE_GENERATOR} "
                        "generator cannot carry (${why}); ${others}")
  endwhile()
endfunction()

# A path as one item of a list (a step's DEPENDS, or arguments gathered
# before they go into a COMMAND), where CMake would split it at ';'. Never
# as a COMMAND's argument in its own right: VERBATIM would pass the backslash on.
function(_datatools_list_item path out_item)
  string(REPLACE ";" "\\;" item "${path}")
  set(${out_item} "${item}" PARENT_SCOPE)
endfunction()
