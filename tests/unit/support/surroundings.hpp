#pragma once

#include <gmock/gmock.h>

#include <optional>
#include <ostream>
#include <string>

#include "common/base/file.hpp"
#include "common/base/shared.hpp"

namespace tavrel {

inline void PrintTo(const Error& error, std::ostream* out) { *out << error.chain(); }

}  // namespace tavrel

// What a test puts around the code under test. Each undoes itself when it goes.
namespace tavrel::test {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  ~TempFolder();

  const Path& path() const { return path_; }
  Path operator/(const Path& name) const { return path_ / name; }

 private:
  Path path_;
};

// Sets an environment variable, or unsets it when given no value.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ScopedVariable(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// Everything logged, at every level, from any thread.
class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();

  std::string text() const { return text_.get(); }
  size_t count(std::string_view words) const;

 private:
  Shared<std::string> text_;
};

// A result's error with its causes, or "ok": EXPECT_EQ(outcome(save()), "ok").
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error().chain();
}

}  // namespace tavrel::test
