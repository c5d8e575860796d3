/*
 * Moves a response's bytes from the connection's buffer into its ResponseReader, and goes to the
 * socket only when the reader gets no further with what is buffered. ReadResponseHead runs first
 * and creates the reader; StreamBody then carries on with that reader and the same buffer, so body
 * bytes that arrived with the header block are not lost. Both consume exactly the bytes the reader
 * reports as used.
 */
#include "http/read_loop.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "http/limits.hpp"

namespace tallimo::http {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using boost::system::error_code;

constexpr std::string_view bodyTimeout =
    "context deadline exceeded (Client.Timeout or context cancellation while reading body)";

// Applies to the header block only: StreamBody takes just eof and a truncated TLS stream as the
// end, and reports a reset or broken pipe as a read failure.
bool ClosedByPeer(const error_code& ec) {
  return ec == asio::error::eof || ec == ssl::error::stream_truncated ||
         ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

std::span<char> Received(boost::beast::flat_buffer& buffer) {
  return {static_cast<char*>(buffer.data().data()), buffer.size()};
}

// Reads what the connection has next into its buffer, at most a read's worth and never past
// the buffer's limit, before `deadline`.
std::expected<net::Completion, Error> ReadMore(net::Transport& transport, net::Connection& conn,
                                               net::Clock::time_point deadline,
                                               std::string_view timeoutCause) {
  boost::beast::flat_buffer& buffer = conn.Buffer;
  auto read = transport.Await(
      [&](net::CompletionHandler done) {
        // prepare throws when asked to go past max_size, so the request is cut to the room left.
        conn.Stream.async_read_some(
            buffer.prepare(std::min(responseReadBytes, buffer.max_size() - buffer.size())), done);
      },
      [&] { conn.Close(); }, deadline, timeoutCause);
  // Bytes that come with an error are committed too; the caller judges Ec, while an unexpected
  // result is a failure of Await itself.
  if (read) buffer.commit(read->Bytes);
  return read;
}

}  // namespace

std::expected<std::unique_ptr<ResponseReader>, HeadFailure> ReadResponseHead(
    net::Transport& transport, net::Connection& conn, bool head, net::Clock::time_point deadline) {
  // Room for a block at the limit and one read more, and not a doubling beyond.
  conn.Buffer.max_size(maxHeaderBlockBytes + responseReadBytes);
  auto reader = std::make_unique<ResponseReader>(head);
  for (;;) {
    auto step = reader->ReadHead(Received(conn.Buffer));
    if (!step) return std::unexpected(std::move(step).error());
    // Consumed before the loop ends, so that the buffer then begins at the body.
    conn.Buffer.consume(step->Used);
    if (step->Complete) break;
    auto read = ReadMore(transport, conn, deadline, headersTimeout);
    if (!read) return std::unexpected(HeadFailure{std::move(read).error()});
    if (read->Ec && ClosedByPeer(read->Ec)) {
      return std::unexpected(reader->HeadCutShort(conn.Buffer.size()));
    }
    if (read->Ec) return std::unexpected(HeadFailure{Error{"read: " + read->Ec.message()}});
  }
  // A large block leaves a large buffer behind; the body needs only a read's worth.
  if (conn.Buffer.capacity() > 4 * responseReadBytes) conn.Buffer.shrink_to_fit();
  return reader;
}

std::expected<void, Error> StreamBody(ResponseBody& body, const BodySink& sink) {
  auto fail = [&body](Error error) -> std::expected<void, Error> {
    body.Drop();
    return std::unexpected(std::move(error));
  };
  ResponseReader& reader = *body.Reader;
  for (;;) {
    // Asked before Conn is looked at: a finished body succeeds even when its connection is gone.
    if (reader.BodyDone()) return {};
    if (!body.Conn) return std::unexpected(Error{"read on closed response body"});
    boost::beast::flat_buffer& buffer = body.Conn->Buffer;
    const std::span<char> received = Received(buffer);
    auto step = reader.ReadBody({received.data(), received.size()}, sink);
    if (!step) return fail(std::move(step).error());
    buffer.consume(step->Used);
    if (step->Complete) return {};
    // Progress may let the reader go further on bytes already here; reading now could wait for
    // data the peer will not send.
    if (step->Used > 0) continue;
    // Reached only once the buffer yields nothing more, so bytes received before the close are
    // delivered first. BodyCutShort then decides whether the body may end here.
    if (body.PeerClosed) {
      if (auto ended = reader.BodyCutShort(); !ended) return fail(std::move(ended).error());
      return {};
    }
    auto read = ReadMore(*body.Owner, *body.Conn, body.Deadline, bodyTimeout);
    if (!read) return fail(std::move(read).error());
    if (read->Ec == asio::error::eof || read->Ec == ssl::error::stream_truncated) {
      body.PeerClosed = true;
    } else if (read->Ec) {
      return fail(Error{read->Ec.message()});
    }
  }
}

}  // namespace tallimo::http
