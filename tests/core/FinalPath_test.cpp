/*
 * Checks PlainFinalPath, which turns a path in long-prefix form into its plain form, and
 * IsRemoteFolder, which judges from a plain path and a flag for a remote volume whether a folder
 * is remote.
 */
#include "core/FinalPath.h"

#include <gtest/gtest.h>

namespace {

struct PlainCase {
  const wchar_t* finalPath;
  const wchar_t* plain;
};

class PlainFinalPathTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainFinalPathTest, LongPrefixesGoSharesKeepTheirServer) {
  EXPECT_EQ(qor::PlainFinalPath(GetParam().finalPath), GetParam().plain);
}

// "\\?\" is dropped; "\\?\UNC\", matched in any case, becomes "\\" before the server name; a plain
// or empty path comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, PlainFinalPathTest,
                         ::testing::Values(PlainCase{L"\\\\?\\C:\\Users\\m\\Downloads", L"C:\\Users\\m\\Downloads"},
                                           PlainCase{L"\\\\?\\C:\\", L"C:\\"},
                                           PlainCase{L"\\\\?\\UNC\\server\\share\\tools", L"\\\\server\\share\\tools"},
                                           PlainCase{L"\\\\?\\unc\\server\\share", L"\\\\server\\share"},
                                           PlainCase{L"C:\\already\\plain", L"C:\\already\\plain"},
                                           PlainCase{L"", L""}));

struct RemoteCase {
  const wchar_t* plainPath;
  bool remoteDevice;
  bool remote;
};

class IsRemoteFolderTest : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(IsRemoteFolderTest, SharesAndRemoteDevices) {
  EXPECT_EQ(qor::IsRemoteFolder(GetParam().plainPath, GetParam().remoteDevice), GetParam().remote);
}

// A path is remote when the flag says its volume is remote or when it starts with "\\" and names a
// server; the "\\.\" and "\\?\" device forms are not remote.
INSTANTIATE_TEST_SUITE_P(Cases, IsRemoteFolderTest,
                         ::testing::Values(RemoteCase{L"C:\\Users\\m\\Downloads", false, false},
                                           // A mapped drive: a letter, but a remote volume.
                                           RemoteCase{L"Z:\\tools", true, true},
                                           RemoteCase{L"\\\\server\\share\\tools", false, true},
                                           RemoteCase{L"\\\\.\\C:\\tools", false, false},
                                           RemoteCase{L"\\\\?\\Volume{1}\\tools", false, false}));

}  // namespace
