#include "http/redirects.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "http/limits.hpp"
#include "http/location.hpp"
#include "text/ascii.hpp"
#include "text/quoted.hpp"

namespace tallimo::http {
namespace {

// A redirect body is read to keep its connection only when it is this short.
constexpr std::size_t redirectDrainBytes = 2048;

// Closes the redirect `response`, reading a short body first so that its connection can
// carry the next request. A length that does not parse counts as short, one past 64 bits as long.
void CloseRedirect(Response& response) {
  auto length = response.Field("Content-Length");
  std::uint64_t bytes = 0;
  if (length) {
    if (std::from_chars(length->data(), length->data() + length->size(), bytes).ec ==
        std::errc::result_out_of_range) {
      bytes = UINT64_MAX;
    }
  }
  if (bytes <= redirectDrainBytes) response.Discard(redirectDrainBytes);
  response.Close();
}

// The first `plan.KeptBase` bytes of `base`, in the string `owned` when `base` views it and
// it has room for the whole target, else in a string of their own with that room; `owned` is
// used up either way.
std::string TargetStart(const boost::urls::url_view& base, std::string& owned,
                        const LocationPlan& plan) {
  std::string next;
  if (owned.data() == base.buffer().data() && owned.capacity() >= plan.Size) {
    // The target fits where the base is: the base's string, cut, becomes it.
    next = std::move(owned);
    next.resize(plan.KeptBase);
  } else {
    std::string kept(base.buffer().substr(0, plan.KeptBase));
    std::string().swap(owned);
    next.reserve(plan.Size);
    next = kept;
  }
  return next;
}

}  // namespace

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void FollowRedirect(int status, std::string_view nextHost, std::string_view firstHost,
                    std::string& method, std::string& body, HeaderEntries& entries) {
  if (status == 301 || status == 302 || status == 303) {
    if (method != "GET" && method != "HEAD") method = "GET";
    body.clear();
  }
  if (!text::EqualsIgnoringAsciiCase(nextHost, firstHost)) {
    for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"})
      entries.Remove(name);
  }
}

std::expected<std::optional<std::string>, RedirectFailure> NextUrl(
    Response& response, const boost::urls::url_view& base, std::string& owned, bool mayFollow,
    net::Clock::time_point deadline) {
  // Each step of a redirect can take long on a large Location; none starts past the deadline.
  const auto late = [deadline] { return net::Clock::now() >= deadline; };
  if (late()) {
    return std::unexpected(
        RedirectFailure{text::QuotedString(base.buffer()), std::string(headersTimeout)});
  }
  const auto field = response.Field("Location");
  // An empty Location stands like none: the redirect is the final response. The parser has
  // trimmed the white space around the value, so one of nothing but white space is empty too.
  if (!field || field->empty()) return std::nullopt;
  const LocationPlan plan = PlanLocation(base, *field);
  if (plan.Size > maxRedirectUrlBytes) {
    return std::unexpected(
        RedirectFailure{text::QuotedString(base.buffer()), std::string(redirectUrlTooLong)});
  }
  // The texts the failures below need, while base and Location are there: each is cut after
  // 4096 bytes, however long what it quotes.
  std::string quotedBase = text::QuotedString(base.buffer());
  std::string quotedLocation = text::QuotedString(*field);
  std::string location(WithoutFragment(*field));
  if (late()) {
    return std::unexpected(RedirectFailure{std::move(quotedBase), std::string(headersTimeout)});
  }
  CloseRedirect(response);
  { const Response closed = std::move(response); }

  std::string next = TargetStart(base, owned, plan);
  if (auto resolved = ResolveLocation(next, plan, location); !resolved) {
    return std::unexpected(RedirectFailure{
        std::move(quotedBase),
        "failed to parse Location header " + quotedLocation + ": " + resolved.error()});
  }
  // The limit names the Location value as it was sent, fragment included.
  if (!mayFollow) {
    return std::unexpected(
        RedirectFailure{std::move(quotedLocation), std::string("stopped after 10 redirects")});
  }
  // Writing a target of megabytes takes its time too; parsing it would take as long again.
  if (late()) {
    return std::unexpected(RedirectFailure{std::move(quotedBase), std::string(headersTimeout)});
  }
  return next;
}

}  // namespace tallimo::http
