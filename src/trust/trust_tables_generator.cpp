// Build step: walks a PEM root bundle with the trust pool's own walk (IndexCertificates) and
// writes the result as a C++ source defining `rootBundleTables`, constant data the program
// serves its trust from. The output depends on the bundle's bytes alone: no path, date or
// address goes into it, so every machine and build folder writes the same file.
//
// Usage: tallimo_trust_tables <bundle.pem> <output.cpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "text/ascii.hpp"
#include "trust/trust_index.hpp"

namespace {

using tallimo::trust::OwnedTrustTables;
using tallimo::trust::TrustRoot;

bool ReadFile(const char* path, std::string& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// "1,234,567": the counts in the heading read like those of the docs.
std::string Grouped(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// `values` as the elements of an array definition named `name`, or nothing when there are
// none (C++ has no empty arrays); returns what the tables' initializer names for it.
template <class T, class Write>
std::string Array(std::string& out, std::string_view type, std::string_view name,
                  std::span<const T> values, std::size_t perLine, Write write) {
  if (values.empty()) return "{}";
  out += "const ";
  out += type;
  out += ' ';
  out += name;
  out += "[] = {";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += i % perLine == 0 ? "\n    " : " ";
    write(out, values[i]);
    out += ',';
  }
  out += "\n};\n\n";
  return std::string(name);
}

std::string TablesSource(const OwnedTrustTables& index) {
  std::string out =
      "// The trust pool's tables of the root bundle, written at build time by "
      "tallimo_trust_tables\n// (IndexCertificates); do not edit. " +
      Grouped(index.Roots.size()) + " certificates, " + Grouped(index.Der.size()) +
      " bytes of DER.\n#include \"trust/root_bundle.hpp\"\n\nnamespace tallimo::trust {\n"
      "namespace {\n\n";
  auto byte = [](std::string& o, unsigned char b) {
    o += "0x";
    o += tallimo::text::lowerHexDigits[b >> 4];
    o += tallimo::text::lowerHexDigits[b & 15];
  };
  auto number = [](std::string& o, std::uint32_t n) { o += std::to_string(n); };
  auto root = [](std::string& o, const TrustRoot& r) {
    o += '{';
    for (std::uint32_t field :
         {r.DerOffset, r.DerSize, r.SubjectOffset, r.SubjectSize, r.KeyOffset, r.KeySize}) {
      if (o.back() != '{') o += ", ";
      o += std::to_string(field);
    }
    o += '}';
  };
  const std::string der =
      Array(out, "unsigned char", "der", std::span<const unsigned char>(index.Der), 16, byte);
  const std::string keys =
      Array(out, "unsigned char", "keys", std::span<const unsigned char>(index.Keys), 16, byte);
  const std::string roots =
      Array(out, "TrustRoot", "roots", std::span<const TrustRoot>(index.Roots), 1, root);
  const std::string byKey =
      Array(out, "std::uint32_t", "byKey", std::span<const std::uint32_t>(index.ByKey), 16, number);
  const std::string unkeyed = Array(out, "std::uint32_t", "unkeyed",
                                    std::span<const std::uint32_t>(index.Unkeyed), 16, number);
  out += "}  // namespace\n\nconstinit const TrustTablesView rootBundleTables{" + der + ", " +
         keys + ", " + roots + ", " + byKey + ", " + unkeyed +
         "};\n\n}  // namespace tallimo::trust\n";
  return out;
}

// Writes `text` to `path` through a temporary file, so that an interrupted build leaves no
// half-written source behind.
bool WriteFile(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tallimo_trust_tables <bundle.pem> <output.cpp>\n");
    return 2;
  }
  std::string pem;
  if (!ReadFile(argv[1], pem)) {
    std::fprintf(stderr, "tallimo_trust_tables: cannot read %s: %s\n", argv[1],
                 std::strerror(errno));
    return 1;
  }
  if (!WriteFile(argv[2], TablesSource(tallimo::trust::IndexCertificates(pem)))) {
    std::fprintf(stderr, "tallimo_trust_tables: cannot write %s: %s\n", argv[2],
                 std::strerror(errno));
    return 1;
  }
  return 0;
}
