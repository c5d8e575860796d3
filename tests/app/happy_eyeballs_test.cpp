// The whole program against a host whose preferred address is dead: in an isolated network
// where packets to ::1 vanish, "localhost" is ::1 first and 127.0.0.1 second, and the stand-in
// service listens on 127.0.0.1 only.
#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "run_program.hpp"
#include "support/isolated_test.hpp"
#include "support/test_pki.hpp"
#include "support/tls_test_server.hpp"

namespace tallimo::app {
namespace {

using test_support::ProgramOptions;
using test_support::ProgramRun;

const std::string loopback = TALLIMO_LOOPBACK_PATH;

TEST(Program, PrintsTheTablePastADeadIpv6Address) {
  test_support::Isolation isolation;
  isolation.DropIpv6Loopback = true;
  isolation.EtcFiles = {{"hosts", "::1 localhost\n127.0.0.1 localhost\n"},
                        {"resolv.conf", "nameserver 127.0.0.1\n"}};
  test_support::RunIsolatedTest(isolation, [] {
    test_support::TlsTestServer server(
        test_support::Pki().Good,
        test_support::Always(test_support::Reply::Closing(test_support::HttpResponse(
            200,
            R"({"code":0,"message":"","data":[{"currencyCHName":"美元","currencyENName":"USD",)"
            R"("foreignBuy":"716.58","cashBuy":"710.91","foreignSell":"719.46",)"
            R"("cashSell":"719.46","publishDate":"2024-05-01","publishTime":"10:30:00"}]})"))));
    char roots[] = "/tmp/tallimo-roots-XXXXXX";
    const int fd = ::mkstemp(roots);
    const std::string pem = test_support::Pki().RootPem();
    ASSERT_EQ(::write(fd, pem.data(), pem.size()), static_cast<ssize_t>(pem.size()));
    ::close(fd);

    ProgramOptions options;
    options.Environment = {
        {"TALLIMO_TEST_ENDPOINT", server.Url("/exchanges/ns/getLatest", "localhost")},
        {"TALLIMO_TEST_ROOTS", std::string(roots)},
        {"TALLIMO_EAST_ASIAN", "0"}};
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = test_support::RunProgram(loopback, {"tallimo"}, options);
    const auto took = std::chrono::steady_clock::now() - start;
    ::unlink(roots);

    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_NE(run.Out.find("| 美元 | USD  | 716.58     | 710.91     | 719.46     | 719.46     | "
                           "2024-05-01 10:30:00 |\n"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_GE(took, std::chrono::milliseconds(250)) << "::1 was not tried first";
    // Without a race the dead address would take the whole 5 s and the run would fail; how
    // long it did take is shown, not judged (an emulated build is slower).
    std::printf("the table came %lld ms after the start\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  });
}

}  // namespace
}  // namespace tallimo::app
