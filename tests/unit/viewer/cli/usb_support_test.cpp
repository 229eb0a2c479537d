#include <gmock/gmock.h>

#include "common/crypto/digest.hpp"
#include "viewer/cli/usb_support.hpp"

namespace tavrel::cli {
namespace {

TEST(UsbSupport, RunsOnlyTheShippedPackageFromALocalDrive) {
  const Bytes package{'m', 's', 'i'};
  const std::string shipped = crypto::sha256(package);
  EXPECT_TRUE(check_installer_digest(package, shipped, "p"));
  Bytes altered = package;
  altered[1] ^= 1;
  EXPECT_EQ(check_installer_digest(altered, shipped, "p").error().message(),
            "p is not the UsbDk installer Tavrel shipped; not running it");
  EXPECT_FALSE(check_installer_digest(package, "", "p"));  // a build that names none

  const std::pair<std::string_view, std::string_view> paths[] = {
      {"\\\\?\\C:\\Program Files\\Tavrel\\usb-support\\UsbDk.msi", "C:\\Program Files\\Tavrel\\usb-support\\UsbDk.msi"},
      {"d:\\x.msi", "d:\\x.msi"},
      {"\\\\?\\UNC\\server\\share\\x.msi",
       "\\\\?\\UNC\\server\\share\\x.msi is not on a local drive; not running an installer from there"},
      {"\\\\?\\1:\\x.msi", "\\\\?\\1:\\x.msi is not on a local drive; not running an installer from there"},
  };
  for (const auto& [final_path, result] : paths) {
    const auto local = local_final_path(final_path);
    EXPECT_EQ(local ? *local : local.error().message(), result);
  }
  EXPECT_EQ(installer_arguments(true, "C:\\a b.msi"), "/i \"C:\\a b.msi\" /passive /norestart");
  EXPECT_EQ(installer_arguments(false, "C:\\a.msi"), "/x \"C:\\a.msi\" /passive /norestart");
}

TEST(UsbSupport, JudgesTheInstallersExitCode) {
  struct Case {
    bool install;
    uint32_t code;
    bool success;
  };
  const Case cases[] = {{true, 0, true},     {true, 3010, true},  {true, 1641, true},  {true, 1605, false},
                        {false, 1605, true}, {true, 1602, false}, {false, 1603, false}};
  for (const auto& [install, code, success] : cases) {
    EXPECT_EQ(installer_outcome(install, code).has_value(), success) << install << " " << code;
  }
  EXPECT_EQ(installer_outcome(true, 1603).error().message(),
            "Windows Installer did not install UsbDk: it ended with code 1603");
}

}  // namespace
}  // namespace tavrel::cli
