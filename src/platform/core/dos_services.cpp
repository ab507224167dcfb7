#include "platform/dos_services.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/ascii.h"
#include "platform/core/core_reset.h"
#include "platform/core/directory_index.h"
#include "platform/core/dos_services.h"
#include "platform/core/host_path.h"
#include "platform/core/index_cache.h"
#include "platform/core/path_resolution.h"
#include "platform/core/read_ahead.h"
#include "platform/core/validity.h"
#include "platform/core/wildcard.h"

namespace platform {
namespace {

// search_data: the compiled pattern, the attribute, the next position and
// the search's id (its context slot and serial), so that a record copied away
// and back continues its search.
constexpr std::size_t data_pattern = 0;
constexpr std::size_t data_attribute = 11;
constexpr std::size_t data_position = 12;
constexpr std::size_t data_context = 16;
constexpr std::size_t data_serial = 17;
static_assert(data_serial + 4 == sizeof(FindRecord::search_data));
static_assert(sizeof(CompiledPattern::fields) == data_attribute - data_pattern);

constexpr std::size_t context_count = 8;
constexpr std::uint8_t no_context = 0xFF;
constexpr std::uint32_t size_field_max = 0xFFFFFFFF;

// DOS extended error classes, suggested actions and loci.
constexpr std::uint8_t class_out_of_resource = 1;
constexpr std::uint8_t class_authorization = 3;
constexpr std::uint8_t class_application = 7;
constexpr std::uint8_t class_not_found = 8;
constexpr std::uint8_t class_media = 11;
constexpr std::uint8_t action_abort = 4;
constexpr std::uint8_t action_reenter_input = 3;
constexpr std::uint8_t locus_unknown = 1;
constexpr std::uint8_t locus_block_device = 2;

// A running search: which directory it reads, and the index it read, with
// the token that says whether that index still stands as it was read.
struct SearchContext {
  std::uint32_t serial;   // the generation its find first started; 0: free
  std::uint8_t required;  // attribute bits an entry must have to be offered
  HostPath directory;
  IndexRef index;
  Token made;
};

struct Continuation {
  CompiledPattern pattern;
  std::uint8_t attribute;
  std::uint32_t position;
  std::uint8_t context;
  std::uint32_t serial;
};

FindRecord default_area;
FindRecord* transfer_area = &default_area;
SearchContext contexts[context_count];
std::size_t next_context = 0;
ExtendedError last_error;

void put_u32(unsigned char* at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t get_u32(const unsigned char* at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return value;
}

void encode(const Continuation& next, unsigned char (&data)[21]) {
  std::memcpy(data + data_pattern, next.pattern.fields, sizeof next.pattern.fields);
  data[data_attribute] = next.attribute;
  put_u32(data + data_position, next.position);
  data[data_context] = next.context;
  put_u32(data + data_serial, next.serial);
}

Continuation decode(const unsigned char (&data)[21]) {
  Continuation next{};
  std::memcpy(next.pattern.fields, data + data_pattern, sizeof next.pattern.fields);
  next.attribute = data[data_attribute];
  next.position = get_u32(data + data_position);
  next.context = data[data_context];
  next.serial = get_u32(data + data_serial);
  return next;
}

// A failure: kept for get_extended_error, and the record's search ends.
void end_search(FindRecord& record, DosError error) {
  note_dos_error(error);
  std::memset(record.search_data, 0, sizeof record.search_data);
  record.search_data[data_context] = no_context;
}

bool has_control_byte(const char* text) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) < 0x20) return true;
  }
  return false;
}

void write_record(FindRecord& record, const Continuation& next, std::string_view name,
                  const EntryInfo& info) {
  FindRecord out{};
  encode(next, out.search_data);
  out.attribute = info.attribute;
  out.time = info.stamp.time;
  out.date = info.stamp.date;
  out.size = info.size > size_field_max ? size_field_max : static_cast<std::uint32_t>(info.size);
  name.copy(out.name, sizeof out.name - 1);
  record = out;
}

// True when a search with the attribute and the required bits offers an
// entry of the attribute.
bool taken(std::uint8_t entry_attribute, std::uint8_t attribute, std::uint8_t required) {
  return offered(entry_attribute, attribute) && (entry_attribute & required) == required;
}

