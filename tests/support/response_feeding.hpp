// A response fed to the client's response reader from memory, as the connection loop feeds it:
// every step is shown the bytes received and not yet used, more arrive when a step neither used
// a byte nor completed, and the input ends after the last piece.
#ifndef TALLIMO_TESTS_SUPPORT_RESPONSE_FEEDING_HPP_
#define TALLIMO_TESTS_SUPPORT_RESPONSE_FEEDING_HPP_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "http/body_sink.hpp"
#include "http/response_reader.hpp"

namespace tallimo::test_support {

struct FedResponse {
  bool HeadComplete = false;     // Status() and Fields() of the reader are those of the response
  bool Failed = false;           // the response could not be read to its end
  std::string Error{};           // and why
  bool NothingReceived = false;  // the input ended before a byte of a response
};

// Feeds `response` to `reader`, `piece` bytes arriving at a time, the body going to `sink`.
// `onStep(used, shown)` is called after every step with the bytes it used and was shown.
template <class OnStep>
FedResponse FeedResponse(http::ResponseReader& reader, std::string_view response, std::size_t piece,
                         const http::BodySink& sink, OnStep onStep) {
  std::string received;
  std::size_t offset = 0;
  auto arrive = [&] {
    if (offset == response.size()) return false;
    const std::size_t n = std::min(piece, response.size() - offset);
    received.append(response.substr(offset, n));
    offset += n;
    return true;
  };
  FedResponse fed;
  while (!fed.HeadComplete) {
    auto step = reader.ReadHead(received);
    if (!step) {
      fed.Failed = true;
      fed.Error = step.error().Cause.Message;
      return fed;
    }
    onStep(step->Used, received.size());
    received.erase(0, step->Used);
    fed.HeadComplete = step->Complete;
    if (!fed.HeadComplete && !arrive()) {
      const http::HeadFailure cut = reader.HeadCutShort(received.size());
      fed.Failed = true;
      fed.Error = cut.Cause.Message;
      fed.NothingReceived = cut.NothingReceived;
      return fed;
    }
  }
  for (;;) {
    auto step = reader.ReadBody(received, sink);
    if (!step) {
      fed.Failed = true;
      fed.Error = step.error().Message;
      return fed;
    }
    onStep(step->Used, received.size());
    received.erase(0, step->Used);
    if (step->Complete) return fed;
    if (step->Used == 0 && !arrive()) {
      if (auto ended = reader.BodyCutShort(); !ended) {
        fed.Failed = true;
        fed.Error = ended.error().Message;
      }
      return fed;
    }
  }
}

}  // namespace tallimo::test_support

#endif  // TALLIMO_TESTS_SUPPORT_RESPONSE_FEEDING_HPP_
