// The HTTP/1.1 exchange (http/): where the pieces of a body go, as the parser frames them or the
// decoder inflates them.
#ifndef TALLIMO_HTTP_BODY_SINK_HPP_
#define TALLIMO_HTTP_BODY_SINK_HPP_

#include <expected>
#include <functional>
#include <string_view>

#include "text/error.hpp"

namespace tallimo::http {

// Takes the next piece of a body; a failure stops the reading with that error.
using BodySink = std::function<std::expected<void, text::Error>(std::string_view)>;

}  // namespace tallimo::http

#endif  // TALLIMO_HTTP_BODY_SINK_HPP_
