// The installation folder made the administrators' own: which folders above
// it are safe (descriptors as data), and the folder created, taken over or
// refused on the file system.
#include "installer/InstallFolder.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "installer/FolderRights.h"
#include "installer/win/Error.h"
#include "installer/win/ScopeExit.h"
#include "installer/win/Strings.h"

namespace {

using qor::installer::HoldInstallFolder;
using qor::installer::UnsafeFolderReason;
using qor::test::TempDir;

constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr wchar_t kMerchant[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

std::optional<std::wstring> ReasonFor(const std::wstring& sddl, const wchar_t* installingUser = nullptr,
                                      bool belowDriveRoot = true) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(
      ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      << qor::win::WideToUtf8(sddl);
  const qor::win::unique_hlocal heldDescriptor(descriptor);
  PSID user = nullptr;
  if (installingUser) {
    EXPECT_TRUE(::ConvertStringSidToSidW(installingUser, &user));
  }
  const qor::win::unique_hlocal heldUser(user);
  return UnsafeFolderReason(descriptor, user, belowDriveRoot);
}

TEST(UnsafeFolderReason, OnlyAdministratorsMayDeleteOrRenameWhatTheFolderHolds) {
  const std::wstring ti = kTrustedInstaller;
  const std::wstring merchant = kMerchant;
  const struct {
    const char* what;
    std::wstring sddl;
    const wchar_t* installingUser;  // counted as an administrator (UAC off)
    const wchar_t* reasonPart;      // null: safe
  } cases[] = {
      // As a Windows 10 installation sets them.
      {"Program Files",
       L"O:" + ti + L"D:PAI(A;;FA;;;" + ti + L")(A;CIIO;GA;;;" + ti +
           L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
           L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
       nullptr, nullptr},
      // Authenticated users create folders in C:\ and modify what they
      // create, but delete nothing they did not make.
      {"the drive root",
       L"O:SYD:AI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)", nullptr,
       nullptr},
      {"a folder in the merchant's profile",
       L"O:" + merchant + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + merchant + L")", nullptr, kMerchant},
      {"the same folder with User Account Control off",
       L"O:" + merchant + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + merchant + L")", kMerchant, nullptr},
      {"users may delete children", L"O:BAD:(A;;FA;;;BA)(A;;0x1200e9;;;BU)", nullptr, L"S-1-5-32-545"},
      {"everyone may rewrite the DACL", L"O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;WD)(A;;WD;;;WD)", nullptr, L"S-1-1-0"},
      {"authenticated users may take ownership", L"O:BAD:(A;;FA;;;BA)(A;;WO;;;AU)", nullptr, L"S-1-5-11"},
      {"interactive users hold full control", L"O:SYD:(A;;GA;;;IU)", nullptr, L"S-1-5-4"},
      {"owned by ordinary users", L"O:BUD:(A;;FA;;;BA)", nullptr, L"S-1-5-32-545"},
      {"no DACL at all", L"O:BA", nullptr, L"访问控制列表"},
      {"full control for users below only", L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;BU)", nullptr, nullptr},
      {"writing files is not deleting them", L"O:BAD:(A;;FA;;;BA)(A;;0x1201bf;;;BU)", nullptr, nullptr},
      // An administrator's C:\Apps that passes "Modify" on to authenticated
      // users: any of them may rename it and build another in its place.
      {"users may modify (and so rename) the folder",
       L"O:BAD:AI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICIID;0x1301bf;;;AU)", nullptr,
       L"S-1-5-11 可以删除或改名这个文件夹"},
      {"users may delete the folder itself", L"O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", nullptr, L"S-1-5-32-545"},
      {"a denial weighs nothing", L"O:BAD:(A;;FA;;;BA)(D;;SD;;;BU)", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reason = ReasonFor(c.sddl, c.installingUser);
    if (!c.reasonPart) {
      EXPECT_FALSE(reason) << qor::win::WideToUtf8(*reason);
    } else {
      ASSERT_TRUE(reason);
      EXPECT_NE(reason->find(c.reasonPart), std::wstring::npos) << qor::win::WideToUtf8(*reason);
    }
  }
}

// Why a folder is unsafe whose DACL gives Administrators full control and
// grants mask to who in an object entry (the layout with optional type
// GUIDs before the SID), with an object type or without.
std::optional<std::wstring> ReasonForObjectEntry(ACCESS_MASK mask, WELL_KNOWN_SID_TYPE who, bool withObjectType) {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  BYTE grantee[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  EXPECT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
  size = sizeof grantee;
  EXPECT_TRUE(::CreateWellKnownSid(who, nullptr, grantee, &size));
  alignas(DWORD) BYTE aclBuffer[512];
  auto* acl = reinterpret_cast<PACL>(aclBuffer);
  EXPECT_TRUE(::InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION_DS));
  EXPECT_TRUE(::AddAccessAllowedAce(acl, ACL_REVISION_DS, FILE_ALL_ACCESS, administrators));
  // The entry laid out by hand (header, mask, flags, the optional type GUID,
  // the SID) and added as it is: Wine does not make object entries itself.
  const GUID type = {0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
  const DWORD flags = withObjectType ? ACE_OBJECT_TYPE_PRESENT : 0;
  std::vector<BYTE> entry(sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sizeof flags);
  std::memcpy(entry.data() + sizeof(ACE_HEADER), &mask, sizeof mask);
  std::memcpy(entry.data() + sizeof(ACE_HEADER) + sizeof mask, &flags, sizeof flags);
  if (withObjectType)
    entry.insert(entry.end(), reinterpret_cast<const BYTE*>(&type), reinterpret_cast<const BYTE*>(&type + 1));
  entry.insert(entry.end(), grantee, grantee + ::GetLengthSid(grantee));
  auto* header = reinterpret_cast<ACE_HEADER*>(entry.data());
  header->AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
  header->AceSize = static_cast<WORD>(entry.size());
  EXPECT_TRUE(::AddAce(acl, ACL_REVISION_DS, MAXDWORD, entry.data(), static_cast<DWORD>(entry.size())));
  SECURITY_DESCRIPTOR descriptor;
  EXPECT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  EXPECT_TRUE(::SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
  EXPECT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
  return UnsafeFolderReason(&descriptor, nullptr, true);
}

// An allow entry of another layout grants as much as a plain one: its SID is
// read where that layout keeps it.
TEST(UnsafeFolderReason, ObjectEntriesAreReadToo) {
  const struct {
    const char* what;
    ACCESS_MASK mask;
    WELL_KNOWN_SID_TYPE who;
    bool withObjectType;
    const wchar_t* reasonPart;  // null: safe
  } cases[] = {
      {"users may delete children", FILE_DELETE_CHILD, WinBuiltinUsersSid, true, L"S-1-5-32-545"},
      {"authenticated users may rename it, no object type", DELETE, WinAuthenticatedUserSid, false, L"S-1-5-11"},
      {"users may read", FILE_GENERIC_READ, WinBuiltinUsersSid, true, nullptr},
      {"SYSTEM may delete", DELETE, WinLocalSystemSid, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reason = ReasonForObjectEntry(c.mask, c.who, c.withObjectType);
    if (!c.reasonPart) {
      EXPECT_FALSE(reason) << qor::win::WideToUtf8(*reason);
    } else {
      ASSERT_TRUE(reason);
      EXPECT_NE(reason->find(c.reasonPart), std::wstring::npos) << qor::win::WideToUtf8(*reason);
    }
  }
}

// A drive root cannot be renamed: the right to delete it is no way to swap
// the folders below it.
TEST(UnsafeFolderReason, DeleteOnADriveRootWeighsNothing) {
  const std::wstring sddl = L"O:BAD:(A;OICI;FA;;;BA)(A;;0x1301bf;;;AU)";
  EXPECT_FALSE(ReasonFor(sddl, nullptr, false));
  EXPECT_TRUE(ReasonFor(sddl, nullptr, true));
}

// The User Account Control switch as the test needs it, put back afterwards.
class UacSwitch {
 public:
  explicit UacSwitch(DWORD enableLua) {
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.put(),
                      nullptr);
    DWORD size = sizeof old_;
    hadValue_ =
        ::RegGetValueW(key_.get(), nullptr, L"EnableLUA", RRF_RT_REG_DWORD, nullptr, &old_, &size) == ERROR_SUCCESS;
    ::RegSetValueExW(key_.get(), L"EnableLUA", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enableLua),
                     sizeof enableLua);
  }
  ~UacSwitch() {
    if (hadValue_)
      ::RegSetValueExW(key_.get(), L"EnableLUA", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
    else
      ::RegDeleteValueW(key_.get(), L"EnableLUA");
  }
  UacSwitch(const UacSwitch&) = delete;
  UacSwitch& operator=(const UacSwitch&) = delete;

 private:
  static constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  qor::win::unique_hkey key_;
  DWORD old_ = 1;
  bool hadValue_ = false;
};

// The failure's message, empty when there was none.
std::wstring RefusalOf(const std::wstring& installFolder) {
  try {
    HoldInstallFolder(installFolder);
  } catch (const qor::win::Error& e) {
    return e.Message();
  }
  return {};
}

// The temporary folders here belong to the installing account, which holds
// full control of them: safe as parents exactly while that account has no
// unelevated processes (User Account Control off, as Wine's registry says).
TEST(HoldInstallFolder, CreatesTheFolderOrHoldsTheOneThereAsItIs) {
  const UacSwitch uacOff(0);
  TempDir dir;
  const std::wstring folder = dir.Path() + L"UxQor";
  {
    const auto created = HoldInstallFolder(folder);
    ASSERT_TRUE(created.handle);
    EXPECT_TRUE(created.created);
    EXPECT_TRUE(created.ours);
    EXPECT_TRUE(qor::test::DirectoryExists(folder));
  }
  // An existing installation keeps its files.
  qor::test::WriteFileBytes(folder + L"\\UnInstQor.exe", "MZ old");
  {
    const auto existing = HoldInstallFolder(folder);
    EXPECT_TRUE(existing.handle);
    EXPECT_FALSE(existing.created);
    EXPECT_EQ(qor::test::ReadFileBytes(folder + L"\\UnInstQor.exe"), "MZ old");
  }
  // A doubled separator (a drive root's folder text) names the same folder.
  EXPECT_FALSE(HoldInstallFolder(dir.Path() + L"\\UxQor").created);
  // A folder the merchant typed that does not exist yet is made on the way,
  // each missing folder through the one above it, and checked like the rest.
  const std::wstring typed = dir.Path() + L"新的\\应用\\UxQor";
  EXPECT_TRUE(HoldInstallFolder(typed).created);
  EXPECT_TRUE(qor::test::DirectoryExists(typed));
}

constexpr wchar_t kProgram[] = L"QorClient\\Bin\\ZoQorClient.exe";

// The file system's identity of an open entry.
std::pair<DWORD, DWORD> IdOf(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(::GetFileInformationByHandle(entry, &info));
  return {info.nFileIndexHigh, info.nFileIndexLow};
}

std::pair<DWORD, DWORD> IdOf(const std::wstring& path) {
  const qor::win::unique_hfile entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  EXPECT_TRUE(entry) << qor::win::WideToUtf8(path);
  return IdOf(entry.get());
}

// A client runs from the installation folder (its program and its current
// directory below it): holding the folder, and making one that is not the
// installer's own yet its own, both leave it where it is, under its name,
// since NTFS would refuse any rename of it. Folders named like the
// installer's own beside it are never read.
TEST(HoldInstallFolder, TheFolderStaysInPlaceWhileSomethingBelowItIsOpen) {
  const UacSwitch uacOff(0);
  for (const bool made : {true, false}) {
    SCOPED_TRACE(made ? "made by the installer" : "made by someone else");
    TempDir dir;
    const std::wstring folder = dir.Path() + L"UxQor";
    if (made) {
      HoldInstallFolder(folder);
    } else {
      ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    }
    qor::test::WriteTree(folder, {{L"QorClient\\", ""}, {L"QorClient\\Bin\\", ""}, {kProgram, "MZ client"}});
    const qor::test::Tree planted = {{L"QorClient\\", ""}, {L"QorClient\\Bin\\", ""}, {L"QorClient\\Bin\\x.dll", "MZ"}};
    qor::test::WriteTree(folder + L".QorInt-old", planted);
    const std::wstring program = folder + L"\\" + kProgram;
    const qor::win::unique_hfile running(
        ::CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(running);
    const auto before = IdOf(folder);

    auto held = HoldInstallFolder(folder);
    EXPECT_EQ(IdOf(held.handle.get()), before);
    if (!held.ours) qor::installer::AdoptInstallFolder(held, [](const std::wstring&) {});
    EXPECT_EQ(IdOf(folder), before) << "the folder was replaced";
    EXPECT_EQ(qor::test::ReadFileBytes(program), "MZ client");
    EXPECT_FALSE(qor::test::DirectoryExists(folder + L"\\QorClient.QorInt-old"));
    EXPECT_EQ(qor::test::ReadTree(folder + L".QorInt-old"), planted) << "a planted folder was read";
  }
}

// A folder someone else made, or an older installation with inherited
// rights: made the installer's own where it stands; what the merchant's
// account owns (it could change it at any time) moves out beside it, under
// the same relative path, each entry reported; what administrators own
// stays.
TEST(AdoptInstallFolder, KeepsOutWhatAdministratorsDoNotOwn) {
  const UacSwitch uacOff(0);
  TempDir dir;
  const std::wstring folder = dir.Path() + L"UxQor";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  const qor::test::Tree ours = {
      {L"QorClient\\", ""}, {L"QorClient\\Bin\\", ""}, {kProgram, "MZ client"}, {L"settings.ini", "kept"}};
  qor::test::Tree tree = ours;
  tree[L"QorClient\\Bin\\version.dll"] = "MZ planted";
  qor::test::WriteTree(folder, tree);
  if (!qor::test::GiveTo(folder + L"\\QorClient\\Bin\\version.dll", kMerchant))
    GTEST_SKIP() << "this file system keeps no owner of a file";
  ASSERT_TRUE(::CreateDirectoryW((folder + L".QorInt-kept").c_str(), nullptr)) << "a name taken before";

  auto held = HoldInstallFolder(folder);
  ASSERT_FALSE(held.ours);
  std::vector<std::wstring> reported;
  qor::installer::AdoptInstallFolder(held, [&](const std::wstring& line) { reported.push_back(line); });

  EXPECT_TRUE(held.ours);
  EXPECT_EQ(qor::test::ReadTree(folder), ours);
  EXPECT_EQ(qor::test::ReadFileBytes(folder + L".QorInt-kept1\\QorClient\\Bin\\version.dll"), "MZ planted");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find(kMerchant), std::wstring::npos) << qor::win::WideToUtf8(reported[0]);
  EXPECT_NE(reported[0].find(L"version.dll"), std::wstring::npos);
  // Made the installer's own, it is held in place as such from then on.
  held = {};
  EXPECT_TRUE(qor::installer::HoldOwnInstallFolder(folder).ours);
}

// Work that may only happen in a folder nobody else can have changed
// (recovery at start) is refused anywhere else.
TEST(HoldOwnInstallFolder, RefusesAFolderTheInstallerDidNotMake) {
  const UacSwitch uacOff(0);
  TempDir dir;
  const std::wstring folder = dir.Path() + L"UxQor";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_THROW(qor::installer::HoldOwnInstallFolder(folder), qor::win::Error);
  EXPECT_THROW(qor::installer::HoldOwnInstallFolder(dir.Path() + L"missing\\UxQor"), qor::win::Error);
  EXPECT_FALSE(qor::test::DirectoryExists(dir.Path() + L"missing")) << "created on the way";
  qor::test::RemoveTree(folder);
  HoldInstallFolder(folder);
  EXPECT_NO_THROW(qor::installer::HoldOwnInstallFolder(folder));
}

// A way to the installation folder through a link or junction is refused:
// its owner could re-point it once the installer is gone.
TEST(HoldInstallFolder, RefusesALinkOnTheWay) {
  const UacSwitch uacOff(0);
  TempDir dir;
  TempDir target;
  const std::wstring link = dir.Path() + L"Apps";
  if (!qor::test::MakeJunction(link, target.Path().substr(0, target.Path().size() - 1)))
    GTEST_SKIP() << "this file system cannot make junctions";
  const std::wstring refusal = RefusalOf(link + L"\\UxQor");
  EXPECT_NE(refusal.find(L"链接"), std::wstring::npos) << qor::win::WideToUtf8(refusal);
  EXPECT_FALSE(qor::test::DirectoryExists(target.Path() + L"UxQor")) << "created through the link";
}

// A link or junction where the installation folder goes is refused, never
// followed or replaced.
TEST(HoldInstallFolder, RefusesALinkInPlaceOfTheFolder) {
  const UacSwitch uacOff(0);
  TempDir dir;
  TempDir target;
  if (!qor::test::MakeJunction(dir.Path() + L"UxQor", target.Path().substr(0, target.Path().size() - 1)))
    GTEST_SKIP() << "this file system cannot make junctions";
  const std::wstring refusal = RefusalOf(dir.Path() + L"UxQor");
  EXPECT_NE(refusal.find(L"链接"), std::wstring::npos) << qor::win::WideToUtf8(refusal);
}

// A failed installation takes away the folder it created for nothing, and
// never one with contents.
TEST(HoldInstallFolder, AnEmptyFolderGoesAgainAFilledOneStays) {
  const UacSwitch uacOff(0);
  TempDir dir;
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled" : "empty");
    const std::wstring folder = dir.Path() + (filled ? L"filled" : L"empty");
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring installFolder = folder + L"\\UxQor";
    {
      const auto held = HoldInstallFolder(installFolder);
      if (filled) qor::test::WriteFileBytes(installFolder + L"\\UnInstQor.exe", "MZ");
      qor::installer::DeleteFolderIfEmpty(held.handle.get());
    }
    EXPECT_EQ(qor::test::DirectoryExists(installFolder), filled);
  }
}

TEST(HoldInstallFolder, OwnerAdministratorsAndAProtectedDaclReadBack) {
  const UacSwitch uacOff(0);
  TempDir dir;
  const std::wstring folder = dir.Path() + L"UxQor";
  const auto held = HoldInstallFolder(folder);
  ASSERT_TRUE(held.handle);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor),
      static_cast<DWORD>(ERROR_SUCCESS));
  const qor::win::unique_hlocal heldDescriptor(descriptor);
  LPWSTR text = nullptr;
  ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
  const qor::win::unique_hlocal heldText(text);
  const std::wstring sddl = text;
  EXPECT_TRUE(sddl.starts_with(L"O:BAD:P")) << qor::win::WideToUtf8(sddl);
  EXPECT_EQ(sddl.substr(sddl.find(L'(')), L"(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
}

TEST(HoldInstallFolder, WhileHeldTheFolderCannotBeRenamedAway) {
  const UacSwitch uacOff(0);
  TempDir dir;
  const std::wstring folder = dir.Path() + L"UxQor";
  const auto held = HoldInstallFolder(folder);
  ASSERT_TRUE(held.handle);
  EXPECT_FALSE(::MoveFileW(folder.c_str(), (folder + L"-away").c_str()));
}

TEST(HoldInstallFolder, RefusesWhatCannotBeMadeSafe) {
  TempDir dir;
  {
    // With User Account Control on, the account's unelevated programs hold
    // full control of a folder that account owns.
    const UacSwitch uacOn(1);
    const std::wstring refusal = RefusalOf(dir.Path() + L"UxQor");
    EXPECT_NE(refusal.find(L"不安全"), std::wstring::npos) << qor::win::WideToUtf8(refusal);
    EXPECT_FALSE(qor::test::DirectoryExists(dir.Path() + L"UxQor")) << "refused before anything was created";
  }
  const UacSwitch uacOff(0);
  const std::wstring fileParent = dir.Path() + L"plain.txt";
  qor::test::WriteFileBytes(fileParent, "a file, not a folder");
  const struct {
    const char* what;
    std::wstring installFolder;
  } cases[] = {
      {"a file above", fileParent + L"\\UxQor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(RefusalOf(c.installFolder).empty());
  }
  qor::test::WriteFileBytes(dir.Path() + L"UxQor", "a file where the folder goes");
  const std::wstring refusal = RefusalOf(dir.Path() + L"UxQor");
  EXPECT_FALSE(refusal.empty());
  EXPECT_EQ(qor::test::ReadFileBytes(dir.Path() + L"UxQor"), "a file where the folder goes");
}

// Everyone may delete what a world-writable folder holds. Wine shows that
// right only as far as it maps the folder's Unix mode back to a DACL.
TEST(HoldInstallFolder, RefusesAFolderAboveThatEveryoneMayEmpty) {
  const UacSwitch uacOff(0);
  TempDir dir;
  const std::wstring open = dir.Path() + L"open";
  ASSERT_TRUE(::CreateDirectoryW(open.c_str(), nullptr));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
  const qor::win::unique_hlocal heldDescriptor(descriptor);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<LPWSTR>(open.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  PSECURITY_DESCRIPTOR readBack = nullptr;
  ASSERT_EQ(
      ::GetNamedSecurityInfoW(open.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &readBack),
      static_cast<DWORD>(ERROR_SUCCESS));
  const qor::win::unique_hlocal heldReadBack(readBack);
  if (!UnsafeFolderReason(readBack, nullptr, true).has_value()) GTEST_SKIP() << "this file system keeps no such right";

  const std::wstring refusal = RefusalOf(open + L"\\UxQor");
  EXPECT_NE(refusal.find(L"S-1-1-0"), std::wstring::npos) << qor::win::WideToUtf8(refusal);
  EXPECT_FALSE(qor::test::DirectoryExists(open + L"\\UxQor"));
}

}  // namespace
