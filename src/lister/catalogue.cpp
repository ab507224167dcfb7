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
// needs it, where it could act on a terminal, or where the output takes
// ASCII alone.
void put_character(JsonWriter& out, std::uint32_t code, std::string_view utf8) {
  switch (code) {
    case '"':
      put(out, "\\\"");
      return;
    case '\\':
      put(out, "\\\\");
      return;
    case '\n':
      put(out, "\\n");
      return;
    case '\r':
      put(out, "\\r");
      return;
    case '\t':
      put(out, "\\t");
      return;
    default:
      break;
  }
  if (platform::is_control_character(code)) {
    put_unit_escape(out, code);
  } else if (code >= 0x80 && out.ascii_only) {
    if (code >= 0x10000) {
      put_unit_escape(out, 0xD800 + ((code - 0x10000) >> 10));
      put_unit_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put_unit_escape(out, code);
    }
  } else {
    put(out, utf8);
  }
}

// UTF-8 text, each byte that starts no character as \udcXX.
void put_utf8_characters(JsonWriter& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Character character = platform::utf8_character_at(text, at);
    if (character.valid) {
      put_character(out, character.code, text.substr(at, character.length));
    } else {
      put_unit_escape(out, 0xDC00 + character.code);
    }
    at += character.length;
  }
}

// Code page 437 text, each byte as its glyph.
void put_code_page_characters(JsonWriter& out, std::string_view text) {
  for (const char c : text) {
    const char16_t code = platform::cp437_code_points[static_cast<unsigned char>(c)];
    char utf8[4];
    put_character(out, code, std::string_view(utf8, platform::utf8_encode(code, utf8)));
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

void write_catalogue_line(const CatalogueEntry& entry) {
  JsonWriter out{!platform::output_takes_utf8()};
  put_platform_text(out, "{\"spec\":", entry.spec);
  put_platform_text(out, ",\"name\":", entry.name);
  put_platform_text(out, ",\"host_name\":", entry.host_name);
  put_platform_text(out, ",\"path\":", entry.path);
  put(out, ",\"size\":");
  put_number(out, entry.size);
  put(out, ",\"modified\":");
  put_stamp(out, entry.date, entry.time);
  put(out, ",\"signature\":");
  put_guide_text(out, entry.signature, !entry.signature.empty());
  char title[title_size + 1] = "";
  if (entry.guide != nullptr) guide_title(*entry.guide, title);
  put(out, ",\"title\":");
  put_guide_text(out, title, entry.guide != nullptr);
  put(out, ",\"credits\":");
  put_credits(out, entry.guide);
  put(out, ",\"error\":");
  put_guide_text(out, entry.error, !entry.error.empty());
  put(out, "}");
  platform::write_line_end();
}

}  // namespace lister
