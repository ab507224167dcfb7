# Writes a text file as DOS reads text: lines ended with CR LF.
#   cmake -DIN=file -DOUT=FILE.TXT -P DosText.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
