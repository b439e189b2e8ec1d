# Writes a text in DOS's form: every line ended by CR LF, the last one too.
#
#   cmake -DIN=text -DOUT=TEXT.TXT -P dos-text.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