// Offers the next entry from the continuation's position on. A search that
// requires directories passes the entries the enumeration told are none
// without asking for their facts: a walk of a tree asks nothing of its files.
DosError continue_search(DirectoryIndex& index, Continuation& next, std::uint8_t required,
                         FindRecord& record) {
  read_ahead::follow(index, next.pattern, next.attribute, next.position);
  const std::uint32_t length = search_length(index);
  const bool directories_only = (required & attr_directory) != 0;
  for (std::uint32_t position = next.position; position < length; ++position) {
    if (!matches_laid_out(next.pattern, search_name(index, position))) continue;
    const std::uint32_t id = search_entry(index, position);
    if (directories_only && index.types[id] == host::EntryType::other) continue;
    EntryInfo info{};
    if (read_ahead::entry_info(index, id, info) != DosError::none ||
        !taken(info.attribute, next.attribute, required)) {
      continue;
    }
    next.position = position + 1;
    read_ahead::offer(index, id);
    write_record(record, next, entry_dos_name(index, id), info);
    return DosError::none;
  }
  // A directory read only partway ends its search with the failure, once
  // every entry read before it was offered.
  return index.read_error != DosError::none ? index.read_error : DosError::no_more_files;
}

// A name without wildcards may be a host name, looked up `from` there; that
// entry is then the search's only match, and when the attribute does not
// offer it (a directory, a hidden file), there is none. None when no entry
// has that host name; else the search's answer.
std::optional<DosError> find_by_host_name(DirectoryIndex& index, std::string_view name,
                                          LookupFrom from, std::uint8_t attribute,
                                          std::uint8_t required, FindRecord& record) {
  std::uint32_t id = 0;
  EntryInfo info{};
  if (!find_entry(index, name, from, id) || entry_info(index, id, info) != DosError::none ||
      entry_dos_name(index, id).empty()) {
    return std::nullopt;
  }
  if (!taken(info.attribute, attribute, required)) return DosError::no_more_files;
  Continuation ended{};
  ended.context = no_context;
  write_record(record, ended, entry_dos_name(index, id), info);
  return DosError::none;
}

// A directory that may be searched but not read has no index: a name
// without wildcards finds the entry of exactly that host name there, alone,
// under the name as given (no DOS name can be made without reading the
// directory), so that the path built from it leads to the same entry.
DosError find_unindexed(const HostPath& directory, std::string_view name, std::uint8_t attribute,
                        std::uint8_t required, FindRecord& record) {
  HostPath named;
  copy_path(named, directory);
  EntryInfo info{};
  if (name.size() >= sizeof record.name || !append_component(named, name)) {
    return DosError::file_not_found;
  }
  // A directory that may not be searched either refuses the name itself.
  const DosError error = host::path_info(named.text, info);
  if (error != DosError::none) return error;
  if (!taken(info.attribute, attribute, required)) return DosError::no_more_files;
  Continuation ended{};
  ended.context = no_context;
  write_record(record, ended, name, info);
  return DosError::none;
}

DosError start_search(const char* pattern, std::uint8_t attribute, std::uint8_t required,
                      std::uint32_t serial, FindRecord& record) {
  if (pattern == nullptr || has_control_byte(pattern)) return DosError::file_not_found;
  DosPath path{};
  DosError error = split_dos_path(pattern, path);
  if (error != DosError::none) return error;
  Continuation next{};
  if (!compile_pattern(path.name, next.pattern)) return DosError::file_not_found;
  next.context = static_cast<std::uint8_t>(next_context);
  next_context = (next_context + 1) % context_count;
  SearchContext& context = contexts[next.context];
  context.serial = 0;
  error = resolve_directory(path, context.directory);
  if (error == DosError::none)
    error = open_index(context.directory, context.index, IndexUse::search);
  if (error == DosError::access_denied && !has_wildcards(path.name) && !path.name.empty()) {
    keep_searched_directory(path, context.directory);
    return find_unindexed(context.directory, path.name, attribute, required, record);
  }
  if (error != DosError::none) return error;
  keep_searched_directory(path, context.directory);
  context.serial = serial;
  context.required = required;
  context.made = index_token();
  next.attribute = attribute;
  next.serial = serial;
  DirectoryIndex& index = index_in(context.index);
  // A name typed exactly finds that entry: "dos5.NG" beside "DOS5.ng", whose
  // DOS name DOS5.NG is, is the file of that name. "guide1000.ng" names that
  // file (also without regard to case), never GUIDE100.NG, which its name
  // cut to 8 characters would match; only a name that names no host entry
  // is cut and matched as DOS does.
  if (!has_wildcards(path.name)) {
    const LookupFrom from =
        is_dos_valid_name(path.name) ? LookupFrom::exact : LookupFrom::host_name;
    if (const std::optional<DosError> found =
            find_by_host_name(index, path.name, from, attribute, required, record)) {
      return *found;
    }
  }
  error = continue_search(index, next, required, record);
  // A name without wildcards that no entry has is not there at all: file not
  // found, as DOS says it; one whose entry the attribute does not offer (a
  // directory, a FIFO) finds no more files.
  std::uint32_t id = 0;
  if (error == DosError::no_more_files && !has_wildcards(path.name) && !path.name.empty() &&
      !is_dot_name(path.name) && !find_entry(index, path.name, LookupFrom::dos_name, id)) {
    error = DosError::file_not_found;
  }
  return error;
}

