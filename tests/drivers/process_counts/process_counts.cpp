// Prints the kernel handles that each running process of one executable holds, a line each, for the endurance run
// to sample: "pid=N handles=N threads=N", and below it the handles by kind ("  kinds: Event=12 File=30 ..."), to
// say which kind a leak is of; each KIND named after the executable also gets a line per handle of that kind with
// what it is (a path, a key, a process or thread id; for an event, how it resets and whether it is set), to say
// which one. Then a line per thread of the process, with its description and the module where it began
// ("  thread 304 began in ucrtbase.dll+0x21020: file-picker"), to say whose a thread is: the program's own start in
// its executable or, through the C runtime, in ucrtbase.dll, and the platform's in its own libraries. Only Windows
// can count a process's handles or say where its threads began; Linux's view of a program under Wine has neither.
// Arguments: the executable's file name, compared without regard to case, then any kinds.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <format>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/base/wide_win.hpp"
#include "common/win/handle.hpp"

using namespace tavrel;

// In ntdll, which no header of the SDK declares.
extern "C" NTSTATUS NTAPI NtQueryEvent(HANDLE event, ULONG information_class, PVOID information, ULONG length,
                                       PULONG returned);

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

struct TypeEntry {  // the head of each entry of the object types information class; its name follows it
  UNICODE_STRING name;
  ULONG counts[18];  // objects, handles and pools, their high-water marks, the attributes and the access mapping
  BOOLEAN security_required;
  BOOLEAN maintain_handle_count;
  UCHAR type_index;
  CHAR reserved;
  ULONG pool_type;
  ULONG paged_pool;
  ULONG non_paged_pool;
};

// Each kind of object by the index that the object types information class gives it; empty when the system will
// not say.
std::map<unsigned, std::string> indexed_kind_names() {
  constexpr auto kTypesInformation = static_cast<OBJECT_INFORMATION_CLASS>(3);
  std::vector<std::byte> buffer(1 << 16);
  ULONG needed = 0;
  while (NtQueryObject(nullptr, kTypesInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) ==
         kLengthMismatch) {
    if (buffer.size() >= (size_t{1} << 24)) return {};
    buffer.resize(buffer.size() * 2);
  }
  std::map<unsigned, std::string> names;
  const auto count = *reinterpret_cast<const ULONG*>(buffer.data());
  const std::byte* at = buffer.data() + sizeof(ULONG_PTR);
  for (ULONG i = 0; i < count && at < buffer.data() + buffer.size(); ++i) {
    const auto* type = reinterpret_cast<const TypeEntry*>(at);
    names[type->type_index] = narrow(std::wstring_view(type->name.Buffer, type->name.Length / sizeof(wchar_t)));
    const size_t name_room = (type->name.MaximumLength + sizeof(ULONG_PTR) - 1) & ~(sizeof(ULONG_PTR) - 1);
    at += sizeof(TypeEntry) + name_room;
  }
  return names;
}

bool same_name(const wchar_t* a, const wchar_t* b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

// The system's handle table as it is now; none when it cannot be read.
std::optional<std::vector<HandleEntry>> handle_table() {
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
  return std::vector<HandleEntry>(table->entries, table->entries + table->count);
}

// The index that the handle table gives the kind of one of this process's own handles.
std::optional<unsigned> own_kind_index(HANDLE handle) {
  const auto table = handle_table();
  if (!table) return std::nullopt;
  for (const HandleEntry& entry : *table) {
    if (entry.process_id == GetCurrentProcessId() && entry.handle == reinterpret_cast<ULONG_PTR>(handle)) {
      return entry.object_type;
    }
  }
  return std::nullopt;
}

// Each kind of object by its index in the handle table. Windows gives a kind the same index in both tables; Wine's
// handle table counts one lower than its types list. So the offset is learnt from two handles of known kinds that
// this program opens on itself, a thread and an event; when they disagree the kinds go by number alone.
std::map<unsigned, std::string> kind_names() {
  const auto names = indexed_kind_names();
  const auto index_of = [&](std::string_view wanted) -> std::optional<unsigned> {
    for (const auto& [index, name] : names) {
      if (name == wanted) return index;
    }
    return std::nullopt;
  };
  auto thread = win::own(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId()));
  auto event = win::own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!thread || !event) return {};
  const auto thread_at = own_kind_index(thread->get()), event_at = own_kind_index(event->get());
  const auto thread_named = index_of("Thread"), event_named = index_of("Event");
  if (!thread_at || !event_at || !thread_named || !event_named ||
      static_cast<int>(*thread_named) - static_cast<int>(*thread_at) !=
          static_cast<int>(*event_named) - static_cast<int>(*event_at)) {
    std::fputs("the kinds of handle go by number: the system's two tables do not agree on them\n", stderr);
    return {};
  }
  const int shift = static_cast<int>(*thread_named) - static_cast<int>(*thread_at);
  std::map<unsigned, std::string> by_table_index;
  for (const auto& [index, name] : names) {
    if (static_cast<int>(index) >= shift) by_table_index[static_cast<unsigned>(static_cast<int>(index) - shift)] = name;
  }
  return by_table_index;
}

