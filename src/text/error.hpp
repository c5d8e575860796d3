// Text (text/): the error value of every layer, a failure from outside the program as the exact
// text the user is shown.
#ifndef TALLIMO_TEXT_ERROR_HPP_
#define TALLIMO_TEXT_ERROR_HPP_

#include <string>

namespace tallimo::text {

// A failure from outside the program (network, TLS, HTTP, JSON, the service's answer).
struct Error {
  std::string Message;
};

}  // namespace tallimo::text

#endif  // TALLIMO_TEXT_ERROR_HPP_
