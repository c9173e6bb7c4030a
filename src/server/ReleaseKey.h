#pragma once

#include <string>
#include <string_view>

namespace qor::server {

// Writes a new ECDSA P-256 key: the private key to keyFile (PEM, mode 600)
// and its public key to keyFile + ".pub" (PEM SubjectPublicKeyInfo, the text
// an installer is built with). Raises std::runtime_error, writing nothing,
// when either file exists already: a release key is never overwritten.
void GenerateReleaseKey(const std::string& keyFile);

// The base64 of the DER ECDSA signature (SHA-256) of the statement, made
// with the P-256 private key in keyFile. Raises std::runtime_error when the
// file cannot be read or holds another kind of key.
std::string SignStatement(const std::string& keyFile, std::string_view statement);

}  // namespace qor::server
