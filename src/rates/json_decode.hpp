// The rates service (rates/): decoding of the latest-quotes answer: JSON text to GetLatestBody, or
// the error the user sees.
#ifndef TALLIMO_RATES_JSON_DECODE_HPP_
#define TALLIMO_RATES_JSON_DECODE_HPP_

#include <cstddef>
#include <expected>
#include <string_view>

#include "rates/records.hpp"
#include "text/error.hpp"

namespace tallimo::rates {

using text::Error;

// Most records an answer may hold: far more than any real answer, and few enough that the list
// (320 bytes a record on x86-64, 240 on ARMv7, before the texts) stays below the body's cap.
inline constexpr std::size_t maxRecords = 200000;

// Validates `body` as one JSON value (see ValidateJson for the syntax errors), then decodes it.
// The value must be an object, or null for an empty record. Keys match the JSON keys of the
// records exactly, else under Unicode simple case folding ("CODE", "Data"); unknown keys are
// skipped and a repeated key's later value is decoded over the earlier one (a later `data`
// array element by element over the list so far). null leaves a field unchanged (an element
// of `data` that is null is an empty record, or leaves the earlier record as it was). `code` takes
// integers within int32 only; the text fields take strings only, with escapes resolved and every
// invalid UTF-8 byte or unpaired surrogate escape turned into U+FFFD. A value of the wrong type
// makes decoding fail with the first such error once the whole body has been decoded, e.g. "json:
// cannot unmarshal number into field GetLatestData.data.reference of type string". A `data` array
// of more than maxRecords objects and nulls fails at once with "quote list exceeds the limit of
// 200000 records".
[[nodiscard]] std::expected<GetLatestBody, Error> DecodeGetLatestBody(std::string_view body);

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_JSON_DECODE_HPP_
