#include "common/settings/capability_report.hpp"

namespace tavrel::settings::capabilities {

json::Names<Verdict> json_names(Verdict) {
  return {{"yes", Verdict::Yes}, {"no", Verdict::No}, {"info", Verdict::Info}};
}

json::Record<Row> Row::json_record() {
  return {"struct Row",
          {json::required("name", &Row::name), json::required("value", &Row::value),
           json::required("verdict", &Row::verdict)}};
}

json::Record<Section> Section::json_record() {
  return {"struct Section", {json::required("title", &Section::title), json::required("rows", &Section::rows)}};
}

json::Record<Report> Report::json_record() {
  return {"struct Report",
          {json::required("version", &Report::version), json::required("client", &Report::client),
           json::required("sections", &Report::sections)}};
}

std::string Report::to_json() const { return json::to_text(*this); }

Result<Report> Report::from_json(std::string_view text) { return json::parse<Report>(text); }

}  // namespace tavrel::settings::capabilities
