#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "common/base/thread_owner.hpp"

// A program this one starts without a console window, with its standard handles chosen here. It inherits those
// handles and no others, and runs in its own folder: this program's current folder is wherever it was started
// from, for a double-clicked ticket the ticket's folder, which holds what others left there. Owned by one thread;
// dropping it closes the handles and leaves the program running.
namespace tavrel::shell {

struct ChildSpec {
  enum class Input { Null, Pipe };
  enum class Output { Null, Pipe, ToFile };

  Path program;  // a full path: a bare name would be looked for in the current folder, among others
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment_additions;
  Input input = Input::Null;
  Output output = Output::Null;
  const File* output_file = nullptr;  // for ToFile; standard error then goes there too
};

// The kind of the error when the output file could not be handed to the child.
struct OutputNotShared {};

// The read end of a child's output, for a thread of its own.
class OutputPipe {
 public:
  explicit OutputPipe(intptr_t handle) : handle_(handle) {}
  OutputPipe(OutputPipe&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
  OutputPipe& operator=(OutputPipe&&) = delete;
  ~OutputPipe();

  // To the end; a failed read ends it and keeps what came.
  Bytes read_to_end();

 private:
  intptr_t handle_;
};

class ChildProcess {
 public:
  static Result<ChildProcess> start(const ChildSpec& spec);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();

  uint32_t id() const;
  // None while it runs.
  Result<std::optional<uint32_t>> exit_code() const;
  Result<> write_input(ByteView bytes);
  void close_input();
  std::optional<OutputPipe> take_output();
  void terminate_and_wait();

  struct Handles;  // the platform's, in its own file

 private:
  explicit ChildProcess(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> handles_;
  ThreadOwner owner_{"ChildProcess"};
};

}  // namespace tavrel::shell
