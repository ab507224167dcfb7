# TOMESCAN.COM: the lister and search over the DOS platform, linked by
# src/platform/dos/com.ld and laid out as the flat file that DOS loads.

# Links a .COM named `com_name` from the sources and libraries given.
function(tomescan_com_program target com_name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} tomescan_system_warnings)
  target_link_options(${target} PRIVATE -T ${TOMESCAN_COM_LINKER_SCRIPT})
  set_target_properties(${target} PROPERTIES SUFFIX ".elf" LINK_DEPENDS ${TOMESCAN_COM_LINKER_SCRIPT})
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}>
                             ${PROJECT_BINARY_DIR}/${com_name}
                     BYPRODUCTS ${PROJECT_BINARY_DIR}/${com_name}
                     VERBATIM)
endfunction()

tomescan_com_program(tomescan_com TOMESCAN.COM SOURCES src/main.cpp LIBRARIES tomescan_lister)
include(cmake/DosPackage.cmake)

if(TOMESCAN_BENCH)
  add_subdirectory(bench/dos)
endif()

if(TOMESCAN_TESTS)
  enable_testing()
  add_subdirectory(tests/dos)
endif()
