#include <sys/stat.h>
#include <unistd.h>

#include "common/env/file_writers.hpp"

// What POSIX permissions say, as the access list that would say the same: root stands for Administrators, other
// accounts and groups get the SIDs that Unix identities map to (S-1-22-1-uid and S-1-22-2-gid), and the world is
// Everyone. Only write rights matter to the check, so only the write bits become entries.
namespace tavrel::env {
namespace {

constexpr uint32_t kWriteData = 0x116;  // FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA, FILE_WRITE_ATTRIBUTES

std::string user_sid(uid_t user) {
  return user == 0 ? std::string(sid::kAdministrators) : std::format("S-1-22-1-{}", user);
}

}  // namespace

std::expected<FileSecurity, std::string> describe_file_security(const File& file, bool admit_account) {
  struct stat status{};
  if (fstat(static_cast<int>(file.native_handle()), &status) != 0) {
    return std::unexpected(std::format("its permissions could not be read (error {})", errno));
  }
  FileSecurity security{.owner = user_sid(status.st_uid), .entries = std::vector<AccessEntry>{}};
  if (admit_account) security.account = user_sid(geteuid());
  if (status.st_mode & S_IWUSR) security.entries->push_back({.account = user_sid(status.st_uid), .mask = kWriteData});
  if (status.st_mode & S_IWGRP) {
    security.entries->push_back({.account = std::format("S-1-22-2-{}", status.st_gid), .mask = kWriteData});
  }
  if (status.st_mode & S_IWOTH) security.entries->push_back({.account = "S-1-1-0", .mask = kWriteData});
  return security;
}

}  // namespace tavrel::env
