#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/file.hpp"
#include "redirect/files/file_message.hpp"

// What is received is written under its chosen name with ".tavrel-part" added, in a file or folder that took a name
// nobody else had; only when it is whole does it take a final name, and never one that something already holds.
// Whatever does not finish is deleted. Every operation blocks on the disk: run it off the network's thread. Each
// object is used by one step at a time and may move between threads.
namespace tavrel::files {

inline constexpr uint64_t kFreeSpaceReserve = 1'073'741'824;
inline constexpr uint32_t kNameAttempts = 1000;

class PartialFile {
 public:
  // A moved-from one owns nothing and deletes nothing.
  PartialFile(PartialFile&& other) noexcept
      : file_(std::exchange(other.file_, std::nullopt)),
        folder_(std::move(other.folder_)),
        chosen_(std::move(other.chosen_)),
        partial_(std::exchange(other.partial_, Path())) {}
  PartialFile& operator=(PartialFile&&) = delete;
  ~PartialFile();

  const std::string& chosen_name() const { return chosen_; }
  Result<> write_all(ByteView bytes);
  // Puts the file in place under the chosen name, or the next free collision name; the final path.
  Result<Path> finish() &&;

  static Result<PartialFile> create(const Path& folder, std::string_view name);

 private:
  PartialFile(File file, Path folder, std::string chosen, Path partial)
      : file_(std::move(file)), folder_(std::move(folder)), chosen_(std::move(chosen)), partial_(std::move(partial)) {}

  std::optional<File> file_;  // until finished
  Path folder_;
  std::string chosen_;
  Path partial_;  // empty once nothing is left to delete
};

class PartialFolder {
 public:
  PartialFolder(PartialFolder&& other) noexcept
      : folder_(std::move(other.folder_)),
        chosen_(std::move(other.chosen_)),
        partial_(std::exchange(other.partial_, Path())) {}
  PartialFolder& operator=(PartialFolder&&) = delete;
  ~PartialFolder();

  const std::string& chosen_name() const { return chosen_; }
  // The names are clean already (sanitize_place, sanitize_peer_name).
  std::variant<PartialFile, RefuseReason> start_file(const std::vector<std::string>& place, std::string_view name);
  // Makes the folder and its missing parents, answering how many folders it made.
  Result<uint64_t> make_dir(const std::vector<std::string>& place);
  Result<Path> put_in_place() &&;

  static Result<PartialFolder> create(const Path& folder, std::string_view name);

 private:
  PartialFolder(Path folder, std::string chosen, Path partial)
      : folder_(std::move(folder)), chosen_(std::move(chosen)), partial_(std::move(partial)) {}

  Path folder_;
  std::string chosen_;
  Path partial_;  // empty once placed
};

// The folder to save into (the chosen one, else the default), made when missing, with room for `size` bytes and the
// reserve beside them; NoRoom otherwise. `free_bytes` answers none when the disk will not say.
using FreeBytes = std::function<std::optional<uint64_t>(const Path&)>;
std::variant<Path, RefuseReason> prepare_destination(const Path& default_folder, uint64_t size,
                                                     const std::optional<Path>& chosen, const FreeBytes& free_bytes);
std::optional<uint64_t> disk_free_bytes(const Path& folder);

// Deletes a folder and everything beneath it, following no link; errors are ignored.
void remove_tree(const Path& folder);

// The default destination of received files.
class SaveTarget {
 public:
  explicit SaveTarget(Path downloads, FreeBytes free_bytes = disk_free_bytes)
      : downloads_(std::move(downloads)), free_bytes_(std::move(free_bytes)) {}

  std::variant<PartialFile, RefuseReason> start_file(std::string_view name, uint64_t size,
                                                     const std::optional<Path>& chosen) const;
  std::variant<PartialFolder, RefuseReason> start_folder(std::string_view name, uint64_t size,
                                                         const std::optional<Path>& chosen) const;

 private:
  Path downloads_;
  FreeBytes free_bytes_;
};

}  // namespace tavrel::files
