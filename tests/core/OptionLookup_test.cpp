#include "core/OptionLookup.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionLookupCommand, FixedTextThenTheQuotedKeyWithoutABlank) {
  EXPECT_EQ(qor::OptionLookupCommand("PsVersion"),
            "select DataValue from CROptionCode with(nolock) where CodeType ='PsVersion'");
  EXPECT_EQ(qor::OptionLookupCommand("it's"), std::string(qor::kOptionLookupText) + "'it''s'");
  EXPECT_EQ(qor::OptionLookupCommand("''"), std::string(qor::kOptionLookupText) + "''''''");
  EXPECT_EQ(qor::OptionLookupCommand(""), std::string(qor::kOptionLookupText) + "''");
}

TEST(RecogniseOptionLookup, WhatTheInstallerSendsComesBackAsTheKey) {
  for (const char* key :
       {"PsVersion", "PsVersionNewURL", "it's", "'", "''", "", "版本", "a;b--c/*d*/", "x' or '1'='1"}) {
    const auto recognised = qor::RecogniseOptionLookup(qor::OptionLookupCommand(key));
    ASSERT_TRUE(recognised.ok) << key << ": " << recognised.reason;
    EXPECT_EQ(recognised.key, key);
  }
}

struct Case {
  const char* text;
  const char* key;     // expected key when accepted
  const char* reason;  // part of the reason when refused
};

TEST(RecogniseOptionLookup, TableOfAcceptedAndRefusedTexts) {
  const Case cases[] = {
      // Accepted: case and blank variants of the same statement.
      {"SELECT DATAVALUE FROM croptioncode WITH(NOLOCK) WHERE codetype ='k'", "k", nullptr},
      {"select DataValue from CROptionCode with (nolock) where CodeType = 'k'", "k", nullptr},
      {"  select\tDataValue\r\nfrom CROptionCode with( nolock )where CodeType='k'  \n", "k", nullptr},
      {"select DataValue from CROptionCode with(nolock) where CodeType =''''", "'", nullptr},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='a''''b'", "a''b", nullptr},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k' ", "k", nullptr},
      // Refused: everything else, never run.
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k' or 1=1", nullptr, "after the key"},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k'; drop table CROptionCode", nullptr,
       "one statement only"},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k';", nullptr, "one statement only"},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k' -- comment", nullptr, "comments"},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k'/* c */", nullptr, "comments"},
      {"select /* c */ DataValue from CROptionCode with(nolock) where CodeType ='k'", nullptr, "comments"},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k", nullptr, "not closed"},
      {"select DataValue from CROptionCode with(nolock) where CodeType ='k''", nullptr, "not closed"},
      {"select DataValue from CROptionCode with(nolock) where CodeType =", nullptr, "quoted key"},
      {"select DataValue from CROptionCode with(nolock) where CodeType = k", nullptr, "quoted key"},
      {"select DataValue from CROptionCode with(nolock) where CodeType =N'k'", nullptr, "quoted key"},
      {"select DataValue from CROptionCode with(nolock) where CodeType =\"k\"", nullptr, "quoted key"},
      {"select * from CROptionCode with(nolock) where CodeType ='k'", nullptr, "\"DataValue\" at offset 7"},
      {"select CodeType from CROptionCode with(nolock) where CodeType ='k'", nullptr, "\"DataValue\""},
      {"select DataValue from sqlite_master with(nolock) where CodeType ='k'", nullptr, "\"CROptionCode\""},
      {"select DataValue from CROptionCodes with(nolock) where CodeType ='k'", nullptr, "\"CROptionCode\""},
      {"select DataValue from CROptionCode where CodeType ='k'", nullptr, "\"with\""},
      {"select DataValue from CROptionCode with(nolock) where CodeType like 'k'", nullptr, "\"=\""},
      {"select DataValue from CROptionCode with(nolock) where DataValue ='k'", nullptr, "\"CodeType\""},
      {"selectDataValue from CROptionCode with(nolock) where CodeType ='k'", nullptr, "\"select\" at offset 0"},
      {"delete from CROptionCode", nullptr, "\"select\""},
      {"", nullptr, "\"select\""},
  };
  for (const auto& c : cases) {
    const auto recognised = qor::RecogniseOptionLookup(c.text);
    if (c.key) {
      EXPECT_TRUE(recognised.ok) << c.text << ": " << recognised.reason;
      EXPECT_EQ(recognised.key, c.key) << c.text;
    } else {
      EXPECT_FALSE(recognised.ok) << c.text;
      EXPECT_NE(recognised.reason.find(c.reason), std::string::npos) << c.text << ": " << recognised.reason;
    }
  }
}

}  // namespace