DosError resume_search(FindRecord& record) {
  Continuation next = decode(record.search_data);
  if (next.context >= context_count || next.serial == 0) return DosError::no_more_files;
  const SearchContext& context = contexts[next.context];
  if (context.serial != next.serial) return DosError::no_more_files;
  IndexRef ref = context.index;
  if (!still_current(context.made)) {
    // The directory may have been read again since: its index as it stands
    // now, checked once per generation, goes on after the name last found.
    // A directory that can no longer be read ends the search with that failure.
    const DosError error = open_index(context.directory, ref, IndexUse::search);
    if (error != DosError::none) return error;
    const char* name_end = std::find(record.name, record.name + sizeof record.name, '\0');
    next.position = search_position_after(index_in(ref), std::string_view(record.name, name_end));
  }
  return continue_search(index_in(ref), next, context.required, record);
}

}  // namespace

bool offered(std::uint8_t entry_attribute, std::uint8_t request) {
  // Entries that a search offers only when its attribute asks for them.
  constexpr std::uint8_t offered_on_request = attr_hidden | attr_system | attr_directory;
  return (entry_attribute & offered_on_request & ~request) == 0;
}

FindRecord* get_transfer_area() {
  return transfer_area;
}

void set_transfer_area(FindRecord* area) {
  transfer_area = area != nullptr ? area : &default_area;
}

std::uint16_t find_first(const char* pattern, std::uint8_t attribute, std::uint8_t required) {
  FindRecord& record = *transfer_area;
  const DosError error = start_search(pattern, attribute, required, start_generation(), record);
  if (error != DosError::none) end_search(record, error);
  return dos_code(error);
}

void expect_search(const char* pattern, std::uint8_t attribute) {
  // A search for directories opens no file: nothing is fetched ahead for it.
  // Where nothing would be fetched, the directory is not looked for: the
  // sequential program makes its host calls when the search makes them.
  if (!read_ahead::takes_expectations() || pattern == nullptr || has_control_byte(pattern) ||
      (attribute & attr_directory) != 0) {
    return;
  }
  DosPath path{};
  CompiledPattern compiled{};
  HostPath directory;
  IndexRef index{};
  // A name without wildcards is looked up by its host name, not searched.
  if (split_dos_path(pattern, path) != DosError::none || !has_wildcards(path.name) ||
      !compile_pattern(path.name, compiled) ||
      resolve_directory(path, directory) != DosError::none ||
      open_index(directory, index) != DosError::none) {
    return;
  }
  read_ahead::expect(index_in(index), compiled, attribute);
}

std::uint16_t find_next() {
  FindRecord& record = *transfer_area;
  const DosError error = resume_search(record);
  if (error != DosError::none) end_search(record, error);
  return dos_code(error);
}

DosVersion get_version() {
  return {5, 0};
}

void reset_dos_services() {
  for (SearchContext& context : contexts) context.serial = 0;
  next_context = 0;
  last_error = {};
}

ExtendedError get_extended_error() {
  return last_error;
}

void note_dos_error(DosError error) {
  const std::uint16_t code = dos_code(error);
  switch (error) {
    case DosError::access_denied:
      last_error = {code, class_authorization, action_reenter_input, locus_block_device};
      break;
    case DosError::too_many_open_files:
    case DosError::insufficient_memory:
      last_error = {code, class_out_of_resource, action_abort, locus_unknown};
      break;
    case DosError::invalid_handle:
      last_error = {code, class_application, action_abort, locus_unknown};
      break;
    case DosError::read_fault:
    case DosError::general_failure:
      last_error = {code, class_media, action_abort, locus_block_device};
      break;
    default:
      last_error = {code, class_not_found, action_reenter_input, locus_block_device};
      break;
  }
}

}  // namespace platform
