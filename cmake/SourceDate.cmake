# The date of the source: SOURCE_DATE_EPOCH where the caller sets it (a
# release does, from its commit); else the commit's own date, from the
# record the source archive carries (scripts/lib/source-commit, filled in
# by git archive) or from git. The manual's date and the Debian change log's
# are this date, so the same source gives the same documents. Sets
# ENV{SOURCE_DATE_EPOCH}, which string(TIMESTAMP) then honours.
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/lib/source-commit recorded LIMIT_COUNT 1)
if(recorded MATCHES "^[0-9a-f]+ ([0-9]+)$")
  set(commit_epoch ${CMAKE_MATCH_1})
elseif(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND head MATCHES "^[0-9]+$")
      set(commit_epoch ${head})
    endif()
  endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND DEFINED commit_epoch)
  set(ENV{SOURCE_DATE_EPOCH} ${commit_epoch})
endif()
# "January 2027", as a manual page's date; RFC 5322's, as Debian's change
# log has it.
string(TIMESTAMP URLCAT_MANUAL_DATE "%B %Y" UTC)
string(TIMESTAMP URLCAT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
