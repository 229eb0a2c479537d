#include "common/crypto/trust_roots.hpp"

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/crypto/path_check.hpp"
#include "common/crypto/pem.hpp"
#include "common/env/file_writers.hpp"
#include "common/env/setting.hpp"

namespace tavrel::crypto {
namespace {

constexpr log::Target kLog{"vesk_quic"};
constexpr std::string_view kRootsSetting = "TAVREL_TLS_ROOTS";
constexpr std::string_view kCertificate = "CERTIFICATE";

Error no_deployment_root(const Path& path, Error cause) {
  return std::move(cause).context(std::format(
      "no deployment root at {} -- fetch it from the portal's /ca.pem, or set {}", path_text(path), kRootsSetting));
}

}  // namespace

PemRoots parse_pem_roots(std::string_view pem) {
  PemRoots roots;
  for (PemBlock& block : pem_blocks(pem)) {
    if (block.label != kCertificate) continue;
    // A scratch store tells whether the certificate can serve as an anchor at all.
    if (block.data && !TrustAnchors::from_der({&*block.data, 1}).empty()) {
      roots.usable.push_back(*std::move(block.data));
    } else {
      ++roots.skipped;
    }
  }
  return roots;
}

size_t TrustRoots::register_trust_roots(std::string source, std::string_view pem) {
  PemRoots roots = parse_pem_roots(pem);
  if (roots.skipped > 0) {
    kLog.warn("tls: some entries could not be used as trust roots and were skipped",
              {{"source", source}, {"skipped", roots.skipped}});
  }
  const size_t usable = roots.usable.size();
  if (usable > 0) registered_.lock()->push_back({std::move(source), std::move(roots.usable)});
  return usable;
}

bool TrustRoots::file_named() const { return named_file_ && !trim(*named_file_).empty(); }

Path TrustRoots::file_path() const { return env::tls_path(named_file_, "ca.pem"); }

Result<std::string> TrustRoots::read_deployment_root() const {
  const Path path = file_path();
  if (file_named()) {
    auto text = read_text_file(path);
    if (!text) return fail(no_deployment_root(path, std::move(text).error()));
    return text;
  }
  if (!reads_machine_file_) {
    return fail("this process trusts only its user's own roots, not the machine's file at {}", path_text(path));
  }
  env::TrustedRead read = env::read_admin_or_own_file(path);
  if (auto* file = std::get_if<env::TrustedRead::Read>(&read.outcome)) return std::move(file->text);
  if (auto* untrusted = std::get_if<env::TrustedRead::Untrusted>(&read.outcome)) {
    std::call_once(refusal_logged_, [&] {
      kLog.error(
          "tls: refusing the deployment root file: somebody other than an administrator or this account could have "
          "written it",
          {{"path", path}, {"why", untrusted->why}});
    });
    return fail("the deployment root at {} is not trusted: {}", path_text(path), untrusted->why);
  }
  return fail(no_deployment_root(path, std::move(std::get<env::TrustedRead::Failed>(read.outcome).error)));
}

Result<RootSet> TrustRoots::deployment_root_source() const {
  RootSet set;
  std::vector<std::string> summary;
  {
    const auto registered = registered_.lock();
    for (const Registered& entry : *registered) {
      set.registered.insert(set.registered.end(), entry.certificates.begin(), entry.certificates.end());
      summary.push_back(std::format("{} ({})", entry.source, entry.certificates.size()));
    }
  }

  auto file = read_deployment_root();
  if (file) {
    std::call_once(summary_logged_, [&] {
      const Path path = file_path();
      kLog.info("tls: trusting the deployment root file, plus anything registered",
                {{"file", path}, {"registered", summary}});
    });
    set.file = *std::move(file);
    return set;
  }
  if (summary.empty()) {
    return fail(
        "{}; and nothing else is trusted either. Add this deployment in Tavrel (Settings, Deployments), or run "
        "`tavrel --trust https://<portal>`",
        file.error());
  }
  std::call_once(summary_logged_, [&] {
    if (file_named()) {
      kLog.warn("tls: TAVREL_TLS_ROOTS names a file that cannot be read; trusting only what was registered",
                {{"error", file.error().chain()}, {"registered", summary}});
    } else if (reads_machine_file_) {
      kLog.info("tls: trusting what was registered (there is no deployment root file on this machine)",
                {{"registered", summary}});
    } else {
      kLog.info(
          "tls: trusting this user's own roots (Tavrel's trust list); the machine's deployment root file is not read",
          {{"registered", summary}});
    }
  });
  return set;
}

Result<std::vector<Bytes>> TrustRoots::load_trust_roots() const {
  RootSet set = TRY(deployment_root_source());
  std::vector<Bytes> roots = std::move(set.registered);
  for (PemBlock& block : pem_blocks(set.file.value_or(""))) {
    if (block.label != kCertificate) continue;
    if (!block.data) return fail(Error("the PEM block is not base64").context("parsing a trust root"));
    roots.push_back(*std::move(block.data));
  }
  return roots;
}

}  // namespace tavrel::crypto
