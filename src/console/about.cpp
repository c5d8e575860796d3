/*
 * Prints the about block by joining fixed labels to the caller's contact values and handing each
 * finished line to the sink separately.
 */
#include "console/about.hpp"

#include <string>

namespace tallimo::console {
namespace {

constexpr std::string_view rule = "----------------------------------------\n";
// 40 hyphens plus the line feed make 41.
static_assert(rule.size() == 41);

void WriteLabelled(table::LineSink& out, std::string_view label, std::string_view value) {
  // Joined first so that label, value and line feed share one WriteLine.
  std::string line;
  line.reserve(label.size() + value.size() + 1);
  line.append(label).append(value).push_back('\n');
  out.WriteLine(line);
}

}  // namespace

void AuthorInformation(table::LineSink& out, const AboutContacts& contacts) {
  WriteLabelled(out, "welcome to our website ", contacts.WebAddress);
  out.WriteLine(rule);
  out.WriteLine("软件名称：Tallimo\n");
  WriteLabelled(out, "腾讯扣扣：", contacts.QQNumber);
  WriteLabelled(out, "电子邮箱：", contacts.MailAddress);
  out.WriteLine(rule);
}

}  // namespace tallimo::console