// The handles of `pid` in the system's table, by the index of their kind; none when the table cannot be read.
std::optional<std::map<unsigned, DWORD>> counted_in_table(DWORD pid) {
  const auto table = handle_table();
  if (!table) return std::nullopt;
  std::map<unsigned, DWORD> counts;
  for (const HandleEntry& entry : *table) {
    if (entry.process_id == pid) ++counts[entry.object_type];
  }
  return counts;
}

DWORD total(const std::map<unsigned, DWORD>& counts) {
  DWORD sum = 0;
  for (const auto& [kind, count] : counts) sum += count;
  return sum;
}

// None when the process went, or will not let itself be asked.
std::optional<DWORD> handle_count(DWORD pid) {
  auto process = win::own(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return std::nullopt;
  DWORD count = 0;
  if (!GetProcessHandleCount(process->get(), &count)) return std::nullopt;
  if (count != 0) return count;
  auto counted = counted_in_table(pid);  // a live process holds a handle or more
  return counted ? std::optional(total(*counted)) : std::nullopt;
}

void print_kinds(DWORD pid, const std::map<unsigned, std::string>& names) {
  const auto counts = counted_in_table(pid);
  if (!counts) return;
  std::string line = "  kinds:";
  for (const auto& [kind, count] : *counts) {
    const auto name = names.find(kind);
    line += std::format(" {}={}", name != names.end() ? name->second : std::to_string(kind), count);
  }
  std::puts(line.c_str());
}

// What each of the process's handles of one kind names (a file's path, a device's name), a line each, to say which
// of them a leak is.
// A handle's object by its name, or for a process or thread, which one it is.
std::string object_text(HANDLE copy) {
  alignas(UNICODE_STRING) std::byte said[4096];
  constexpr auto kNameInformation = static_cast<OBJECT_INFORMATION_CLASS>(1);
  const auto* text = reinterpret_cast<const UNICODE_STRING*>(said);
  if (NtQueryObject(copy, kNameInformation, said, sizeof said, nullptr) >= 0 && text->Buffer && text->Length > 0) {
    return narrow(std::wstring_view(text->Buffer, text->Length / sizeof(wchar_t)));
  }
  if (const DWORD process = GetProcessId(copy)) return std::format("process {}", process);
  if (const DWORD thread = GetThreadId(copy)) return std::format("thread {}", thread);
  return "(unnamed)";
}

// How an event resets and whether it is set, which tells apart events that carry no name: a lock's wait event
// resets itself, a thread's start or a stop request stays set. Empty when the system will not say.
std::string event_text(HANDLE copy) {
  struct EventBasics {
    ULONG type;  // 0 stays set until reset, 1 resets itself as a wait takes it
    LONG state;
  } said{};
  constexpr ULONG kBasicInformation = 0;
  if (NtQueryEvent(copy, kBasicInformation, &said, sizeof said, nullptr) < 0) return {};
  return std::format(", {}, {}", said.type == 0 ? "manual-reset" : "auto-reset", said.state ? "set" : "unset");
}

void print_names(DWORD pid, const std::map<unsigned, std::string>& names, const std::string& wanted) {
  auto process = win::own(OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
  const auto table = handle_table();
  if (!process || !table) return;
  for (const HandleEntry& entry : *table) {
    const auto name = names.find(entry.object_type);
    if (entry.process_id != pid || name == names.end() || name->second != wanted) continue;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(process->get(), reinterpret_cast<HANDLE>(entry.handle), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      std::printf("  %s %#llx: not duplicable\n", wanted.c_str(), static_cast<unsigned long long>(entry.handle));
      continue;
    }
    const win::Handle owned(copy);
    const std::string more = wanted == "Event" ? event_text(copy) : std::string();
    std::printf("  %s %#llx: %s%s\n", wanted.c_str(), static_cast<unsigned long long>(entry.handle),
                object_text(copy).c_str(), more.c_str());
  }
}

struct Module {
  std::string name;
  ULONG_PTR base;
  ULONG_PTR size;
};

std::vector<Module> modules_of(HANDLE process) {
  std::vector<HMODULE> handles(4096);
  DWORD needed = 0;
  if (!EnumProcessModulesEx(process, handles.data(), static_cast<DWORD>(handles.size() * sizeof(HMODULE)), &needed,
                            LIST_MODULES_ALL)) {
    return {};
  }
  handles.resize(std::min<size_t>(handles.size(), needed / sizeof(HMODULE)));
  std::vector<Module> modules;
  for (HMODULE module : handles) {
    MODULEINFO info{};
    wchar_t name[MAX_PATH] = {};
    if (!GetModuleInformation(process, module, &info, sizeof info) ||
        !GetModuleBaseNameW(process, module, name, MAX_PATH)) {
      continue;
    }
    modules.push_back({narrow(name), reinterpret_cast<ULONG_PTR>(info.lpBaseOfDll), info.SizeOfImage});
  }
  return modules;
}

// Where a thread began, as a module and an offset into it; "?" when no module of the process holds the address.
std::string start_of(HANDLE thread, const std::vector<Module>& modules) {
  constexpr auto kStartAddress = static_cast<THREADINFOCLASS>(9);
  ULONG_PTR start = 0;
  if (NtQueryInformationThread(thread, kStartAddress, &start, sizeof start, nullptr) < 0) return "?";
  for (const Module& module : modules) {
    if (start >= module.base && start - module.base < module.size)
      return std::format("{}+{:#x}", module.name, start - module.base);
  }
  return std::format("? {:#x}", start);
}

void print_threads(DWORD pid) {
  auto process = win::own(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  auto snapshot = win::own(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!process || !snapshot) return;
  const auto modules = modules_of(process->get());
  THREADENTRY32 entry{.dwSize = sizeof(THREADENTRY32)};
  for (bool more = Thread32First(snapshot->get(), &entry); more; more = Thread32Next(snapshot->get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    auto thread = win::own(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
    if (!thread) continue;  // it ended meanwhile
    std::string description;
    PWSTR text = nullptr;
    if (SUCCEEDED(GetThreadDescription(thread->get(), &text)) && text) {
      description = narrow(text);
      LocalFree(text);
    }
    std::printf("  thread %lu began in %s: %s\n", entry.th32ThreadID, start_of(thread->get(), modules).c_str(),
                description.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: process_counts PROGRAM.exe [KIND...]\n", stderr);
    return 2;
  }
  const std::wstring name = widen(argv[1]);
  auto snapshot = win::own(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    std::fputs(std::format("no process list: {}\n", snapshot.error().chain()).c_str(), stderr);
    return 1;
  }
  const auto names = kind_names();
  PROCESSENTRY32W entry{.dwSize = sizeof(PROCESSENTRY32W)};
  for (bool more = Process32FirstW(snapshot->get(), &entry); more; more = Process32NextW(snapshot->get(), &entry)) {
    if (!same_name(entry.szExeFile, name.c_str())) continue;
    const auto handles = handle_count(entry.th32ProcessID);
    if (!handles) continue;
    std::printf("pid=%lu handles=%lu threads=%lu\n", entry.th32ProcessID, *handles, entry.cntThreads);
    print_kinds(entry.th32ProcessID, names);
    for (int kind = 2; kind < argc; ++kind) print_names(entry.th32ProcessID, names, argv[kind]);
    print_threads(entry.th32ProcessID);
  }
  return 0;
}
