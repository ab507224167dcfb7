# Writes the licence and the manual page as Windows text files: plain text,
# lines ended with CR LF.
#   cmake -DGROFF=groff -DMANUAL=tomescan.1 -DLICENSE=LICENSE -DOUT=dir -P WindowsTexts.cmake

function(write_windows_text path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

file(READ ${LICENSE} licence)
write_windows_text(${OUT}/LICENSE.txt "${licence}")

# ASCII, with no escape sequences and no overstriking for bold or underline.
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${MANUAL}
                OUTPUT_VARIABLE manual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not format ${MANUAL}")
endif()
# A glyph that ASCII lacks (a bullet) is still struck over: the last
# character struck stands.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" manual "${manual}")
write_windows_text(${OUT}/tomescan.txt "${manual}")
