// A browser for the tests, registered as the handler of https links, so that the shell's "open" of the portal's
// sign-in page starts it:
//   browser_script SCRIPT URL
// SCRIPT names a text file of lines "name=value" that the test writes before it signs in:
//   click=Sign in        the text of the page's link to follow ("Cancel" presses Cancel)
//   wrong_state=1        first go back to the listener with another state, then with the right one
// It follows the page's link, then the portal's redirect back to the loopback listener, as a person's browser
// would, and appends to SCRIPT.log one line per step: "<status> <address>" and, for the listener's answers, the
// page's title as "title <text>". Ends with "done", or "failed <why>".
#include <windows.h>

#include <winhttp.h>

#include <fstream>
#include <map>
#include <string>

#include "common/base/process.hpp"
#include "common/base/scope.hpp"
#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel {
namespace {

using Internet = Owned<void, WinHttpCloseHandle>;

struct Page {
  DWORD status = 0;
  std::string location;
  std::string body;
};

std::string query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  text.resize(size / sizeof(wchar_t));
  return narrow(text);
}

// One GET, without following a redirect, over http or https as the address says.
std::optional<Page> get(const std::string& address) {
  std::wstring wide = widen(address);
  URL_COMPONENTS parts{.dwStructSize = sizeof(URL_COMPONENTS)};
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return std::nullopt;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  Internet session(
      WinHttpOpen(L"browser-script", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return std::nullopt;
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Internet request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (!request) return std::nullopt;
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return std::nullopt;
  }
  Page page;
  DWORD size = sizeof page.status;
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &page.status, &size, WINHTTP_NO_HEADER_INDEX);
  page.location = query_text(request.get(), WINHTTP_QUERY_LOCATION);
  char chunk[4096];
  DWORD got = 0;
  while (WinHttpReadData(request.get(), chunk, sizeof chunk, &got) && got > 0) page.body.append(chunk, got);
  return page;
}

// The href of the link whose text is `label`: <a ... href="...">label</a>.
std::optional<std::string> link_to(const std::string& html, const std::string& label) {
  const size_t text = html.find(">" + label + "</a>");
  if (text == std::string::npos) return std::nullopt;
  const size_t href = html.rfind("href=\"", text);
  if (href == std::string::npos) return std::nullopt;
  const size_t start = href + 6;
  return html.substr(start, html.find('"', start) - start);
}

std::string origin_of(const std::string& address) { return address.substr(0, address.find('/', 8)); }

std::string title_of(const std::string& html) {
  const size_t start = html.find("<title>");
  if (start == std::string::npos) return {};
  return html.substr(start + 7, html.find("</title>") - start - 7);
}

std::map<std::string, std::string> read_script(const std::string& path) {
  std::map<std::string, std::string> script;
  std::ifstream file(to_path(path));
  for (std::string line; std::getline(file, line);) {
    std::string_view row = trim(line);
    const size_t equals = row.find('=');
    if (equals != std::string_view::npos) script[std::string(row.substr(0, equals))] = row.substr(equals + 1);
  }
  return script;
}

class Steps {
 public:
  explicit Steps(const std::string& path) : log_(to_path(path + ".log"), std::ios::app) {}
  void say(const std::string& line) { log_ << line << "\n" << std::flush; }
  int failed(const std::string& why) {
    say("failed " + why);
    return 1;
  }
  std::optional<Page> visit(const std::string& address) {
    auto page = get(address);
    say(page ? std::format("{} {}", page->status, address) : "unreachable " + address);
    if (page && address.starts_with("http://")) say("title " + title_of(page->body));
    return page;
  }

 private:
  std::ofstream log_;
};

int run(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3) return 2;
  auto script = read_script(arguments[1]);
  Steps steps(arguments[1]);
  const std::string& sign_in = arguments[2];
  const auto page = steps.visit(sign_in);
  if (!page || page->status != 200) return steps.failed("the sign-in page did not open");
  const auto link = link_to(page->body, script.contains("click") ? script["click"] : "Sign in");
  if (!link) return steps.failed("the page has no such link");
  const auto left = steps.visit(origin_of(sign_in) + *link);
  if (!left || left->status / 100 != 3 || left->location.empty()) return steps.failed("the portal sent us nowhere");
  if (script["wrong_state"] == "1") {
    const std::string wrong = replace_all(left->location, "state=", "state=not-");
    if (!steps.visit(wrong)) return steps.failed("the listener was not there");
  }
  if (!steps.visit(left->location)) return steps.failed("the listener was not there");
  steps.say("done");
  return 0;
}

}  // namespace
}  // namespace tavrel

int main() { return tavrel::run(tavrel::process_arguments()); }
