#pragma once

// The path of the file found last, and the path-text pieces it is made from.
// Text only: nothing here touches a disk. Both "\" and "/" separate
// directories; results use "\" where a separator is put in.

#include <cstddef>
#include <initializer_list>
#include <span>

#include "platform/limits.h"

namespace search {

// A directory piece of the longest token, "\" and an 8.3 name.
inline constexpr std::size_t found_path_size = platform::path_max + platform::dos_name_size;

// The drive and directory of current_spec joined with the name found last;
// empty when no entry is current.
char* found_file_path(std::span<char> out) noexcept;

// Each piece whose buffer is not empty is filled; an empty span stands for a
// piece that is not wanted.
void split_path(const char* path, std::span<char> drive, std::span<char> directory,
                std::span<char> base_name, std::span<char> extension) noexcept;

// Each piece operation returns out; a piece that does not fit out is the empty text.
char* path_drive(const char* path, std::span<char> out) noexcept;
char* path_directory(const char* path, std::span<char> out) noexcept;
char* path_base_name(const char* path, std::span<char> out) noexcept;
char* path_extension(const char* path, std::span<char> out) noexcept;

// Null pieces count as empty. The empty text when the result does not fit.
char* merge_path(const char* drive, const char* directory, const char* base_name,
                 const char* extension, std::span<char> out) noexcept;

const char* skip_blanks(const char* text) noexcept;

// The texts one after another; the empty text when they do not fit.
char* concat_texts(std::span<char> out, std::initializer_list<const char*> texts) noexcept;

}  // namespace search
