#include "common/base/text.hpp"
#include "desktop/shell/probe.hpp"

namespace tavrel::shell {
namespace {

using settings::capabilities::Verdict;

std::string_view verdict_label(Verdict verdict) {
  switch (verdict) {
    case Verdict::Yes:
      return "[yes] ";
    case Verdict::No:
      return "[no]  ";
    case Verdict::Info:
      return "      ";
  }
  return "      ";
}

}  // namespace

ProbeOutcome read_report(ByteView output) {
  const std::string text = to_valid_utf8(text_of(output));
  for (const std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    if (!line.starts_with('{')) continue;
    auto report = Report::from_json(line);
    if (!report)
      return std::unexpected(std::format("the session client's report could not be read: {}", report.error()));
    if (report->version > Report::kVersion) {
      return std::unexpected(std::format(
          "the session client wrote report version {}, and this copy of Tavrel reads up to {}; update Tavrel",
          report->version, Report::kVersion));
    }
    return *std::move(report);
  }
  return std::unexpected("the session client printed no report");
}

std::string render_report(const Report& report) {
  std::string text = std::format("Tavrel session client: {}\n", report.client);
  for (const auto& section : report.sections) {
    text += std::format("\n{}\n", section.title);
    for (const auto& row : section.rows) {
      text += std::format("  {}{}: {}\n", verdict_label(row.verdict), row.name, row.value);
    }
  }
  return text;
}

}  // namespace tavrel::shell
