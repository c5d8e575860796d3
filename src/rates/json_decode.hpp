// Decoding of the latest-quotes answer: JSON text to GetLatestBody, or the error the user sees.
#ifndef TALLIMO_RATES_JSON_DECODE_HPP_
#define TALLIMO_RATES_JSON_DECODE_HPP_

#include <expected>
#include <string_view>

#include "rates/error.hpp"
#include "rates/records.hpp"

namespace tallimo::rates {

// Validates `body` as one JSON value (see ValidateJson for the syntax errors), then decodes it.
// The value must be an object, or null for an empty record. Keys match the JSON keys of the
// records exactly, else under Unicode simple case folding ("CODE", "Data"); unknown keys are
// skipped and a repeated key's later value wins. null leaves a field unchanged (an element of
// `data` that is null is an empty record). `code` takes integers within int32 only; the text
// fields take strings only, with escapes resolved and every invalid UTF-8 byte or unpaired
// surrogate escape turned into U+FFFD. A value of the wrong type makes decoding fail with the
// first such error once the whole body has been decoded, e.g.
// "json: cannot unmarshal number into field GetLatestData.data.reference of type string".
[[nodiscard]] std::expected<GetLatestBody, Error> DecodeGetLatestBody(std::string_view body);

}  // namespace tallimo::rates

#endif  // TALLIMO_RATES_JSON_DECODE_HPP_
