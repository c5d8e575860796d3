// The HTTP/1.1 exchange (http/): the header fields of a response, kept compactly: a block of many
// short fields costs little more than the block itself.
#ifndef TALLIMO_HTTP_HEADER_FIELDS_HPP_
#define TALLIMO_HTTP_HEADER_FIELDS_HPP_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallimo::http {

// One header field of a response, as received. Views into the HeaderFields that holds it.
struct HeaderField {
  std::string_view Name;
  std::string_view Value;
};

// Header fields in the order received, names and values in one buffer.
class HeaderFields {
 public:
  // Makes room for `fields` fields whose names and values take `textBytes` in all.
  void Reserve(std::size_t textBytes, std::size_t fields);
  // REQUIRES: the text of all fields stays below 4 GiB (a header block is at most 10 MiB).
  void Add(std::string_view name, std::string_view value);
  // Removes every field named `name` (any letter case); the others are stored anew.
  void Remove(std::string_view name);

  [[nodiscard]] std::size_t Size() const { return entries_.size(); }
  [[nodiscard]] HeaderField operator[](std::size_t i) const;
  // The value of the first field named `name` (any letter case).
  [[nodiscard]] std::optional<std::string_view> Find(std::string_view name) const;

 private:
  // A value ends where the next entry's name starts, the last one at the end of text_: eight
  // bytes a field, where a block of the shortest fields holds one every three bytes.
  struct Entry {
    std::uint32_t At;  // the name's offset in text_; the value follows it
    std::uint32_t NameLength;
  };
  std::string text_;
  std::vector<Entry> entries_;
};

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_HEADER_FIELDS_HPP_
