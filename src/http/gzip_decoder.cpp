#include "http/gzip_decoder.hpp"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace tallimo::http {

struct GzipDecoder::State {
  z_stream Stream{};
  bool Initialised = false;
  bool MemberOpen = false;  // inside a member: its end has not been seen yet
  bool AnyInput = false;
};

Error BodyTooLarge(std::size_t limit) {
  return Error{"response body exceeds the limit of " + std::to_string(limit) + " bytes"};
}

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {
  // 16 + MAX_WBITS: gzip wrapping only, no zlib or raw deflate.
  state_->Initialised = inflateInit2(&state_->Stream, 16 + MAX_WBITS) == Z_OK;
}

GzipDecoder::~GzipDecoder() {
  if (state_->Initialised) inflateEnd(&state_->Stream);
}

std::expected<void, Error> GzipDecoder::Feed(std::string_view input, const BodySink& output) {
  if (!state_->Initialised)
    return std::unexpected(Error{"gzip: cannot initialise the decompressor"});
  z_stream& z = state_->Stream;
  unsigned char chunk[16384];
  // One inflate step: what it produced goes to `output`; its result code to the caller.
  auto step = [&](int& rc) -> std::expected<void, Error> {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof chunk - z.avail_out;
    if (produced > 0) return output({reinterpret_cast<const char*>(chunk), produced});
    return {};
  };
  while (!input.empty()) {
    // zlib counts its input in unsigned int.
    const std::size_t piece = std::min<std::size_t>(input.size(), UINT_MAX);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(piece);
    input.remove_prefix(piece);
    while (z.avail_in > 0) {
      if (!state_->MemberOpen) {
        if (state_->AnyInput && inflateReset(&z) != Z_OK) {
          return std::unexpected(Error{"gzip: cannot reset the decompressor"});
        }
        state_->MemberOpen = true;
        state_->AnyInput = true;
      }
      int rc = Z_OK;
      if (auto taken = step(rc); !taken) return taken;
      if (rc == Z_STREAM_END) {
        state_->MemberOpen = false;
      } else if (rc == Z_DATA_ERROR) {
        std::string message = "gzip: ";
        message += z.msg != nullptr ? z.msg : "invalid data";
        return std::unexpected(Error{std::move(message)});
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return std::unexpected(Error{"gzip: decompression failed"});
      }
    }
  }
  // Output held back for want of room would otherwise wait for the next input; drain it here.
  while (state_->MemberOpen) {
    int rc = Z_OK;
    const uInt roomBefore = sizeof chunk;
    if (auto taken = step(rc); !taken) return taken;
    if (rc == Z_STREAM_END) state_->MemberOpen = false;
    if (z.avail_out == roomBefore || rc != Z_OK) break;
  }
  return {};
}

std::expected<void, Error> GzipDecoder::Finish() const {
  if (state_->MemberOpen) return std::unexpected(Error{"unexpected EOF"});
  return {};
}

}  // namespace tallimo::http
