#include "lister/catalogue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/glyphs.h"
#include "platform/limits.h"
#include "platform/text_library.h"
#include "platform/utf8.h"
#include "search/spec_search.h"

namespace lister {

namespace {

// A line is written in pieces, whatever its length, into the output's own
// buffer: nothing is allocated.
struct JsonWriter {
  bool ascii_only;  // every character past ASCII escaped
};

void put(JsonWriter& /*out*/, std::string_view text) {
  platform::write_utf8(text);
}

constexpr char hex_digits[] = "0123456789abcdef";

// "\u" and four hexadecimal digits of the UTF-16 unit.
void put_unit_escape(JsonWriter& out, std::uint32_t unit) {
  const char escape[] = {'\\',
                         'u',
                         hex_digits[(unit >> 12) & 0xF],
                         hex_digits[(unit >> 8) & 0xF],
                         hex_digits[(unit >> 4) & 0xF],
                         hex_digits[unit & 0xF]};
  put(out, std::string_view(escape, sizeof escape));
}

// One well-formed character: as its UTF-8 bytes, or escaped where JSON
// needs it, where it could act on a terminal (every control character, the
// tab and the line ends among them, as \u00XX), or where the output takes
// ASCII alone.
void put_character(JsonWriter& out, std::uint32_t code) {
  if (code == '"' || code == '\\') {
    const char escaped[] = {'\\', static_cast<char>(code)};
    put(out, std::string_view(escaped, sizeof escaped));
  } else if (platform::is_control_character(code) || (code >= 0x80 && out.ascii_only)) {
    if (code >= 0x10000) {
      put_unit_escape(out, 0xD800 + ((code - 0x10000) >> 10));
      code = 0xDC00 + ((code - 0x10000) & 0x3FF);
    }
    put_unit_escape(out, code);
  } else {
    char utf8[4];
    put(out, std::string_view(utf8, platform::utf8_encode(code, utf8)));
  }
}

// UTF-8 text, each byte that starts no character as \udcXX.
void put_utf8_characters(JsonWriter& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Character character = platform::utf8_character_at(text, at);
    if (character.valid) {
      put_character(out, character.code);
    } else {
      put_unit_escape(out, 0xDC00 + character.code);
    }
    at += character.length;
  }
}

// Code page 437 text, each byte as its glyph.
void put_code_page_characters(JsonWriter& out, std::string_view text) {
  for (const char c : text) {
    put_character(out, platform::cp437_code_points[static_cast<unsigned char>(c)]);
  }
}

// Text of a guide, or null when there is none.
void put_guide_text(JsonWriter& out, std::string_view text, bool present = true) {
  if (!present) {
    put(out, "null");
    return;
  }
  put(out, "\"");
  put_code_page_characters(out, text);
  put(out, "\"");
}

// A member whose value is a name, a path or the spec: the platform's own
// text. `key` is what goes before the value, the member's name and colon.
void put_platform_text(JsonWriter& out, std::string_view key, std::string_view text) {
  put(out, key);
  put(out, "\"");
  if (platform::names_are_utf8) {
    put_utf8_characters(out, text);
  } else {
    put_code_page_characters(out, text);
  }
  put(out, "\"");
}

void put_number(JsonWriter& out, std::uint64_t value, std::size_t width = 0) {
  char digits[platform::max_decimal_length + 1];
  const std::string_view text = platform::long_to_text(static_cast<std::int64_t>(value), digits);
  for (std::size_t pad = text.size(); pad < width; ++pad) put(out, "0");
  put(out, text);
}

// The DOS stamp in full, each field as its number, as the listing shows
// it: no field is checked against the calendar.
void put_stamp(JsonWriter& out, std::uint16_t date, std::uint16_t time) {
  const int fields[] = {
      platform::dos_epoch_year + ((date >> platform::dos_year_shift) & platform::dos_year_mask),
      (date >> platform::dos_month_shift) & platform::dos_month_mask,
      date & platform::dos_day_mask,
      (time >> platform::dos_hour_shift) & platform::dos_hour_mask,
      (time >> platform::dos_minute_shift) & platform::dos_minute_mask,
      2 * (time & platform::dos_half_second_mask)};
  // "YYYY-MM-DDTHH:MM:SS"
  constexpr char before[] = "\"--T::";
  for (std::size_t field = 0; field < std::size(fields); ++field) {
    put(out, std::string_view(&before[field], 1));
    put_number(out, static_cast<std::uint64_t>(fields[field]), field == 0 ? 4 : 2);
  }
  put(out, "\"");
}

// The credit lines as /C shows them: leading blanks removed, empty ones
// left out; none for a file that is not a good guide.
void put_credits(JsonWriter& out, const GuideHeader* guide) {
  put(out, "[");
  bool first = true;
  for (std::size_t index = 0; guide != nullptr && index < credit_line_count; ++index) {
    char line[credit_line_size + 1];
    credit_line(*guide, index, line);
    if (line[0] == '\0') continue;
    if (!first) put(out, ",");
    first = false;
    put_guide_text(out, platform::trim_left(line));
  }
  put(out, "]");
}

}  // namespace

void write_catalogue_line(const char* spec, const char* name, const char* path, std::uint64_t size,
                          bool good, const GuideHeader& header) {
  JsonWriter out{!platform::output_takes_utf8()};
  char host_name[platform::host_name_size];
  char host_path[platform::path_max];
  put_platform_text(out, "{\"spec\":", spec);
  put_platform_text(out, ",\"name\":", name);
  put_platform_text(out,
                    ",\"host_name\":", platform::host_name(path, host_name) ? host_name : name);
  put_platform_text(out, ",\"path\":", platform::host_path(path, host_path) ? host_path : path);
  put(out, ",\"size\":");
  put_number(out, size);
  put(out, ",\"modified\":");
  put_stamp(out, search::find_state.entry.date, search::find_state.entry.time);
  // The file's own signature: one too short for it has none, whatever the
  // record still holds.
  put(out, ",\"signature\":");
  put_guide_text(out, std::string_view(header.signature, sizeof header.signature),
                 size >= sizeof header.signature && is_guide_signature(header));
  // The title column: the guide's title, or the error text in its place.
  char title[title_size + 1];
  guide_title(header, title);
  put(out, ",\"title\":");
  put_guide_text(out, title, good);
  put(out, ",\"credits\":");
  put_credits(out, good ? &header : nullptr);
  put(out, ",\"error\":");
  put_guide_text(out, title, !good);
  put(out, "}");
  platform::write_line_end();
}

}  // namespace lister
