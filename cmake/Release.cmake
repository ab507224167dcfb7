# The facts of a release, each kept in one place: the version in project(),
# the date and the notes in CHANGELOG.md, the licence in LICENSE. The manual
# page and the Debian files are made from them here.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)

# The first entry of CHANGELOG.md, "## VERSION - YYYY-MM-DD", must be the
# version of project(); its date is the release date.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md tomescan_changelog)
if(NOT tomescan_changelog MATCHES "\n## ([^ \n]+) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n")
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## VERSION - YYYY-MM-DD\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md begins with version ${CMAKE_MATCH_1}, "
                      "project() says ${PROJECT_VERSION}: add the entry for ${PROJECT_VERSION}")
endif()
set(TOMESCAN_RELEASE_DATE ${CMAKE_MATCH_2})

configure_file(${PROJECT_SOURCE_DIR}/man/tomescan.1.in ${PROJECT_BINARY_DIR}/man/tomescan.1 @ONLY)

# tomescan_rfc2822_date(OUT YYYY-MM-DD): "Thu, 24 Dec 2026 00:00:00 +0000".
function(tomescan_rfc2822_date out date)
  string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" unused "${date}")
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  # Day of the week by Sakamoto's method, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  string(REGEX REPLACE "^.*-" "" day_text "${date}")
  set(${out} "${weekday_name}, ${day_text} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# tomescan_debian_changelog(FILE MAINTAINER): CHANGELOG.md in the format of a
# Debian changelog. An entry's "- " items become "  * ", their continuation
# lines keep their place under the text.
function(tomescan_debian_changelog file maintainer)
  # Split into lines; a semicolon in the text must not split a list item.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${tomescan_changelog}")
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) - ([0-9-]+)$")
      tomescan_rfc2822_date(when ${CMAKE_MATCH_2})
      string(APPEND result "${trailer}${PROJECT_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${maintainer}  ${when}\n\n")
    elseif(trailer STREQUAL "")
      # The introduction before the first entry.
    elseif(line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "CHANGELOG.md: an entry line is neither \"- item\" nor its "
                          "continuation indented by two blanks: ${line}")
    endif()
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  string(APPEND result "${trailer}")
  string(REPLACE "${semicolon}" ";" result "${result}")
  file(WRITE ${file} "${result}")
endfunction()

# tomescan_debian_copyright(FILE CONTACT): LICENSE as a machine-readable
# Debian copyright file.
function(tomescan_debian_copyright file contact)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n")
    message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line")
  endif()
  set(holder ${CMAKE_MATCH_1})
  # The licence text proper starts after the copyright line; in the file's
  # format its lines are indented by a blank and an empty line is " .".
  string(FIND "${license}" "Permission" start)
  string(SUBSTRING "${license}" ${start} -1 terms)
  string(STRIP "${terms}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  file(WRITE ${file}
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: TOMESCAN\n"
       "Upstream-Contact: ${contact}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holder}\n"
       "License: Expat\n"
       " ${terms}\n")
endfunction()
