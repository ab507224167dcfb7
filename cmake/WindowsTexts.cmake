# Writes the texts of the Windows zip as Windows text files, lines ended with
# CR LF: the README for Windows users, the licence, and the manual page as
# plain text after a section on what differs on Windows.
#   cmake -DGROFF=groff -DMANUAL=tomescan.1 -DLICENSE=LICENSE -DREADME=README.txt
#         -DWINDOWS_SECTION=manual-windows.txt -DPROJECT_VERSION=1.2.3 -DOUT=dir
#         -P WindowsTexts.cmake

function(write_windows_text path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

file(READ ${LICENSE} licence)
write_windows_text(${OUT}/LICENSE.txt "${licence}")

file(READ ${README} readme)
string(CONFIGURE "${readme}" readme @ONLY)
write_windows_text(${OUT}/README.txt "${readme}")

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
file(READ ${WINDOWS_SECTION} windows_section)
write_windows_text(${OUT}/tomescan.txt "${windows_section}${manual}")
