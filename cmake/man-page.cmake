# Writes a man page for where it is installed: @DOCDIR@ and @DOSDIR@ become
# those folders (in roff, where "-" is "\-"), and without DOS the lines
# between the marks of the real-mode programs go. With GZIP the page is
# compressed, as Debian ships man pages, without a name or a time in it.
#
#   cmake -DIN=page.1 -DOUT=page.1[.gz] -DDOCDIR=… -DDOSDIR=… -DDOS=ON|OFF [-DGZIP=gzip] -P man-page.cmake
file(READ ${IN} page)
if(NOT DOS)
  string(REGEX REPLACE "\\.\\\\\" real-mode programs: begin\n.*\\.\\\\\" real-mode programs: end\n" "" page "${page}")
endif()
foreach(folder DOCDIR DOSDIR)
  string(REPLACE "\\" "\\e" roff "${${folder}}")
  string(REPLACE "-" "\\-" roff "${roff}")
  string(REPLACE "@${folder}@" "${roff}" page "${page}")
endforeach()
if(GZIP)
  file(WRITE ${OUT}.plain "${page}")
  execute_process(COMMAND ${GZIP} -9 -n -c ${OUT}.plain OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
  file(REMOVE ${OUT}.plain)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${OUT}")
  endif()
else()
  file(WRITE ${OUT} "${page}")
endif()
