// The redirection driver's helper library over the scripted devices, each a loop-back device: what is written to
// bulk endpoint 0x02 is read back from 0x81, where a read waits until there is something to read; 0x83 always
// stalls; a read of 0x84 never completes, abort or not; interrupt endpoint 0x85 has nothing to say, so a read of it
// waits until it is aborted. Control transfers answer GET_DESCRIPTOR for the device and its configuration; as the
// driver does, a control transfer's byte count is its data stage's alone, the setup packet ahead of the data not
// counted. A device that leaves the script completes every waiting read with an error and refuses new transfers.
// TAVREL_USBDK_LOG gets a line when a device is taken (and one with each descriptor it holds, in hexadecimal) and
// when it is given back, one when a read starts to wait, and one when a waiting read ends because its device went.

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <format>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/base/detached_thread.hpp"
#include "standins/usb_script.hpp"

namespace {

using tavrel::standin::scripted_devices;
using tavrel::standin::ScriptedDevice;

constexpr size_t kEntrySize = 848;
constexpr uint32_t kCancelled = 0xC0010000u, kStall = 0xC0000004u, kGone = 0xC000009Du;

struct TransferRequest {
  uint64_t endpoint;
  uint8_t* buffer;
  uint64_t length;
  uint64_t type;
  uint64_t iso_packet_count;
  void* iso_packets;
  uint64_t transferred;
  uint64_t status;
  void* iso_results;
};
static_assert(sizeof(TransferRequest) == 72);

void note(const std::string& line) {
  const char* path = std::getenv("TAVREL_USBDK_LOG");
  if (!path) return;
  static std::mutex mutex;
  const std::scoped_lock lock(mutex);
  if (FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

std::u16string units(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool plugged_in(const std::string& instance) {
  for (const auto& device : scripted_devices()) {
    if (device.instance_id == instance) return true;
  }
  return false;
}

std::vector<uint8_t> device_descriptor(const ScriptedDevice& device) {
  return {18,
          1,
          0x00,
          0x02,
          device.device_class,
          0,
          0,
          64,
          static_cast<uint8_t>(device.vendor_id),
          static_cast<uint8_t>(device.vendor_id >> 8),
          static_cast<uint8_t>(device.product_id),
          static_cast<uint8_t>(device.product_id >> 8),
          0x00,
          0x01,
          0,
          0,
          0,
          1};
}

std::vector<uint8_t> configuration(const ScriptedDevice& device) {
  std::vector<uint8_t> bytes = {9, 2, 0, 0, static_cast<uint8_t>(device.interfaces.size()), 1, 0, 0x80, 50};
  for (size_t i = 0; i < device.interfaces.size(); ++i) {
    const auto& face = device.interfaces[i];
    const uint8_t endpoints = i == 0 ? 5 : 0;
    bytes.insert(bytes.end(),
                 {9, 4, static_cast<uint8_t>(i), 0, endpoints, face.klass, face.subclass, face.protocol, 0});
    if (i != 0) continue;
    for (const uint8_t address : {0x81, 0x02, 0x83, 0x84}) bytes.insert(bytes.end(), {7, 5, address, 2, 0, 2, 0});
    bytes.insert(bytes.end(), {7, 5, 0x85, 3, 8, 0, 10});
  }
  bytes[2] = static_cast<uint8_t>(bytes.size());
  bytes[3] = static_cast<uint8_t>(bytes.size() >> 8);
  return bytes;
}

// One taken device: the loop's queue and the reads that wait on it.
struct Taken {
  ScriptedDevice device;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<uint8_t>> looped;
  std::map<uint64_t, uint64_t> aborts;  // by endpoint
};

std::mutex devices_mutex;
std::map<uintptr_t, std::shared_ptr<Taken>> taken;  // by handle
uintptr_t next_handle = 0x100;

std::shared_ptr<Taken> find(HANDLE handle) {
  const std::scoped_lock lock(devices_mutex);
  const auto found = taken.find(reinterpret_cast<uintptr_t>(handle));
  return found == taken.end() ? nullptr : found->second;
}

void complete(TransferRequest* request, OVERLAPPED* completion, uint64_t count, uint32_t status) {
  request->transferred = count;
  request->status = status;
  SetEvent(completion->hEvent);
}

size_t fill(TransferRequest* request, const std::vector<uint8_t>& data, size_t offset = 0) {
  const size_t count = std::min<size_t>(data.size(), request->length - offset);
  std::memcpy(request->buffer + offset, data.data(), count);
  return count;
}

// The buffer is the 8-byte setup packet and then the data stage; the count written back is the data stage's.
int control(Taken& device, TransferRequest* request) {
  if (request->length < 8) return 0;
  const uint8_t* setup = request->buffer;
  const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
  const uint16_t length = static_cast<uint16_t>(setup[6] | setup[7] << 8);
  if (request->length - 8 < (setup[0] & 0x80 ? length : 0)) return 0;
  request->status = 0;
  request->transferred = setup[0] & 0x80 ? 0 : std::min<uint64_t>(length, request->length - 8);
  if (setup[0] == 0x80 && setup[1] == 6) {
    std::vector<uint8_t> descriptor;
    if (value == 0x0100) {
      descriptor = device_descriptor(device.device);
    } else if (value == 0x0200) {
      descriptor = configuration(device.device);
    } else {
      request->status = kStall;
    }
    descriptor.resize(std::min<size_t>(descriptor.size(), length));
    request->transferred = fill(request, descriptor, 8);
  }
  return 1;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// A read that waits: on a thread of its own, as the driver completes it later.
int wait_for_read(std::shared_ptr<Taken> device, TransferRequest* request, OVERLAPPED* completion) {
  const uint64_t endpoint = request->endpoint;
  uint64_t aborts = 0;
  {
    const std::scoped_lock lock(device->mutex);
    aborts = device->aborts[endpoint];
  }
  const std::string name = std::format("{:02x}", endpoint);
  note("waits " + name);
  tavrel::start_detached([device, request, completion, endpoint, aborts, name] {
    std::unique_lock lock(device->mutex);
    for (;;) {
      if (!plugged_in(device->device.instance_id)) {
        note("gone " + name);
        return complete(request, completion, 0, kGone);
      }
      if (endpoint != 0x84 && device->aborts[endpoint] != aborts) return complete(request, completion, 0, kCancelled);
      if (endpoint == 0x81 && !device->looped.empty()) {
        const size_t count = fill(request, device->looped.front());
        device->looped.pop_front();
        return complete(request, completion, count, 0);
      }
      device->changed.wait_for(lock, std::chrono::milliseconds(100));
    }
  });
  return 2;
}

// The identity's two texts joined as the instance id they came from.
std::string identity_text(const void* identity) {
  const auto* at = static_cast<const char16_t*>(identity);
  std::string device, instance;
  for (size_t i = 0; i < 200 && at[i]; ++i) device += static_cast<char>(at[i]);
  for (size_t i = 0; i < 200 && at[200 + i]; ++i) instance += static_cast<char>(at[200 + i]);
  return device + "\\" + instance;
}

}  // namespace

extern "C" {

BOOL UsbDk_GetDevicesList(void** list, ULONG* count) {
  const auto devices = scripted_devices();
  auto* entries = static_cast<uint8_t*>(std::calloc(devices.size() + 1, kEntrySize));
  for (size_t i = 0; i < devices.size(); ++i) {
    uint8_t* entry = entries + i * kEntrySize;
    const std::string& id = devices[i].instance_id;
    const size_t split = id.rfind('\\');
    const auto device_id = units(id.substr(0, split)), instance = units(id.substr(split + 1));
    std::memcpy(entry, device_id.data(), std::min<size_t>(device_id.size(), 200) * 2);
    std::memcpy(entry + 400, instance.data(), std::min<size_t>(instance.size(), 200) * 2);
    const uint64_t port = devices[i].port, speed = 3;
    std::memcpy(entry + 808, &port, 8);
    std::memcpy(entry + 816, &speed, 8);
    const auto descriptor = device_descriptor(devices[i]);
    std::memcpy(entry + 824, descriptor.data(), descriptor.size());
  }
  *list = entries;
  *count = static_cast<ULONG>(devices.size());
  return TRUE;
}

void UsbDk_ReleaseDevicesList(void* list) { std::free(list); }

BOOL UsbDk_GetConfigurationDescriptor(void* request, void** descriptor, ULONG* length) {
  const std::string wanted = identity_text(request);
  for (const auto& device : scripted_devices()) {
    if (device.instance_id != wanted) continue;
    const auto bytes = configuration(device);
    *descriptor = std::malloc(bytes.size());
    std::memcpy(*descriptor, bytes.data(), bytes.size());
    *length = static_cast<ULONG>(bytes.size());
    return TRUE;
  }
  return FALSE;
}

void UsbDk_ReleaseConfigurationDescriptor(void* descriptor) { std::free(descriptor); }

HANDLE UsbDk_StartRedirect(void* identity) {
  const std::string wanted = identity_text(identity);
  for (const auto& device : scripted_devices()) {
    if (device.instance_id != wanted) continue;
    const std::scoped_lock lock(devices_mutex);
    for (const auto& [handle, other] : taken) {
      if (other->device.instance_id == wanted) return INVALID_HANDLE_VALUE;  // taken already
    }
    auto made = std::make_shared<Taken>();
    made->device = device;
    const uintptr_t handle = next_handle++;
    taken.emplace(handle, made);
    note("taken " + wanted);
    note("holds device " + hex(device_descriptor(device)));
    note("holds configuration " + hex(configuration(device)));
    return reinterpret_cast<HANDLE>(handle);
  }
  return INVALID_HANDLE_VALUE;
}

BOOL UsbDk_StopRedirect(HANDLE handle) {
  std::shared_ptr<Taken> device;
  {
    const std::scoped_lock lock(devices_mutex);
    const auto found = taken.find(reinterpret_cast<uintptr_t>(handle));
    if (found == taken.end()) return FALSE;
    device = found->second;
    taken.erase(found);
  }
  note("given back " + device->device.instance_id);
  return TRUE;
}

int UsbDk_ReadPipe(HANDLE handle, TransferRequest* request, OVERLAPPED* completion) {
  auto device = find(handle);
  if (!device || !plugged_in(device->device.instance_id)) return 0;
  if (request->type == 0) return control(*device, request);
  switch (request->endpoint) {
    case 0x83:
      request->transferred = 0;
      request->status = kStall;
      return 1;
    case 0x81:
    case 0x84:
    case 0x85:
      return wait_for_read(device, request, completion);
    default:
      return 0;
  }
}

int UsbDk_WritePipe(HANDLE handle, TransferRequest* request, OVERLAPPED*) {
  auto device = find(handle);
  if (!device || !plugged_in(device->device.instance_id)) return 0;
  if (request->type == 0) return control(*device, request);
  if (request->endpoint != 0x02) return 0;
  {
    const std::scoped_lock lock(device->mutex);
    device->looped.emplace_back(request->buffer, request->buffer + request->length);
  }
  device->changed.notify_all();
  request->transferred = request->length;
  request->status = 0;
  return 1;
}

BOOL UsbDk_AbortPipe(HANDLE handle, uint64_t endpoint) {
  auto device = find(handle);
  if (!device) return FALSE;
  {
    const std::scoped_lock lock(device->mutex);
    ++device->aborts[endpoint];
  }
  device->changed.notify_all();
  return TRUE;
}

BOOL UsbDk_ResetPipe(HANDLE handle, uint64_t) { return find(handle) != nullptr; }

BOOL UsbDk_SetAltsetting(HANDLE handle, uint64_t, uint64_t alt_setting) {
  return find(handle) != nullptr && alt_setting == 0;
}

}  // extern "C"
