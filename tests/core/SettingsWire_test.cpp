#include "core/SettingsWire.h"

#include <gtest/gtest.h>

namespace {

using namespace qor::wire;

TEST(SettingsWire, PathNamesTheServerClassAndProviderUnderTheContext) {
  EXPECT_EQ(LookupPath("datasnap/"), "/datasnap/TSvrMethodCommon/dspCommandSQL");
  EXPECT_EQ(LookupPath("datasnap"), "/datasnap/TSvrMethodCommon/dspCommandSQL");
}

TEST(SettingsWire, RequestRoundTripsAnyCommandText) {
  for (const std::string& text : std::vector<std::string>{"", "select 'x''y'", "版本\"\\\n", std::string(5000, 'a')}) {
    std::string error;
    EXPECT_EQ(DecodeRequest(EncodeRequest(text), &error), text) << error;
  }
}

TEST(SettingsWire, MalformedRequestsSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not JSON"},
      {"{", "not JSON"},
      {"[1]", "not a JSON object"},
      {"{}", "commandText"},
      {"{\"commandText\": 5}", "commandText"},
  };
  for (const auto& [body, reason] : cases) {
    std::string error;
    EXPECT_FALSE(DecodeRequest(body, &error)) << body;
    EXPECT_NE(error.find(reason), std::string::npos) << body << ": " << error;
  }
}

TEST(SettingsWire, RowsKeepTheirOrder) {
  const std::vector<std::string> values{"first", "", "第三", "a\"b"};
  std::string error;
  EXPECT_EQ(DecodeRows(EncodeRows(values), &error), values) << error;
  EXPECT_EQ(DecodeRows(EncodeRows({}), &error), std::vector<std::string>{});
}

TEST(SettingsWire, InvalidUtf8InAValueIsReplacedNotFatal) {
  std::string error;
  const auto rows = DecodeRows(EncodeRows({"ok\xff"}), &error);
  ASSERT_TRUE(rows) << error;
  EXPECT_EQ((*rows)[0], "ok\xEF\xBF\xBD");
}

TEST(SettingsWire, MalformedAnswersSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"<html>", "应答不是 JSON 对象"}, {"[1]", "应答不是 JSON 对象"},
      {"{\"row\": []}", "\"rows\""},    {"{\"rows\": {}}", "\"rows\""},
      {"{\"rows\": [1]}", "DataValue"}, {"{\"rows\": [{\"DataValue\": null}]}", "DataValue"},
  };
  for (const auto& [body, reason] : cases) {
    std::string error;
    EXPECT_FALSE(DecodeRows(body, &error)) << body;
    EXPECT_NE(error.find(reason), std::string::npos) << body << ": " << error;
  }
}

TEST(SettingsWire, ErrorMessageOrTheBodyItself) {
  EXPECT_EQ(DecodeError(EncodeError("wrong user or password")), "wrong user or password");
  EXPECT_EQ(DecodeError("Bad Gateway"), "Bad Gateway");
  EXPECT_EQ(DecodeError(std::string(1000, 'x')).size(), 200u);
}

TEST(SettingsWire, BodiesAboveTheThresholdAreDeflated) {
  const std::string small(kCompressMoreThan, 'a');
  const WireBody plain = EncodeBody(small);
  EXPECT_FALSE(plain.deflated);
  EXPECT_EQ(plain.bytes, small);

  const std::string large(kCompressMoreThan + 1, 'a');
  const WireBody packed = EncodeBody(large);
  EXPECT_TRUE(packed.deflated);
  EXPECT_LT(packed.bytes.size(), large.size());
  EXPECT_EQ(static_cast<unsigned char>(packed.bytes[0]), 0x78u);  // zlib header, as HTTP "deflate" means
  EXPECT_EQ(Inflate(packed.bytes), large);
}

TEST(SettingsWire, InflateRefusesBrokenTruncatedTrailingAndOversizedStreams) {
  const std::string data(100000, 'z');
  const std::string packed = Deflate(data);
  EXPECT_EQ(Inflate(packed), data);
  EXPECT_FALSE(Inflate(packed.substr(0, packed.size() - 1)));
  EXPECT_FALSE(Inflate(packed + "x"));
  EXPECT_FALSE(Inflate("not deflate"));
  EXPECT_FALSE(Inflate(""));
  EXPECT_FALSE(Inflate(packed, data.size() - 1));
  EXPECT_EQ(Inflate(packed, data.size()), data);
}

}  // namespace
