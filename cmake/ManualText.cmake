# The manual page as plain text with CR LF line ends, for Windows, which has
# no man: cmake -DGROFF=... -DPAGE=urlcat.1 -DOUT=urlcat.txt -P ManualText.cmake
# (groff's UTF-8 output, without hyphenation, colours or overstriking);
# with -DCRLF=OFF, with Linux's line ends.
execute_process(
  COMMAND ${GROFF} -t -man -Tutf8 -rHY=0 -Wbreak -P-cbou ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
if(NOT DEFINED CRLF OR CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${OUT} "${text}")
