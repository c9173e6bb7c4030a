/*
 * Judges and builds the security of the folders on the way to an installation folder. GrantOf
 * reads each allow-type ACE of any layout into a mask and a SID. UnsafeFolderReason walks a DACL
 * with it, passes over entries that cannot touch the weighed rights or that name administrators,
 * creators or owner rights, and names the first holder left. IsInstallFolderDescriptor instead
 * demands a protected DACL equal byte for byte to the one InstallFolderDescriptor builds.
 * EnabledPrivileges enables privileges for one scope and restores the token's earlier state.
 */
#include "installer/FolderRights.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

#include "installer/win/Error.h"

namespace qor::installer {

using win::ThrowLastError;
using win::ThrowWin32;
using win::unique_handle;
using win::unique_hlocal;
namespace {

constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr wchar_t kUacPolicyKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
// What lets a holder delete or rename the entries of a folder, or give
// himself that right.
constexpr ACCESS_MASK kRightsOverChildren = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
// What lets a holder rename or delete the folder itself, and so put a folder
// of his own in its place. A drive root cannot be renamed.
constexpr ACCESS_MASK kRightsOverItself = DELETE;
// The allow-type entries besides ACCESS_ALLOWED_ACE_TYPE; the mask follows
// the header in each of them.
constexpr BYTE kAllowedCompound = 0x4;        // ACCESS_ALLOWED_COMPOUND_ACE_TYPE
constexpr BYTE kAllowedObject = 0x5;          // ACCESS_ALLOWED_OBJECT_ACE_TYPE
constexpr BYTE kAllowedCallback = 0x9;        // ACCESS_ALLOWED_CALLBACK_ACE_TYPE
constexpr BYTE kAllowedCallbackObject = 0xB;  // ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE
constexpr DWORD kObjectTypePresent = 0x1;     // ACE_OBJECT_TYPE_PRESENT
constexpr DWORD kInheritedObjectTypePresent = 0x2;

// An entry that grants: its mask, and whom (null when the entry names more
// than one party, as a compound entry for impersonation does).
struct Grant {
  ACCESS_MASK mask;
  // Points into the ACE itself, so it is valid only while the ACL's memory lives.
  PSID sid;
};

// The grant of an allow-type entry of any layout; nullopt for every other
// type (denials, audits, labels).
std::optional<Grant> GrantOf(const ACE_HEADER* header) {
  const auto* bytes = reinterpret_cast<const BYTE*>(header);
  // Every layout handled below puts the mask right after the header, so it is read before the type
  // is known; for other types it is never returned.
  const ACCESS_MASK mask = *reinterpret_cast<const ACCESS_MASK*>(bytes + sizeof(ACE_HEADER));
  const BYTE* sid = bytes + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
  switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case kAllowedCallback:
      return Grant{mask, const_cast<BYTE*>(sid)};
    case kAllowedObject:
    case kAllowedCallbackObject: {
      // Object layouts put a flags word after the mask, then up to two GUIDs; with both flags set
      // the SID starts 4 + 16 + 16 bytes after the mask.
      const DWORD flags = *reinterpret_cast<const DWORD*>(sid);
      sid += sizeof(DWORD);
      if (flags & kObjectTypePresent) sid += sizeof(GUID);
      if (flags & kInheritedObjectTypePresent) sid += sizeof(GUID);
      return Grant{mask, const_cast<BYTE*>(sid)};
    }
    case kAllowedCompound:
      return Grant{mask, nullptr};
    default:
      return std::nullopt;
  }
}

bool IsSid(PSID sid, const wchar_t* text) {
  PSID other = nullptr;
  // A text that cannot be converted counts as no match rather than an error.
  if (!::ConvertStringSidToSidW(text, &other)) return false;
  const unique_hlocal held(other);
  return ::EqualSid(sid, other);
}

// Entries for "whoever creates or owns the object" grant nothing by
// themselves here: a creator's entry only shapes what is created below, and
// the owner's rights are judged through the owner.
bool IsCreatorOrOwnerRights(PSID sid) {
  return ::IsWellKnownSid(sid, WinCreatorOwnerSid) || ::IsWellKnownSid(sid, WinCreatorGroupSid) ||
         IsSid(sid, L"S-1-3-4");  // OWNER RIGHTS
}

PACL DaclOf(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // A failed read, an absent DACL and a present null DACL all give null, which UnsafeFolderReason
  // reports as open to anyone.
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) return nullptr;
  return dacl;
}

}  // namespace

unique_hlocal InstallFolderDescriptor() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstallFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    ThrowLastError(L"无法生成文件夹的访问权限");
  return unique_hlocal(descriptor);
}

bool IsAdministratorSid(PSID sid, PSID installingUser) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsSid(sid, kTrustedInstaller) || (installingUser && ::EqualSid(sid, installingUser));
}

std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
  const unique_hlocal held(text);
  return text;
}

std::vector<BYTE> InstallingUserWithoutUac() {
  DWORD enableLua = 1;
  DWORD size = sizeof enableLua;
  // A missing value or a failed read returns empty, as does any nonzero EnableLUA; only an
  // explicit 0 goes on to name the user.
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kUacPolicyKey, L"EnableLUA", RRF_RT_REG_DWORD, nullptr, &enableLua, &size) !=
          ERROR_SUCCESS ||
      enableLua != 0)
    return {};
  unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  // Sized for the largest possible SID after the TOKEN_USER header, so one call suffices; a
  // failure returns empty rather than retrying with more room.
  std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
  DWORD needed = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &needed)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  // The SID points into the local buffer, so it is copied out to outlive it.
  std::vector<BYTE> copy(::GetLengthSid(sid));
  ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
  return copy;
}

