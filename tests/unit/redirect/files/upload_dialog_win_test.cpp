#include <gmock/gmock.h>

#include "redirect/files/upload_dialog_win.hpp"

namespace tavrel::files {
namespace {

TEST(UploadDialog, LeavesOutDriveAndShareRootsButNotTheFoldersInThem) {
  struct Case {
    const wchar_t* path;
    bool root;
  };
  for (const auto& [path, root] : {
           Case{L"C:\\", true},
           Case{L"C:", true},
           Case{L"\\\\srv\\share", true},
           Case{L"\\\\srv\\share\\", true},
           Case{L"//srv/share", true},
           Case{L"\\\\?\\UNC\\srv\\share", true},
           Case{L"\\\\?\\C:\\", true},
           Case{L"C:\\Users", false},
           Case{L"C:\\Users\\me\\album", false},
           Case{L"\\\\srv\\share\\album", false},
           Case{L"\\\\?\\UNC\\srv\\share\\album", false},
           Case{L"\\\\?\\C:\\album", false},
       }) {
    EXPECT_EQ(is_drive_or_share_root(Path(path)), root) << Path(path).string();
  }
}

}  // namespace
}  // namespace tavrel::files
