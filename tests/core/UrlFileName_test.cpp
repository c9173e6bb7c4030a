#include "core/UrlFileName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct UrlCase {
  const wchar_t* url;
  const wchar_t* fileName;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << testing::PrintToString(std::wstring(c.url)); }

class UrlFileNameTable : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlFileNameTable, TakesTheLastPathOrQueryValue) {
  const auto& c = GetParam();
  EXPECT_EQ(qor::UrlFileName(c.url), std::wstring(c.fileName)) << c.url;
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlFileNameTable,
                         testing::Values(UrlCase{L"http://dl.example/pkg/setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/download?file=setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/get?id=7&name=setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/get?a=1&b=2", L"2"},
                                         UrlCase{L"http://dl.example/pkg/", L""},
                                         UrlCase{L"http://dl.example/get?f=", L""}, UrlCase{L"setup.zip", L""},
                                         UrlCase{L"", L""},
                                         // The "=" rule applies to the last path part only.
                                         UrlCase{L"http://dl.example/a=b/setup.zip", L"setup.zip"},
                                         UrlCase{L"http://dl.example/包/安装包.zip", L"安装包.zip"}));

}  // namespace
