// Trust (trust/): owners of OpenSSL objects: unique_ptr types that release with each object's own
// free function.
#ifndef TALLIMO_TRUST_OPENSSL_PTR_HPP_
#define TALLIMO_TRUST_OPENSSL_PTR_HPP_

#include <memory>

#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tallimo::trust {

// Deleter that hands the object to `Free`, one of OpenSSL's free functions.
template <auto Free>
struct OpenSslFree {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

// Deleter for memory OpenSSL allocated for us, such as the output of an i2d_ function.
struct OpenSslBytesFree {
  void operator()(void* bytes) const { OPENSSL_free(bytes); }
};

// One reference to a certificate.
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, OpenSslFree<X509_NAME_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE_free>>;
using X509LookupMethodPtr = std::unique_ptr<X509_LOOKUP_METHOD, OpenSslFree<X509_LOOKUP_meth_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, OpenSslFree<GENERAL_NAMES_free>>;
using NameConstraintsPtr = std::unique_ptr<NAME_CONSTRAINTS, OpenSslFree<NAME_CONSTRAINTS_free>>;
using Asn1OctetStringPtr = std::unique_ptr<ASN1_OCTET_STRING, OpenSslFree<ASN1_OCTET_STRING_free>>;
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslBytesFree>;
// A string OpenSSL allocated, such as the text an _asc function returns.
using OpenSslString = std::unique_ptr<char, OpenSslBytesFree>;

}  // namespace tallimo::trust

#endif  // TALLIMO_TRUST_OPENSSL_PTR_HPP_
