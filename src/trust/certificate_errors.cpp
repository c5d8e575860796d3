#include "trust/certificate_errors.hpp"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string_view>

#include <openssl/x509v3.h>
#include <boost/asio/ip/address.hpp>

#include "text/quoted.hpp"
#include "trust/openssl_ptr.hpp"

namespace tallimo::trust {
namespace {

namespace ip = boost::asio::ip;

std::string FormatTime(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::time_t ToTimeT(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return timegm(&tm);
}

// The names a certificate is valid for: DNS names, then IP addresses.
std::string ValidNames(const X509* cert) {
  std::string names;
  const GeneralNamesPtr sans(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  auto append = [&](const std::string& name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  for (int pass = 0; pass < 2 && sans != nullptr; ++pass) {
    for (int i = 0; i < sk_GENERAL_NAME_num(sans.get()); ++i) {
      const GENERAL_NAME* gn = sk_GENERAL_NAME_value(sans.get(), i);
      if (pass == 0 && gn->type == GEN_DNS) {
        // The server's own bytes: escaped, so that a name holding a line end or an escape
        // sequence cannot make a line of its own.
        append(text::EscapedText(
            std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(gn->d.dNSName)),
                             static_cast<std::size_t>(ASN1_STRING_length(gn->d.dNSName)))));
      } else if (pass == 1 && gn->type == GEN_IPADD) {
        const unsigned char* bytes = ASN1_STRING_get0_data(gn->d.iPAddress);
        int len = ASN1_STRING_length(gn->d.iPAddress);
        if (len == 4 || len == 16) {
          ip::address address =
              len == 4 ? ip::address(ip::address_v4({bytes[0], bytes[1], bytes[2], bytes[3]}))
                       : ip::address(ip::address_v6([bytes] {
                           ip::address_v6::bytes_type b{};
                           for (int k = 0; k < 16; ++k) b[k] = bytes[k];
                           return b;
                         }()));
          append(address.to_string());
        }
      }
    }
  }
  return names;
}

// The last common name of the certificate's subject, or nothing.
std::optional<std::string> CommonName(const X509* cert) {
  const X509_NAME* subject = X509_get_subject_name(cert);
  int found = -1;
  for (int i = -1; (i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) >= 0;) found = i;
  if (found < 0) return std::nullopt;
  unsigned char* utf8 = nullptr;
  const int length =
      ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, found)));
  if (length < 0) return std::nullopt;
  std::string name(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return name;
}

// "x509: certificate is valid for <names>, not <host>"; a certificate without DNS names and
// IP addresses in its subjectAltName names no host, whatever its common name says.
std::string NotValidFor(const X509* leaf, const std::string& host) {
  const std::string names = leaf != nullptr ? ValidNames(leaf) : std::string();
  std::string cause = "x509: certificate is valid for " + (names.empty() ? "no names" : names) +
                      ", not " + text::EscapedText(host);
  if (!names.empty() || leaf == nullptr) return cause;
  cause += " (no DNS name or IP address in subjectAltName";
  if (auto cn = CommonName(leaf))
    cause += "; the common name " + text::QuotedString(*cn) + " does not count";
  return cause + ")";
}

// Whether `leaf` names `host` (an IP address or a DNS name) as the handshake's check does.
bool NamesHost(const X509* leaf, const std::string& host) {
  auto* cert = const_cast<X509*>(leaf);
  boost::system::error_code ec;
  ip::make_address(host, ec);
  if (!ec) return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
  return X509_check_host(cert, host.data(), host.size(),
                         X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT,
                         nullptr) == 1;
}

// The library checks the names of a certificate (its subject's entries and its subjectAltName
// entries) against the name constraints (permitted and excluded subtrees) of each CA
// certificate above it only while names times constraints stay within this many comparisons;
// past it the check fails as X509_V_ERR_UNSPECIFIED.
constexpr long nameCheckLimit = 1L << 20;

long SanCount(const X509* cert) {
  const GeneralNamesPtr sans(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  return sans != nullptr ? sk_GENERAL_NAME_num(sans.get()) : 0;
}

long ConstraintCount(const X509* ca) {
  const NameConstraintsPtr constraints(
      static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(ca, NID_name_constraints, nullptr, nullptr)));
  if (constraints == nullptr) return 0;
  return std::max(0, sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees)) +
         std::max(0, sk_GENERAL_SUBTREE_num(constraints->excludedSubtrees));
}

// Whether `cert`, a certificate of `chain`, has too many names for the constraints of a CA
// certificate above it to be checked: the library's reason for X509_V_ERR_UNSPECIFIED there.
bool TooManyNamesToCheck(const X509* cert, const STACK_OF(X509) * chain) {
  const int count = sk_X509_num(chain);
  int at = 0;
  while (at < count && sk_X509_value(chain, at) != cert) ++at;
  if (at == count) return false;
  const long names = X509_NAME_entry_count(X509_get_subject_name(cert)) + SanCount(cert);
  if (names <= 0) return false;
  for (int above = at + 1; above < count; ++above) {
    if (ConstraintCount(sk_X509_value(chain, above)) > nameCheckLimit / names) return true;
  }
  return false;
}

}  // namespace

std::string VerifyCause(int error, const X509* current, const X509* leaf,
                        const STACK_OF(X509) * chain, const std::string& host) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    // An issuer found by name whose key did not make the signature (a pool root's subject
    // over another key, no key identifiers to tell them apart) is no issuer either.
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
      return "x509: certificate signed by unknown authority";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return NotValidFor(leaf, host);
    case X509_V_ERR_INVALID_PURPOSE:
      // The library checks a chain's purposes before the host name, so a CA certificate sent
      // first (a chain in reverse order) fails as unsuitable; that it does not name the host
      // is what the user must hear.
      if (current != nullptr && current == leaf && !NamesHost(leaf, host))
        return NotValidFor(leaf, host);
      return std::string("x509: ") + X509_verify_cert_error_string(error);
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: {
      std::string cause = "x509: certificate has expired or is not yet valid: current time " +
                          FormatTime(std::time(nullptr));
      if (current == nullptr) return cause;
      if (error == X509_V_ERR_CERT_HAS_EXPIRED)
        return cause + " is after " + FormatTime(ToTimeT(X509_get0_notAfter(current)));
      return cause + " is before " + FormatTime(ToTimeT(X509_get0_notBefore(current)));
    }
    case X509_V_ERR_UNSPECIFIED:
      // The library's words say nothing; where the cause is known, it is named.
      if (current != nullptr && chain != nullptr && TooManyNamesToCheck(current, chain))
        return "x509: too many names or name constraints to check";
      [[fallthrough]];
    default:
      return std::string("x509: ") + X509_verify_cert_error_string(error);
  }
}

}  // namespace tallimo::trust
