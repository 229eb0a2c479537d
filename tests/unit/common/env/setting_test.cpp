#include <cstdlib>
#include <thread>

#include "common/base/text.hpp"
#include "common/env/folders.hpp"
#include "common/env/machine_settings.hpp"
#include "common/env/setting.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::env {
namespace {

using test::ScopedVariable;

constexpr std::string_view kOldNameWarning = "WARN tavrel::env: env: ";

// A value that no Unicode text can be: a lone surrogate on Windows, a stray byte elsewhere.
class NonUnicodeVariable {
 public:
  explicit NonUnicodeVariable(std::string name) : name_(std::move(name)) {
#ifdef _WIN32
    _wputenv_s(wide_name().c_str(), L"a\xD800");
#else
    setenv(name_.c_str(), "a\xFF", 1);
#endif
  }
  ~NonUnicodeVariable() {
#ifdef _WIN32
    _wputenv_s(wide_name().c_str(), L"");
#else
    unsetenv(name_.c_str());
#endif
  }

  static Path value() { return Path(Path::string_type{'a', sizeof(Path::value_type) == 1 ? '\xFF' : 0xD800}); }

 private:
  std::wstring wide_name() const { return {name_.begin(), name_.end()}; }

  std::string name_;
};

MachineSettings file_with(std::initializer_list<std::pair<const std::string, std::string>> values) {
  return {"settings.toml", values};
}

std::string text_or_why(const std::expected<std::string, VarError>& value) {
  if (value) return *value;
  return value.error().kind == VarError::Kind::NotPresent ? "<not present>" : "<not unicode>";
}

TEST(Setting, TheOldNameIsUsedAndWarnedOnce) {
  const ScopedVariable current("TAVREL_OLDTEST", std::nullopt);
  const ScopedVariable older("VESK_OLDTEST", "46");
  const test::CapturedLog log;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(text_or_why(var("TAVREL_OLDTEST")), "46");
    });
  }
  threads.clear();
  EXPECT_EQ(var_os("TAVREL_OLDTEST"), Path("46"));
  EXPECT_EQ(log.count(kOldNameWarning), 1);
  EXPECT_THAT(log.text(),
              testing::HasSubstr("env: VESK_OLDTEST still works and was used, but it is the old name -- rename it to "
                                 "TAVREL_OLDTEST. Both are read while the rename settles; the new name wins if you set "
                                 "both legacy=VESK_OLDTEST current=TAVREL_OLDTEST\n"));
}

TEST(Setting, TheEnvironmentWinsInOrder) {
  const MachineSettings file = file_with({{"TAVREL_ORDER", "file"}, {"TAVREL_FROMFILE", "from file"}});
  const ScopedVariable older("VESK_ORDER", "older");
  const ScopedVariable older_file("VESK_FROMFILE", std::nullopt);
  const test::CapturedLog log;
  {
    const ScopedVariable current("TAVREL_ORDER", "");
    EXPECT_EQ(text_or_why(var_from("TAVREL_ORDER", file)), "");
    EXPECT_EQ(var_os_from("TAVREL_ORDER", file), Path(""));
  }
  {
    const ScopedVariable current("TAVREL_ORDER", " new ");
    EXPECT_EQ(text_or_why(var_from("TAVREL_ORDER", file)), " new ");
  }
  EXPECT_EQ(log.count(kOldNameWarning), 0);

  EXPECT_EQ(text_or_why(var_from("TAVREL_FROMFILE", file)), "from file");
  EXPECT_EQ(var_os_from("TAVREL_FROMFILE", file), Path("from file"));
  EXPECT_EQ(log.count("INFO tavrel::env: settings: TAVREL_FROMFILE comes from the settings file "
                      "setting=TAVREL_FROMFILE path=settings.toml\n"),
            1);
  EXPECT_EQ(text_or_why(var_from("TAVREL_NOWHERE", file)), "<not present>");
  EXPECT_EQ(var_os_from("TAVREL_NOWHERE", file), std::nullopt);
}

TEST(Setting, AValueThatIsNotUnicode) {
  const NonUnicodeVariable raw("TAVREL_RAWTEST");
  const ScopedVariable older("VESK_RAWTEST", std::nullopt);
  const auto value = var_from("TAVREL_RAWTEST", {});
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().kind, VarError::Kind::NotUnicode);
  EXPECT_EQ(value.error().raw, NonUnicodeVariable::value());
  EXPECT_EQ(var_os_from("TAVREL_RAWTEST", {}), NonUnicodeVariable::value());

  // Text is looked for further on; the path is the variable's, as it is.
  const MachineSettings file = file_with({{"TAVREL_RAWTEST", "file"}});
  EXPECT_EQ(text_or_why(var_from("TAVREL_RAWTEST", file)), "file");
  EXPECT_EQ(var_os_from("TAVREL_RAWTEST", file), NonUnicodeVariable::value());
  {
    const ScopedVariable older_set("VESK_RAWTEST", "older");
    EXPECT_EQ(text_or_why(var_from("TAVREL_RAWTEST", file)), "older");
  }
  const NonUnicodeVariable raw_older("VESK_RAWTEST");
  EXPECT_EQ(text_or_why(var_from("TAVREL_RAWTEST", file)), "file");
}

TEST(Setting, TlsPathFallsBackOnBlanks) {
  const Path fallback = machine_data_dir() / "tls" / "ca.pem";
  const std::pair<std::optional<std::string>, Path> cases[] = {
      {std::nullopt, fallback},
      {"", fallback},
      {" \t ", fallback},
      {" roots.pem", " roots.pem"},
  };
  for (const auto& [value, path] : cases) {
    EXPECT_EQ(tls_path(value, "ca.pem"), path) << value.value_or("unset");
  }
}

TEST(Setting, TheSettingsFileIsNamedOrInTheDataFolder) {
  {
    const ScopedVariable named("TAVREL_SETTINGS_FILE", "elsewhere.toml");
    EXPECT_EQ(settings_file_path(), Path("elsewhere.toml"));
  }
  const ScopedVariable named("TAVREL_SETTINGS_FILE", std::nullopt);
  EXPECT_EQ(settings_file_path(), machine_data_dir() / "settings.toml");
}

}  // namespace
}  // namespace tavrel::env
