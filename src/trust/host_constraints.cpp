#include "trust/host_constraints.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "text/ascii.hpp"
#include "trust/openssl_ptr.hpp"

namespace tallimo::trust {
namespace {

// The host a chain is verified for: a DNS name, or the 4 or 16 bytes of an IP address.
struct Host {
  int Type = GEN_DNS;  // GEN_DNS or GEN_IPADD
  std::string Name;
};

std::string_view View(const ASN1_STRING* s) {
  return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
          static_cast<std::size_t>(ASN1_STRING_length(s))};
}

// The host `param` checks a chain against; none when it names neither a host nor an address.
std::optional<Host> HostOf(X509_VERIFY_PARAM* param) {
  if (const char* name = X509_VERIFY_PARAM_get0_host(param, 0)) return Host{GEN_DNS, name};
  const OpenSslString text(X509_VERIFY_PARAM_get1_ip_asc(param));
  if (text == nullptr) return std::nullopt;
  const Asn1OctetStringPtr bytes(a2i_IPADDRESS(text.get()));
  if (bytes == nullptr) return std::nullopt;
  return Host{GEN_IPADD, std::string(View(bytes.get()))};
}

// Whether the DNS name `name` lies in the subtree `base` as the library matches a
// subjectAltName: `base` itself or `base` with labels added on its left (only the latter when
// `base` starts with a dot), letter case aside; an empty base holds every name.
bool InDnsSubtree(std::string_view name, std::string_view base) {
  if (base.empty()) return true;
  if (name.size() < base.size()) return false;
  const std::size_t added = name.size() - base.size();
  if (added > 0 && base.front() != '.' && name[added - 1] != '.') return false;
  return text::EqualsIgnoringAsciiCase(name.substr(added), base);
}

// Whether the address bytes `address` lie in the subtree `base`: an address of the same family
// followed by its mask.
bool InIpSubtree(std::string_view address, std::string_view base) {
  if (base.size() != 2 * address.size()) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (((address[i] ^ base[i]) & base[address.size() + i]) != 0) return false;
  }
  return true;
}

bool InSubtree(const Host& host, const GENERAL_NAME* base) {
  if (host.Type == GEN_DNS) return InDnsSubtree(host.Name, View(base->d.dNSName));
  return InIpSubtree(host.Name, View(base->d.iPAddress));
}

// X509_V_OK when `host` lies within `constraints`: inside a permitted subtree of its type when
// there is one, and inside no excluded subtree of its type.
int Check(const Host& host, const NAME_CONSTRAINTS& constraints) {
  bool constrained = false;
  bool permitted = false;
  for (int i = 0; i < sk_GENERAL_SUBTREE_num(constraints.permittedSubtrees); ++i) {
    const GENERAL_NAME* base = sk_GENERAL_SUBTREE_value(constraints.permittedSubtrees, i)->base;
    if (base->type != host.Type) continue;
    constrained = true;
    permitted = permitted || InSubtree(host, base);
  }
  if (constrained && !permitted) return X509_V_ERR_PERMITTED_VIOLATION;
  for (int i = 0; i < sk_GENERAL_SUBTREE_num(constraints.excludedSubtrees); ++i) {
    const GENERAL_NAME* base = sk_GENERAL_SUBTREE_value(constraints.excludedSubtrees, i)->base;
    if (base->type == host.Type && InSubtree(host, base)) return X509_V_ERR_EXCLUDED_VIOLATION;
  }
  return X509_V_OK;
}

}  // namespace

int VerifyChainForHost(X509_STORE_CTX* ctx, void* /*unused*/) {
  const int verified = X509_verify_cert(ctx);
  if (verified <= 0) return verified;
  // The library's check has held the leaf's names to every constraint above it, within its
  // limit on names times constraints; the one host against the same constraints stays within it.
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
  std::optional<Host> host;  // read once a CA certificate has constraints
  // From the trust anchor down, in the order of the chain's own check.
  for (int depth = sk_X509_num(chain) - 1; depth > 0; --depth) {
    X509* ca = sk_X509_value(chain, depth);
    if (X509_get_ext_by_NID(ca, NID_name_constraints, -1) < 0) continue;
    if (!host) {
      host = HostOf(X509_STORE_CTX_get0_param(ctx));
      if (!host) return verified;
    }
    // The chain has verified, so the extension decodes; only a want of memory stops it.
    const NameConstraintsPtr constraints(static_cast<NAME_CONSTRAINTS*>(
        X509_get_ext_d2i(ca, NID_name_constraints, nullptr, nullptr)));
    const int violation =
        constraints == nullptr ? X509_V_ERR_OUT_OF_MEM : Check(*host, *constraints);
    if (violation == X509_V_OK) continue;
    X509_STORE_CTX_set_error_depth(ctx, depth);
    X509_STORE_CTX_set_current_cert(ctx, ca);
    X509_STORE_CTX_set_error(ctx, violation);
    const X509_STORE_CTX_verify_cb callback = X509_STORE_CTX_get_verify_cb(ctx);
    if (callback == nullptr || callback(0, ctx) == 0) return 0;
  }
  return verified;
}

}  // namespace tallimo::trust
