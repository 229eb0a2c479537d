// Prints the kernel handles that each running process of one executable holds, a line each, for the endurance run
// to sample: "pid=N handles=N threads=N". Only Windows can count a process's handles; Linux's view of a program under
// Wine has no such figure. Argument: the executable's file name, compared without regard to case.
#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <format>
#include <optional>
#include <string>
#include <vector>

#include "common/base/wide_win.hpp"
#include "common/win/handle.hpp"

using namespace tavrel;

namespace {

// The system's handle table, as the extended handle information class lays it out. Wine answers
// GetProcessHandleCount with 0 for every process, but keeps this table true.
constexpr auto kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

struct HandleEntry {
  void* object;
  ULONG_PTR process_id;
  ULONG_PTR handle;
  ULONG granted_access;
  USHORT creator_back_trace;
  USHORT object_type;
  ULONG attributes;
  ULONG reserved;
};

struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};

bool same_name(const wchar_t* a, const wchar_t* b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

// The handles of `pid` in the system's table; none when the table cannot be read.
std::optional<DWORD> counted_in_table(DWORD pid) {
  std::vector<std::byte> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const NTSTATUS status =
        NtQuerySystemInformation(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kLengthMismatch && buffer.size() < (size_t{1} << 30)) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
      continue;
    }
    if (status < 0) return std::nullopt;
    break;
  }
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  DWORD count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) count += table->entries[i].process_id == pid;
  return count;
}

// None when the process went, or will not let itself be asked.
std::optional<DWORD> handle_count(DWORD pid) {
  auto process = win::own(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  DWORD count = 0;
  if (!GetProcessHandleCount(process->get(), &count)) return std::nullopt;
  return count != 0 ? std::optional(count) : counted_in_table(pid);  // a live process holds a handle or more
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: process_counts PROGRAM.exe\n", stderr);
    return 2;
  }
  const std::wstring name = widen(argv[1]);
  auto snapshot = win::own(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    std::fputs(std::format("no process list: {}\n", snapshot.error().chain()).c_str(), stderr);
    return 1;
  }
  PROCESSENTRY32W entry{.dwSize = sizeof(PROCESSENTRY32W)};
  for (bool more = Process32FirstW(snapshot->get(), &entry); more; more = Process32NextW(snapshot->get(), &entry)) {
    if (!same_name(entry.szExeFile, name.c_str())) continue;
    const auto handles = handle_count(entry.th32ProcessID);
    if (!handles) continue;
    std::printf("pid=%lu handles=%lu threads=%lu\n", entry.th32ProcessID, *handles, entry.cntThreads);
  }
  return 0;
}
