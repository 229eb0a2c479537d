#pragma once

#include <memory>
#include <optional>

#include "redirect/files/files_service.hpp"

// The person's side of received files on Windows: a dialog asks before anything is saved, and what arrived is marked
// as coming from another computer, so that Windows warns before it is opened.
namespace tavrel::files {

std::shared_ptr<FileFrontEnd> windows_file_front_end();
// Where received items go: the folder the person chose in the settings, else their Downloads folder; none when
// neither is known. Reads the settings anew at each call.
std::optional<Path> download_folder();

}  // namespace tavrel::files
