/*
 * Settles what becomes of a body's connection: handed back to its transport, or closed.
 */
#include "http/response_body.hpp"

#include <utility>

namespace tallimo::http {

void ResponseBody::Drop() {
  if (Conn) Conn->Close();
  Conn.reset();
}

void ResponseBody::Release() {
  if (Conn && Reader->BodyDone() && KeepAlive) {
    Owner->PutIdle(std::move(Conn));
  }
  Drop();
}

}  // namespace tallimo::http
