#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/json.hpp"

// What this computer can decode and show. The viewer's probe prints it as one line of JSON, and the desktop program
// reads that back: the JSON form is the contract between the two.
namespace tavrel::settings::capabilities {

enum class Verdict { Yes, No, Info };

json::Names<Verdict> json_names(Verdict);

struct Row {
  std::string name;
  std::string value;
  Verdict verdict = Verdict::Info;

  static json::Record<Row> json_record();
};

struct Section {
  std::string title;
  std::vector<Row> rows;

  static json::Record<Section> json_record();
};

struct Report {
  static constexpr uint32_t kVersion = 1;

  uint32_t version = kVersion;
  std::string client;  // the build's human text
  std::vector<Section> sections;

  // Compact, every member present, in this order.
  std::string to_json() const;
  static Result<Report> from_json(std::string_view text);

  static json::Record<Report> json_record();
};

}  // namespace tavrel::settings::capabilities
