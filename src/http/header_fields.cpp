/*
 * Stores names and values back to back in one buffer and rebuilds each field as views on demand,
 * so a later Add or Remove can leave views handed out earlier dangling.
 */
#include "http/header_fields.hpp"

#include <algorithm>

#include "text/ascii.hpp"

namespace tallimo::http {

void HeaderFields::Reserve(std::size_t textBytes, std::size_t fields) {
  text_.reserve(textBytes);
  entries_.reserve(fields);
}

void HeaderFields::Add(std::string_view name, std::string_view value) {
  // The entry goes in before the text grows, since the buffer's size at this moment is the name's
  // offset.
  entries_.push_back(
      {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(name.size())});
  text_ += name;
  text_ += value;
}

void HeaderFields::Remove(std::string_view name) {
  HeaderFields kept;
  std::size_t keptBytes = 0;
  std::size_t keptFields = 0;
  for (std::size_t i = 0; i < Size(); ++i) {
    const HeaderField field = (*this)[i];
    if (text::EqualsIgnoringAsciiCase(field.Name, name)) continue;
    keptBytes += field.Name.size() + field.Value.size();
    ++keptFields;
  }
  // With no match the buffer stays untouched; otherwise the first pass's totals size the copy
  // exactly.
  if (keptFields == Size()) return;
  kept.Reserve(keptBytes, keptFields);
  for (std::size_t i = 0; i < Size(); ++i) {
    const HeaderField field = (*this)[i];
    if (!text::EqualsIgnoringAsciiCase(field.Name, name)) kept.Add(field.Name, field.Value);
  }
  *this = std::move(kept);
}

HeaderField HeaderFields::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  // After Add("Age", "5") and Add("Via", "x") the text is "Age5Viax": field 0 ends at 4, where
  // entry 1 starts, so its value is the one byte at 3. An `i` of Size() or more is not checked.
  const std::size_t end = i + 1 < entries_.size() ? entries_[i + 1].At : text_.size();
  const std::string_view text(text_);
  return {text.substr(e.At, e.NameLength),
          text.substr(e.At + e.NameLength, end - e.At - e.NameLength)};
}

std::optional<std::string_view> HeaderFields::Find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const HeaderField field = (*this)[i];
    if (text::EqualsIgnoringAsciiCase(field.Name, name)) return field.Value;
  }
  return std::nullopt;
}

}  // namespace tallimo::http
