// The program's output (console/): the about block printed by the -author option.
#ifndef TALLIMO_CONSOLE_ABOUT_HPP_
#define TALLIMO_CONSOLE_ABOUT_HPP_

#include <string_view>

#include "table/line_sink.hpp"

namespace tallimo::console {

// The publisher's contacts shown in the about block.
struct AboutContacts {
  std::string_view WebAddress;
  std::string_view QQNumber;
  std::string_view MailAddress;
};

// Writes the six lines of the about block to `out`, one write per line.
void AuthorInformation(table::LineSink& out, const AboutContacts& contacts);

}  // namespace tallimo::console

#endif  // TALLIMO_CONSOLE_ABOUT_HPP_
