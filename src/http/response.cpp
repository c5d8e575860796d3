#include "http/response.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "http/read_loop.hpp"
#include "http/response_body.hpp"

namespace tallimo::http {
namespace {

// The decoded body as it grows, in blocks of at most 1 MiB joined once at the end: at its peak
// the body takes twice its size, where a string that doubles as it grows takes up to three.
class BodyText {
 public:
  [[nodiscard]] std::size_t Size() const { return size_; }

  void Append(std::string_view bytes) {
    size_ += bytes.size();
    while (!bytes.empty()) {
      // The first block grows as a string does until it holds a block's worth; every later
      // block is made at its full size and never grows.
      std::size_t take = bytes.size();
      if (!blocks_.empty() || current_.capacity() >= blockBytes) {
        if (current_.size() == current_.capacity()) {
          blocks_.push_back(std::move(current_));
          current_ = std::string();
          current_.reserve(blockBytes);
        }
        take = std::min(take, current_.capacity() - current_.size());
      }
      current_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
    }
  }

  [[nodiscard]] std::string Take() {
    if (blocks_.empty()) return std::move(current_);
    std::string whole;
    whole.reserve(size_);
    for (std::string& block : blocks_) {
      whole += block;
      std::string().swap(block);
    }
    whole += current_;
    return whole;
  }

 private:
  static constexpr std::size_t blockBytes = std::size_t{1} << 20;
  std::vector<std::string> blocks_;
  std::string current_;
  std::size_t size_ = 0;
};

}  // namespace

Response::Response(int status, HeaderFields fields, std::unique_ptr<ResponseBody> body)
    : status_(status), fields_(std::move(fields)), body_(std::move(body)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    Close();
    status_ = other.status_;
    fields_ = std::move(other.fields_);
    body_ = std::move(other.body_);
  }
  return *this;
}
Response::~Response() { Close(); }

std::optional<std::string_view> Response::Field(std::string_view name) const {
  return fields_.Find(name);
}

std::expected<std::string, Error> Response::ReadAll() {
  if (!body_) return std::unexpected(Error{"read on closed response body"});
  BodyText out;
  const BodySink keep = [&out](std::string_view bytes) -> std::expected<void, Error> {
    if (out.Size() + bytes.size() > maxBodyBytes)
      return std::unexpected(BodyTooLarge(maxBodyBytes));
    out.Append(bytes);
    return {};
  };
  const BodySink decode = [&](std::string_view raw) -> std::expected<void, Error> {
    if (body_->Gzip) return body_->Gzip->Feed(raw, keep);
    return keep(raw);
  };
  if (auto read = StreamBody(*body_, decode); !read)
    return std::unexpected(std::move(read).error());
  if (body_->Gzip) {
    if (auto finished = body_->Gzip->Finish(); !finished) {
      body_->Drop();
      return std::unexpected(std::move(finished).error());
    }
  }
  Close();
  return out.Take();
}

bool Response::Discard(std::size_t limit) {
  if (!body_) return false;
  std::size_t total = 0;
  const BodySink count = [&total, limit](std::string_view raw) -> std::expected<void, Error> {
    total += raw.size();
    if (total > limit) return std::unexpected(Error{"body longer than the limit"});
    return {};
  };
  return StreamBody(*body_, count).has_value();
}

void Response::Close() {
  if (!body_) return;
  body_->Release();
  body_.reset();
}

}  // namespace tallimo::http
