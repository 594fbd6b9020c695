#pragma once

#include <string_view>

namespace cid {

// Writes the bytes as a JSON string, character by character through `put`: each byte stands for
// the character of the same number, the bytes below 0x20 and from 0x7F up as \u00XX, the quote
// and the backslash escaped. Decoding the string and taking each character's number gives the
// bytes back, and the string is plain ASCII whatever the bytes are. Takes no memory.
template <class Put>
void put_json_string(std::string_view bytes, Put&& put) {
  constexpr std::string_view hex_digits = "0123456789abcdef";
  put('"');
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code >= 0x7F) {
      for (const char c : std::string_view("\\u00")) put(c);
      put(hex_digits[code >> 4]);
      put(hex_digits[code & 0xF]);
    } else {
      if (byte == '"' || byte == '\\') put('\\');
      put(byte);
    }
  }
  put('"');
}

}  // namespace cid
