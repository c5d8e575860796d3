#include "http/response_parser.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/beast/http/error.hpp>

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

}  // namespace

ResponseParser::ResponseParser() {
  // The block's limit is applied before the parser sees it; the body is capped once decoded.
  header_limit(UINT32_MAX);
  body_limit(boost::none);
}

std::size_t ResponseParser::Feed(std::string_view bytes, const BodySink* sink, error_code& ec) {
  sink_ = sink;
  const std::size_t used = put(asio::const_buffer(bytes.data(), bytes.size()), ec);
  sink_ = nullptr;
  return used;
}

std::optional<Error> ResponseParser::SinkFailure() { return std::exchange(sinkFailure_, {}); }

void ResponseParser::on_request_impl(http::verb, ResponseParser::string_view,
                                     ResponseParser::string_view, int, error_code& ec) {
  ec = http::error::bad_version;  // a response parser never reads a request line
}

void ResponseParser::on_field_impl(http::field, ResponseParser::string_view name,
                                   ResponseParser::string_view value, error_code&) {
  if (!headerDone_) fields_.Add(name, value);  // trailer fields are checked, not kept
}

std::size_t ResponseParser::Deliver(ResponseParser::string_view body, error_code& ec) {
  if (sink_ == nullptr) return body.size();
  if (auto taken = (*sink_)(std::string_view(body.data(), body.size())); !taken) {
    sinkFailure_ = std::move(taken).error();
    ec = http::error::body_limit;  // stops the parse; SinkFailure says why
    return 0;
  }
  return body.size();
}

}  // namespace tallimo::http
