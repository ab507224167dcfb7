# Says how large a built file is: cmake -DFILE=PATH -P PrintSize.cmake.
# The release build prints its program's size with it, which depends on the
# compiler and its version, so that no document has to keep the figure.
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message(STATUS "${name}: ${size} bytes")
