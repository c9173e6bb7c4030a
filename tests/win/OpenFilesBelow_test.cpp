// Which files below a folder other programs hold open: what the merchant is
// told when a move below the installation folder is refused.
#include "installer/OpenFilesBelow.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueAny.h"

namespace {

using qor::installer::OpenFilesBelow;
using qor::installer::OpenFilesText;

// Nothing is reported until a file is held; then only that file, two levels down, with the full
// path built from the folder.
TEST(OpenFilesBelow, NamesTheHeldFilesAtAnyDepthAndNoOther) {
  qor::test::TempDir dir;
  const std::wstring folder = dir.Path() + L"QorClient";
  qor::test::WriteTree(folder, {{L"Bin\\", ""},
                                {L"Bin\\ZoQorClient.exe", "MZ"},
                                {L"Bin\\intrcpt.dll", "MZ"},
                                {L"Config\\", ""},
                                {L"Config\\client.ini", "[Server]"}});
  EXPECT_TRUE(OpenFilesBelow(folder).empty());

  const std::wstring held = folder + L"\\Bin\\intrcpt.dll";
  // FILE_SHARE_READ still lets others read; the file counts as held regardless.
  const qor::win::unique_hfile hold(
      ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  const auto open = OpenFilesBelow(folder);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].path, held);
  // Where Windows can tell, the Restart Manager names this very process.
  if (!qor::test::RunningUnderWine()) {
    ASSERT_FALSE(open[0].holders.empty());
    // The holder string must contain this process's id.
    EXPECT_NE(open[0].holders[0].find(std::to_wstring(::GetCurrentProcessId())), std::wstring::npos);
  }
  const std::wstring text = OpenFilesText(open);
  // rfind at 0 is a starts-with test: the prefix followed by the held path.
  EXPECT_EQ(text.rfind(L"；正在使用的文件：" + held, 0), 0u) << qor::win::WideToUtf8(text);
}

TEST(OpenFilesText, ListsFilesAndTheirHolders) {
  const struct {
    const char* what;
    std::vector<qor::installer::OpenFile> files;
    std::wstring text;
  } cases[] = {
      {"none", {}, L""},
      {"one without a holder", {{L"C:\\a.dll", {}}}, L"；正在使用的文件：C:\\a.dll"},
      {"two, one with two holders",
       {{L"C:\\a.dll", {L"x.exe (1)", L"y.exe (2)"}}, {L"C:\\b.dll", {}}},
       L"；正在使用的文件：C:\\a.dll（x.exe (1)、y.exe (2)），C:\\b.dll"},
  };
  // SCOPED_TRACE adds each case's what to failure output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenFilesText(c.files), c.text);
  }
}

}  // namespace
