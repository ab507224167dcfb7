#pragma once

// The DOS directory-search services over the host file system: the disk
// transfer address, find first / find next, version and extended error.
// Paths are DOS paths: an optional drive "C:", "\" or "/" between
// directories, each component looked up by DOS name, host name, then host
// name without regard to case.

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::uint8_t attr_read_only = 0x01;
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_volume = 0x08;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_archive = 0x20;

inline constexpr std::uint16_t dos_ok = 0;
inline constexpr std::uint16_t dos_file_not_found = 2;
inline constexpr std::uint16_t dos_path_not_found = 3;
inline constexpr std::uint16_t dos_too_many_open_files = 4;
inline constexpr std::uint16_t dos_access_denied = 5;
inline constexpr std::uint16_t dos_insufficient_memory = 8;
inline constexpr std::uint16_t dos_no_more_files = 18;
// Not DOS's own, which kept every path short: a path past the host's bound
// (Windows' code for it, which no DOS code stands for).
inline constexpr std::uint16_t error_path_too_long = 206;

// The record that find first and find next write at the disk transfer
// address, laid out as DOS lays it out.
#pragma pack(push, 1)
struct FindRecord {
  unsigned char search_data[21];  // the continuation of the search; opaque
  std::uint8_t attribute;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;  // 0xFFFFFFFF for 4 GiB and more
  char name[13];
};
#pragma pack(pop)
static_assert(sizeof(FindRecord) == 43);
// DOS's offsets. The words are in the machine's own byte order, as in DOS's
// record on the PC: they are written and read as fields, never as bytes, and
// the bytes of search_data are composed little-endian by the platform.
static_assert(offsetof(FindRecord, attribute) == 21 && offsetof(FindRecord, time) == 22 &&
              offsetof(FindRecord, date) == 24 && offsetof(FindRecord, size) == 26 &&
              offsetof(FindRecord, name) == 30);

// The process's disk transfer address; at start it points at an area of the
// platform's own, never null.
FindRecord* get_transfer_area();
void set_transfer_area(FindRecord* area);

// The listing's own filter on what a search offers, by the DOS bits of its
// request (`request` without the bits that only the caller knows): with no
// bit asked for, only entries with none of the bits that set an entry apart
// (directory, volume label, system, hidden) pass; otherwise an entry passes
// when it has one of the bits asked for. A read-only file is a plain file,
// as DOS's own find first yields it for attribute 0: guides copied from a CD
// or an archive are read-only and are listed like any other; the archive
// bit does not matter either. The read-ahead opens a file ahead only when
// this passes it, so that it opens nothing the listing would not.
inline bool passes_filter(std::uint8_t entry_attribute, std::uint8_t request) {
  constexpr std::uint8_t special_entry_bits =
      attr_directory | attr_volume | attr_system | attr_hidden;
  if (request == 0) return (entry_attribute & special_entry_bits) == 0;
  return (entry_attribute & request) != 0;
}

// Starts a search for the DOS path pattern (wildcards in its last component
// only) with the DOS attribute rule: plain files always, directories, hidden
// and system entries only when `attribute` asks for them. Returns dos_ok with
// the whole record written at the transfer address, or a DOS error code; a
// failure marks the record's search as ended.
//
// `required` are bits the caller takes an entry only with, as the long-name
// find first of later DOS versions takes them: the search may leave out
// entries without them, so that a search for the directories of a tree need
// not examine its files. The core over a host leaves every such entry out;
// DOS's own find first has no such request and offers them, and the caller
// sets them apart as before.
std::uint16_t find_first(const char* pattern, std::uint8_t attribute, std::uint8_t required = 0);

// Continues the search whose record is at the transfer address (also after
// the record was copied away and back). Returns as find_first; a search that
// has ended finds nothing (dos_no_more_files).
std::uint16_t find_next();

// The search the program makes next, once the running one ends (a walk of a
// tree knows the directory it lists next): the read-ahead may fetch for it
// while the running search has nothing more to fetch, and that search then
// takes what was fetched, as the host gave it during the running search. A
// pattern that names no directory now is passed over. Nothing changes but
// the time; the sequential program and DOS, which read nothing ahead, take
// no notice.
void expect_search(const char* pattern, std::uint8_t attribute);

// Read-ahead for searches, on at start. Off, every search and file call goes
// to the host when it is made, as the sequential program makes them: for
// tests and diagnosis. Only the core over a host has it; the DOS platform,
// which reads nothing ahead, builds no sequential program.
void set_read_ahead(bool enabled);

struct DosVersion {
  std::uint8_t major;
  std::uint8_t minor;
};
DosVersion get_version();

struct ExtendedError {
  std::uint16_t code;  // the last failure's DOS error code, 0 when none
  std::uint8_t error_class;
  std::uint8_t action;
  std::uint8_t locus;
};
// The last failure of a DOS service of this layer.
ExtendedError get_extended_error();

}  // namespace platform
