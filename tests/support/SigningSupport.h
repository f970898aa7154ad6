// Keys and certificates for signing tests, made with the openssl tool, and the checks of a signed
// file against pdfsig and openssl.
#pragma once

#include <cstdint>
#include <string>

namespace qvtest {

// In Dir: a self-signed "CN=Alice Signer,O=Velquor Test" certificate with serial 0102A3 as
// alice.p12 (password "s3cret") and as stores/MY/alice.pfx (no password), so that
// QV_CERT_STORE_DIR=Dir/stores holds the store "MY". False (with the log) when openssl failed.
bool MakeSigningKeys(const std::string& Dir, std::string* Log = nullptr);

// openssl's check of the last signature of a signed file over its byte ranges: with Detached the
// covered bytes are the signed content, else the message carries their SHA-1 digest. Empty when
// it verifies, else what went wrong.
std::string OpensslSignatureProblem(const std::string& Pdf, bool Detached);

// The signing time among the signed attributes of the last signature in a signed file's bytes,
// as openssl prints the message: seconds since 1970 (UTC); -1 when there is none.
int64_t OpensslSigningTime(const std::string& Pdf);

} // namespace qvtest
