/*
 * Builds a request and turns it into the bytes to send. HeaderEntries files each name under its
 * canonical form, so lookups ignore letter case and the serializer can compare names with plain
 * literals. SerializeRequest writes names and values unchecked, so CheckEntries has to pass first.
 */
#include "http/request.hpp"

#include <algorithm>
#include <utility>

#include <boost/url/parse.hpp>

#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

namespace urls = boost::urls;
using text::AsciiLower;
using text::AsciiUpper;
using text::IsTokenChar;

// An empty POST, PUT or PATCH still states a length of 0; an empty GET states none.
bool WritesContentLength(std::string_view method, std::size_t bodySize) {
  return bodySize > 0 || method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

// `upper` holds for the first character and again after each hyphen: "x-REQUEST-id" becomes
// "X-Request-Id".
std::string CanonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? AsciiUpper(c) : AsciiLower(c);
    upper = c == '-';
  }
  return out;
}

void HeaderEntries::Set(std::string_view name, std::string_view value) {
  entries_[CanonicalHeaderName(name)] = {std::string(value)};
}

void HeaderEntries::Add(std::string_view name, std::string_view value) {
  entries_[CanonicalHeaderName(name)].emplace_back(value);
}

void HeaderEntries::Remove(std::string_view name) { entries_.erase(CanonicalHeaderName(name)); }

const std::vector<std::string>* HeaderEntries::Find(std::string_view name) const {
  auto found = entries_.find(CanonicalHeaderName(name));
  return found == entries_.end() ? nullptr : &found->second;
}

std::expected<Request, Error> NewRequest(std::string_view method, std::string_view url,
                                         std::string body) {
  // parse_uri requires a scheme, so a relative reference such as "/path" fails here.
  auto parsed = urls::parse_uri(url);
  if (!parsed) {
    return std::unexpected(
        Error{"parse " + text::QuotedString(url) + ": " + parsed.error().message()});
  }
  Request request;
  request.Method = std::string(method);
  // The parsed view is copied into an owning url, so the request does not depend on the caller's
  // string.
  request.Url = *parsed;
  request.Body = std::move(body);
  return request;
}

std::expected<void, Error> CheckEntries(const HeaderEntries& entries) {
  for (const auto& [name, values] : entries.All()) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
      return std::unexpected(Error{"invalid header field name " + text::QuotedString(name)});
    }
    for (const std::string& v : values) {
      for (char c : v) {
        if (c == '\r' || c == '\n' || c == '\0') {
          return std::unexpected(
              Error{"invalid header field value for " + text::QuotedString(name)});
        }
      }
    }
  }
  return {};
}

// Written by hand rather than by a serializer: the order and layout of the lines are fixed.
WireRequest SerializeRequest(std::string_view method, std::string_view target,
                             std::string_view hostAndPort, const HeaderEntries& entries,
                             std::string_view body) {
  WireRequest wire;
  const bool copied = target.size() <= copiedTargetBytes;
  // Each string reserved at its final size.
  std::size_t size = 512 + method.size() + hostAndPort.size() + body.size();
  for (const auto& [name, values] : entries.All()) {
    for (const std::string& value : values) size += name.size() + value.size() + 4;
  }
  // With a long target, Head holds only the method, a space and perhaps a '/', hence the 2.
  wire.Head.reserve(copied ? size + target.size() : method.size() + 2);
  wire.Head += method;
  wire.Head += ' ';
  // The slash goes into Head in both layouts, since a viewed target cannot be changed.
  if (!target.starts_with('/')) wire.Head += '/';
  if (copied) {
    wire.Head += target;
  } else {
    wire.Target = target;
    wire.Tail.reserve(size);
  }
  // With a copied target everything goes in one string; otherwise the rest follows the target.
  std::string& out = copied ? wire.Head : wire.Tail;
  auto line = [&](std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  };
  out += " HTTP/1.1\r\n";
  line("Host", hostAndPort);
  if (const auto* agent = entries.Find("User-Agent"); agent != nullptr && !agent->empty()) {
    line("User-Agent", agent->front());
  }
  if (WritesContentLength(method, body.size())) line("Content-Length", std::to_string(body.size()));
  for (const auto& [name, values] : entries.All()) {
    // The first three are written above, so a caller's own Host or Content-Length has no effect.
    // The other two belong to chunked framing, while this body is sent whole under its
    // Content-Length.
    if (name == "Host" || name == "User-Agent" || name == "Content-Length" ||
        name == "Transfer-Encoding" || name == "Trailer") {
      continue;
    }
    for (const std::string& value : values) line(name, value);
  }
  // A caller who sets Accept-Encoding gets the body as sent. With Range, the range would count
  // encoded bytes, and a HEAD response has no body to decode.
  wire.AddsGzip = entries.Find("Accept-Encoding") == nullptr && entries.Find("Range") == nullptr &&
                  method != "HEAD";
  if (wire.AddsGzip) line("Accept-Encoding", "gzip");
  out += "\r\n";
  out += body;
  return wire;
}

}  // namespace tallimo::http
