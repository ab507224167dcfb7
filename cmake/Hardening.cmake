# The hardening a Debian package is built with (dpkg-buildflags with
# hardening=+all): fortified library calls, stack protector, stack-clash
# protection, control-flow protection where the machine has it, a
# position-independent executable, RELRO and immediate binding. For every
# target of an optimised Linux build: fortification needs the optimiser, and
# the sanitizers and the fuzzer bring checks of their own.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# A compiler that fortifies by default would warn of the redefinition.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
                    -Wformat -Werror=format-security)
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "tomescan_has${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(-Wl,-z,relro -Wl,-z,now)

# The compilers' notes of their versions, which a package does not need.
function(tomescan_strip_comment target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
                     VERBATIM)
endfunction()