std::optional<std::wstring> UnsafeFolderReason(PSECURITY_DESCRIPTOR descriptor, PSID installingUser,
                                               bool belowDriveRoot) {
  const PSID owner = OwnerOf(descriptor);
  if (!owner) return L"没有所有者";
  if (!IsAdministratorSid(owner, installingUser)) return L"所有者 " + SidText(owner) + L" 不是管理员";
  const PACL dacl = DaclOf(descriptor);
  if (!dacl) return L"没有访问控制列表，任何人都可以修改";
  // Below a drive root DELETE joins the weighed set, so an entry granting Users only DELETE is
  // reported there; at the root the same entry is passed over.
  const ACCESS_MASK weighed = kRightsOverChildren | (belowDriveRoot ? kRightsOverItself : 0);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(dacl, i, &raw)) return L"访问控制列表无法读取";
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    const auto grant = GrantOf(header);
    // Inherit-only entries govern only what lies below, and entries sharing no weighed bit cannot
    // matter. Deny entries never get here, because GrantOf returns nullopt for them.
    if (!grant || (header->AceFlags & INHERIT_ONLY_ACE) || !(grant->mask & weighed)) continue;
    // A compound entry has no single SID to test, so it is refused rather than guessed at.
    if (!grant->sid) return L"访问控制列表中有无法判断的复合项";
    if (IsCreatorOrOwnerRights(grant->sid) || IsAdministratorSid(grant->sid, installingUser)) continue;
    // The first offending entry ends the walk; when one entry grants both kinds, the rights over
    // children are the ones reported.
    if (grant->mask & kRightsOverChildren) return SidText(grant->sid) + L" 可以删除或改名其中的文件夹";
    return SidText(grant->sid) + L" 可以删除或改名这个文件夹";
  }
  return std::nullopt;
}

bool IsInstallFolderDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID installingUser) {
  const PSID owner = OwnerOf(descriptor);
  if (!owner || !IsAdministratorSid(owner, installingUser)) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // A DACL that is not protected is rejected even when its entries match.
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) || !(control & SE_DACL_PROTECTED)) return false;
  const unique_hlocal wanted = InstallFolderDescriptor();
  const PACL ours = DaclOf(wanted.get());
  const PACL theirs = DaclOf(descriptor);
  // Counts must agree first; entries are then compared in order, so the same entries in another
  // order fail.
  if (!ours || !theirs || ours->AceCount != theirs->AceCount) return false;
  for (DWORD i = 0; i < ours->AceCount; ++i) {
    void* a = nullptr;
    void* b = nullptr;
    if (!::GetAce(ours, i, &a) || !::GetAce(theirs, i, &b)) return false;
    // The header leads each entry: equal sizes and bytes are equal entries.
    const auto* left = static_cast<const ACE_HEADER*>(a);
    if (left->AceSize != static_cast<const ACE_HEADER*>(b)->AceSize || std::memcmp(a, b, left->AceSize) != 0)
      return false;
  }
  return true;
}

unique_hlocal SecurityOf(HANDLE entry, const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Only owner and DACL are asked for; the descriptor lives in LocalAlloc memory held by the
  // returned unique_hlocal, and OwnerOf's SID points into it.
  const DWORD read = ::GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) ThrowWin32(L"无法读取文件夹的访问权限 " + path, read);
  return unique_hlocal(descriptor);
}

PSID OwnerOf(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) return nullptr;
  return owner;
}

EnabledPrivileges::EnabledPrivileges(std::initializer_list<const wchar_t*> names) {
  // Without a token nothing is enabled and previous_ stays empty, so the destructor does nothing.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.put())) return;
  // The zero-filled buffer starts PrivilegeCount at 0; each name that resolves takes the next
  // slot, so unknown names are skipped.
  std::vector<BYTE> buffer(sizeof(TOKEN_PRIVILEGES) + names.size() * sizeof(LUID_AND_ATTRIBUTES));
  auto* wanted = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
  for (const wchar_t* name : names) {
    LUID_AND_ATTRIBUTES& entry = wanted->Privileges[wanted->PrivilegeCount];
    if (!::LookupPrivilegeValueW(nullptr, name, &entry.Luid)) continue;
    entry.Attributes = SE_PRIVILEGE_ENABLED;
    ++wanted->PrivilegeCount;
  }
  // As large as the request, room for one earlier state per privilege; a failed adjustment clears
  // it so nothing is restored.
  previous_.resize(buffer.size());
  DWORD size = 0;
  if (!::AdjustTokenPrivileges(token_.get(), FALSE, wanted, static_cast<DWORD>(previous_.size()),
                               reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), &size))
    previous_.clear();
}

EnabledPrivileges::~EnabledPrivileges() {
  // Feeding the saved earlier state back returns each changed privilege to what it was.
  if (!previous_.empty())
    ::AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), 0, nullptr,
                            nullptr);
}

}  // namespace qor::installer
