// Signatures that `openssl` made, read by the installer's own parsing
// (core/ReleaseSignature.h) and verified natively from the raw numbers it
// gives: X and Y of the key, r and s of the signature, as CNG takes them.
#include "core/ReleaseSignature.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>

#include <memory>
#include <string>
#include <tuple>

#include "core/Base64.h"
#include "core/HexDigest.h"
#include "fixtures/ReleaseVectors.h"

namespace {

using namespace qor::release;
namespace v = qor::release::vectors;

// ECDSA P-256 / SHA-256 verification from the raw point and the raw r, s.
bool VerifiesRaw(const P256PublicKey& point, const std::string& message, const P256Signature& raw) {
  // Uncompressed point form: byte 0x04, then the 64 bytes of point, X then Y.
  unsigned char octets[65] = {0x04};
  std::copy(point.begin(), point.end(), octets + 1);
  // The builder names the curve and the encoded point; EVP_PKEY_fromdata turns them into a
  // public-only key.
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, octets, sizeof(octets));
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  // Both calls must return 1; otherwise key stays null and the function answers false without
  // trying the signature.
  const bool imported =
      EVP_PKEY_fromdata_init(fromData) == 1 && EVP_PKEY_fromdata(fromData, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  EVP_PKEY_CTX_free(fromData);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  if (!imported) return false;

  ECDSA_SIG* sig = ECDSA_SIG_new();
  // raw is r then s, 32 big-endian bytes each; ECDSA_SIG_set0 hands both numbers to sig, so
  // ECDSA_SIG_free releases them.
  ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  // EVP_DigestVerify takes DER, so the pair is encoded again; with der null on entry,
  // i2d_ECDSA_SIG allocates it and returns its length.
  const int derLength = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);

  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // EVP_DigestVerify hashes the message with SHA-256 itself, so callers pass the statement, not
  // its digest; only a return of 1 from both calls counts.
  const bool verified = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                        EVP_DigestVerify(context, der, static_cast<size_t>(derLength),
                                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return verified;
}

// Base64 to DER to raw r and s; a failure at either step yields a default-constructed
// P256Signature rather than ending the test.
P256Signature Parsed(const char* base64) {
  const auto der = qor::Base64Decode(base64);
  const auto signature = der ? ParseSignatureDer(*der) : std::nullopt;
  return signature ? *signature : P256Signature{};
}

TEST(ReleaseSignatureVectors, OpensslSignaturesVerifyOnlyForTheSignedStatementAndKey) {
  const auto key = ParsePublicKeyPem(v::kPublicKeyPem);
  ASSERT_TRUE(key);
  const Release signedRelease{v::kVersion, v::kUrl, v::kMust, v::kSha256, v::kSize, v::kSerial};
  // Statement must rebuild the signed text byte for byte, or the checks below would verify some
  // other text.
  ASSERT_EQ(Statement(signedRelease), v::kStatement);
  EXPECT_TRUE(VerifiesRaw(*key, v::kStatement, Parsed(v::kSignature)));

  // Every option is bound: a change of any one is another statement.
  for (std::string Release::*field :
       {&Release::version, &Release::url, &Release::must, &Release::sha256, &Release::size, &Release::serial}) {
    // Each pass flips the last character of one field, '1' to '2' and anything else to '1', so
    // exactly one field differs; back() needs each field non-empty.
    Release changed = signedRelease;
    std::string& value = changed.*field;
    char& last = value.back();
    last = last == '1' ? '2' : '1';
    const auto statement = Statement(changed);
    // The altered release must still form a statement, so the failure below comes from the
    // signature.
    ASSERT_TRUE(statement) << value;
    EXPECT_FALSE(VerifiesRaw(*key, *statement, Parsed(v::kSignature))) << *statement;
  }
  EXPECT_FALSE(VerifiesRaw(*key, v::kStatement, Parsed(v::kOtherKeySignature)));
  // The older formats' statements and signatures belong together, and to
  // nothing of the current format.
  for (const auto& [format, statement, signature] : {std::tuple{1, v::kFormat1Statement, v::kFormat1Signature},
                                                     std::tuple{2, v::kFormat2Statement, v::kFormat2Signature}}) {
    // Formats 1 and 2 also take the expiry; each rebuilt text must equal its vector.
    EXPECT_EQ(OlderStatement(format, signedRelease, v::kExpires), statement);
    EXPECT_TRUE(VerifiesRaw(*key, statement, Parsed(signature))) << format;
    EXPECT_FALSE(VerifiesRaw(*key, v::kStatement, Parsed(signature))) << format;
  }
}

TEST(ReleaseSignatureVectors, TheTimestampIsTheTimestampKeysSignatureOfTheStatementsDigestAndExpiry) {
  const auto key = ParsePublicKeyPem(v::kTimestampPublicKeyPem);
  ASSERT_TRUE(key);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(v::kStatement), sizeof(v::kStatement) - 1, digest);
  // sizeof minus one leaves out the array's terminating NUL, so the digest covers exactly the
  // statement's characters.
  ASSERT_EQ(qor::HexOf(digest, sizeof(digest)), v::kStatementSha256);
  ASSERT_EQ(TimestampStatement(v::kStatementSha256, v::kExpires), v::kTimestampStatement);
  EXPECT_TRUE(VerifiesRaw(*key, v::kTimestampStatement, Parsed(v::kTimestampSignature)));
  // Another expiry, the release key's signature: not the timestamp.
  EXPECT_FALSE(VerifiesRaw(*key, *TimestampStatement(v::kStatementSha256, "2027-01-12T09:30:01Z"),
                           Parsed(v::kTimestampSignature)));
  // Under the timestamp key the release key's signature fails; the next check shows it is good
  // under the release key, so only the key differs.
  EXPECT_FALSE(VerifiesRaw(*key, v::kTimestampStatement, Parsed(v::kTimestampByReleaseKey)));
  EXPECT_TRUE(
      VerifiesRaw(*ParsePublicKeyPem(v::kPublicKeyPem), v::kTimestampStatement, Parsed(v::kTimestampByReleaseKey)));
}

}  // namespace
