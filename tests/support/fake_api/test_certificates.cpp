/*
 * Builds a throwaway certificate authority by running the openssl command in a new temporary
 * folder. create makes the folder, key and root certificate; issue then signs server certificates
 * with them, and tls_client builds a client from the root's PEM text. All files live in that one
 * folder and go when the object is destroyed, so issued paths must not be used after that.
 */
#include "support/fake_api/test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantorel::testing {
namespace {

// Judges success by the exit status alone. The command's output is dropped, so the error text
// carries the command itself.
Result<void> run(const std::string& command) {
  const std::string quiet = command + " >/dev/null 2>&1";
  if (std::system(quiet.c_str()) != 0) return fail("openssl 命令失败：" + command);
  return {};
}

std::string shell_quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

Result<std::shared_ptr<TestCertificateAuthority>> TestCertificateAuthority::create() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-ca-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so afterwards the pattern holds the real
  // folder path.
  if (mkdtemp(pattern.data()) == nullptr) return fail("无法创建临时文件夹");
  // Made before openssl runs, so that a failure below still removes the folder through the
  // destructor. The constructor is private, which rules out make_shared.
  std::shared_ptr<TestCertificateAuthority> ca(new TestCertificateAuthority());
  ca->folder_ = pattern;
  ca->ca_certificate_ = pattern + "/ca.pem";
  ca->ca_key_ = pattern + "/ca.key";
  // With -nodes the key is written without a passphrase, so openssl has nothing to ask for.
  auto made =
      run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
          "-subj '/CN=Vantorel Test CA' -addext 'basicConstraints=critical,CA:TRUE' "
          "-addext 'keyUsage=critical,keyCertSign,cRLSign' -keyout " +
          shell_quoted(ca->ca_key_) + " -out " + shell_quoted(ca->ca_certificate_));
  if (!made) return fail(std::move(made.error()));
  return ca;
}

TestCertificateAuthority::~TestCertificateAuthority() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Result<TestCertificateAuthority::Issued> TestCertificateAuthority::issue(
    const std::vector<std::string>& names) {
  // Counted up before any work, so a failed call uses up its number and no two calls share file
  // names.
  const int n = ++issued_;
  const std::string stem = folder_ + "/server" + std::to_string(n);
  Issued out{stem + ".pem", stem + ".key"};
  const std::string request = stem + ".csr";
  const std::string extensions = stem + ".ext";
  std::string alt;
  for (const auto& name : names) {
    const bool ip = !name.empty() && (std::isdigit(static_cast<unsigned char>(name[0])) ||
                                      name.find(':') != std::string::npos);
    alt += (alt.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + name;
  }
  {
    // The block around this stream closes the file, which puts the text on disk before openssl
    // reads it.
    std::ofstream file(extensions);
    file << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" << alt
         << "\n";
  }
  const std::string subject = names.empty() ? "server" : names.front();
  auto made = run(
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + subject +
      "' -keyout " + shell_quoted(out.key_file) + " -out " + shell_quoted(request));
  if (!made) return fail(std::move(made.error()));
  // The second step signs the request with the CA's key. The extensions come from the file written
  // above, and -CAcreateserial makes the serial number file when there is none.
  made = run("openssl x509 -req -in " + shell_quoted(request) + " -CA " +
             shell_quoted(ca_certificate_) + " -CAkey " + shell_quoted(ca_key_) +
             " -CAcreateserial -days 2 -extfile " + shell_quoted(extensions) + " -out " +
             shell_quoted(out.certificate_file));
  if (!made) return fail(std::move(made.error()));
  return out;
}

std::string TestCertificateAuthority::certificate_pem() const {
  std::ifstream file(ca_certificate_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::shared_ptr<const control::TlsClient> TestCertificateAuthority::tls_client() const {
  auto client = control::TlsClient::create(control::TlsTrust{certificate_pem()});
  // The return type has no place for an error, so a failure is thrown.
  if (!client) throw std::runtime_error(client.error().full_text());
  return std::move(*client);
}

}  // namespace vantorel::testing
