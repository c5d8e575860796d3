// A local stand-in of the rates service for the offline demo. It makes a fresh CA and a
// certificate for localhost, writes the CA to a PEM file for the demo build to trust,
// serves realistic quotes on a free loopback port and prints that port on standard
// output. It runs until it is sent SIGTERM or SIGINT.
//
// Usage: tallimo_demo_server <ca-pem-path> [--redirect <bytes> <hex byte>]
//
// With --redirect it answers every request with a 302 whose Location is
// "/exchanges/ns/getLatest?" and the byte repeated to <bytes> in all (the last one a 'q'): a
// server for measuring the client's redirect loop (docs/reliability.md).
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

namespace {

struct DemoQuote {
  const char* ChineseName;
  const char* Code;
  const char* ForeignBuy;
  const char* CashBuy;
  const char* ForeignSell;
  const char* CashSell;
};

// Illustrative figures in yuan per 100 units; not the bank's quotes.
constexpr DemoQuote demoQuotes[] = {
    {"美元", "USD", "709.86", "709.86", "712.84", "712.84"},
    {"欧元", "EUR", "826.73", "801.06", "832.83", "835.29"},
    {"日元", "JPY", "4.5632", "4.4215", "4.5968", "4.6146"},
    {"港币", "HKD", "91.18", "90.46", "91.55", "91.55"},
    {"英镑", "GBP", "948.90", "919.44", "955.87", "959.44"},
    {"澳大利亚元", "AUD", "469.92", "455.33", "473.38", "475.13"},
    {"加拿大元", "CAD", "513.73", "497.78", "517.51", "519.42"},
    {"瑞士法郎", "CHF", "886.67", "859.14", "892.85", "896.15"},
    {"新加坡元", "SGD", "548.75", "531.71", "552.79", "554.83"},
    {"新西兰元", "NZD", "411.54", "398.76", "414.56", "416.09"},
    {"韩元", "KRW", "0.4833", "0.4683", "0.4871", "0.5051"},
    {"泰国铢", "THB", "22.01", "21.33", "22.18", "22.87"},
    {"澳门元", "MOP", "88.41", "85.66", "88.77", "91.28"},
    {"瑞典克朗", "SEK", "75.94", "73.58", "76.52", "76.80"},
};

std::string QuotesJson() {
  char date[16], time[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);

  std::string json = R"({"code":0,"message":"success","data":[)";
  bool first = true;
  for (const DemoQuote& q : demoQuotes) {
    if (!first) json += ",";
    first = false;
    json += std::string(R"({"currencyType":"1","currencyCHName":")") + q.ChineseName +
            R"(","currencyENName":")" + q.Code + R"(","reference":")" + q.ForeignBuy +
            R"(","foreignBuy":")" + q.ForeignBuy + R"(","foreignSell":")" + q.ForeignSell +
            R"(","cashBuy":")" + q.CashBuy + R"(","cashSell":")" + q.CashSell +
            R"(","publishDate":")" + date + R"(","publishTime":")" + time + R"("})";
  }
  return json + "]}";
}

// The Location of --redirect: the endpoint's path, a query of `fill` and a last 'q'.
std::string RedirectLocation(std::size_t bytes, char fill) {
  std::string location = "/exchanges/ns/getLatest?";
  if (bytes > location.size()) location.resize(bytes, fill);
  location.back() = 'q';
  return location;
}

}  // namespace

int main(int argc, char** argv) {
  const bool redirect = argc == 5 && std::string(argv[2]) == "--redirect";
  if (argc != 2 && !redirect) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "tallimo_demo_server")
              << " <ca-pem-path> [--redirect <bytes> <hex byte>]\n";
    return 2;
  }
  using namespace tallimo::test_support;
  const Identity root = MakeRoot("Tallimo Demo Root");
  const Identity leaf = MakeCertificate({"localhost", {"localhost"}, {"127.0.0.1", "::1"}}, root);
  std::ofstream(argv[1]) << ToPem(root.Cert.get());

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the server's threads start

  const std::string answer =
      redirect
          ? HttpResponse(
                302, "",
                {{"Location", RedirectLocation(std::stoul(argv[3]), static_cast<char>(std::stoi(
                                                                        argv[4], nullptr, 16)))}})
          : HttpResponse(
                200, Gzip(QuotesJson()),
                {{"Content-Type", "application/json;charset=UTF-8"}, {"Content-Encoding", "gzip"}});
  TlsTestServer server(leaf, Always(Reply::Responding(answer)));
  std::cout << server.Port() << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;
}
