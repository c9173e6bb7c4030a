/*
 * Tests ParseSettings, which reads a JSON object into settings with wide strings and 64-bit
 * limits. The tests check that every field is read, including a non-ASCII host and password, and
 * that missing timeouts and the download limit take defaults. Each key is parsed from its PEM
 * text, and an empty string means no key. Every broken input must raise an Error naming the
 * offending field, and no message may ever contain the password.
 */
#include "installer/Settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ReleaseVectors.h"
#include "installer/win/Error.h"

namespace {

using qor::installer::ParseSettings;

// Every field is set. The limit of 5000000000 exceeds 32 bits, and the password mixes a non-ASCII
// letter with a quote so that its conversion, and its absence from errors, can be checked.
constexpr char kFull[] = R"({"host": "设置.example", "port": 8089, "protocol": "https", "context": "datasnap/",
  "user": "system", "password": "pä'ss", "urlInfoAbout": "https://www.zomo.example/",
  "connectTimeoutMs": 1, "sendTimeoutMs": 2, "receiveTimeoutMs": 3, "maxUnannouncedDownloadBytes": 5000000000})";

TEST(Settings, EveryFieldIsRead) {
  const auto s = ParseSettings(kFull);
  EXPECT_EQ(s.host, L"设置.example");
  EXPECT_EQ(s.port, 8089);
  EXPECT_EQ(s.protocol, L"https");
  EXPECT_EQ(s.context, L"datasnap/");
  EXPECT_EQ(s.user, L"system");
  EXPECT_EQ(s.password, L"pä'ss");
  EXPECT_EQ(s.urlInfoAbout, L"https://www.zomo.example/");
  EXPECT_EQ(s.connectTimeoutMs, 1u);
  EXPECT_EQ(s.sendTimeoutMs, 2u);
  EXPECT_EQ(s.receiveTimeoutMs, 3u);
  EXPECT_EQ(s.maxUnannouncedDownloadBytes, 5000000000);
  EXPECT_EQ(s.releaseKey, std::nullopt);
  EXPECT_EQ(s.timestampKey, std::nullopt);
}

TEST(Settings, TheTwoKeysAreReadFromTheirPemTexts) {
  namespace v = qor::release::vectors;
  std::string json = kFull;
  // Dropping the closing brace lets further members be appended before a new one is added.
  json.pop_back();
  // Dumping a JSON string gives a quoted, escaped literal, so the PEM's line breaks arrive intact.
  const nlohmann::json release = v::kPublicKeyPem, timestamp = v::kTimestampPublicKeyPem;
  const auto s = ParseSettings(json + R"(, "releasePublicKey": )" + release.dump() + R"(, "timestampPublicKey": )" +
                               timestamp.dump() + "}");
  EXPECT_TRUE(s.releaseKey);
  EXPECT_EQ(s.releaseKey, qor::release::ParsePublicKeyPem(v::kPublicKeyPem));
  EXPECT_TRUE(s.timestampKey);
  EXPECT_EQ(s.timestampKey, qor::release::ParsePublicKeyPem(v::kTimestampPublicKeyPem));
  // An empty PEM text yields no key rather than an error.
  const auto empty = ParseSettings(json + R"(, "releasePublicKey": "", "timestampPublicKey": ""})");
  EXPECT_EQ(empty.releaseKey, std::nullopt);
  EXPECT_EQ(empty.timestampKey, std::nullopt);
}

TEST(Settings, TimeoutsDefaultTo15And15And30SecondsAndTheDownloadLimitTo4GiB) {
  const auto s = ParseSettings(R"({"host": "h", "port": 1, "protocol": "http", "context": "c/", "user": "u",
    "password": "p", "urlInfoAbout": "a"})");
  EXPECT_EQ(s.connectTimeoutMs, 15000u);
  EXPECT_EQ(s.sendTimeoutMs, 15000u);
  EXPECT_EQ(s.receiveTimeoutMs, 30000u);
  // 4 shifted left by 30 is 4294967296 bytes, or 4 GiB.
  EXPECT_EQ(s.maxUnannouncedDownloadBytes, std::int64_t{4} << 30);
}

TEST(Settings, BrokenResourceNamesWhatIsWrongButNeverThePassword) {
  const std::string full = kFull;
  // Each case replaces the first occurrence of one piece of kFull, so only one thing is wrong and
  // the field named in the error must be that one. The piece must be present in kFull.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = full;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The cases cover an empty text and an array, neither of them an object, and a missing host.
  // They also cover a port given as a string, a port of 0 and a port of 70000; an unknown
  // protocol; negative or non-numeric limits; and keys of the wrong JSON type or with truncated
  // PEM.
  const std::pair<std::string, const wchar_t*> cases[] = {
      {"", L"设置资源无效：不是 JSON 对象"},
      {"[]", L"设置资源无效：不是 JSON 对象"},
      {replaced("\"host\": \"设置.example\"", "\"hostname\": \"h\""), L"\"host\""},
      {replaced("8089", "\"8089\""), L"\"port\""},
      {replaced("8089", "0"), L"\"port\""},
      {replaced("8089", "70000"), L"\"port\""},
      {replaced("\"https\"", "\"ftp\""), L"\"protocol\""},
      {replaced("\"receiveTimeoutMs\": 3", "\"receiveTimeoutMs\": -3"), L"\"receiveTimeoutMs\""},
      {replaced("5000000000", "-1"), L"\"maxUnannouncedDownloadBytes\""},
      {replaced("5000000000", "\"4G\""), L"\"maxUnannouncedDownloadBytes\""},
      {replaced("\"connectTimeoutMs\"", "\"releasePublicKey\": 1, \"connectTimeoutMs\""), L"\"releasePublicKey\""},
      {replaced("\"connectTimeoutMs\"", "\"releasePublicKey\": \"-----BEGIN PUBLIC KEY-----\", \"connectTimeoutMs\""),
       L"\"releasePublicKey\""},
      {replaced("\"connectTimeoutMs\"", "\"timestampPublicKey\": [], \"connectTimeoutMs\""), L"\"timestampPublicKey\""},
      {replaced("\"connectTimeoutMs\"", "\"timestampPublicKey\": \"-----BEGIN PUBLIC KEY-----\", \"connectTimeoutMs\""),
       L"\"timestampPublicKey\""},
  };
  for (const auto& [json, what] : cases) {
    try {
      ParseSettings(json);
      ADD_FAILURE() << json;
    } catch (const qor::win::Error& e) {
      EXPECT_NE(e.Message().find(what), std::wstring::npos) << json;
      // The password stays in most of these inputs, so each error message is checked for it.
      EXPECT_EQ(e.Message().find(L"pä'ss"), std::wstring::npos);
    }
  }
}

}  // namespace
