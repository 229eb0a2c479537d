#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>

#include "common/base/bytes.hpp"
#include "common/win/library.hpp"
#include "redirect/usb/serve_table.hpp"

// UsbDk's helper library: its entry points, looked up once per process, and one blocking transfer on a taken
// device. The table is filled once and read without locks afterwards.
namespace tavrel::usb::usbdk {

// A transfer as the driver takes it: nine 8-byte fields.
struct TransferRequest {
  uint64_t endpoint;
  void* buffer;
  uint64_t length;
  uint64_t type;  // 0 control, 1 bulk, 2 interrupt
  uint64_t iso_packet_count;
  void* iso_packets;
  uint64_t transferred;  // written by the driver
  uint64_t status;       // likewise; its low 32 bits are the USBD status
  void* iso_results;
};
static_assert(sizeof(TransferRequest) == 72);  // the driver's layout
static_assert(sizeof(OVERLAPPED) == 32);

enum TransferResult : int { kTransferFailed = 0, kTransferDone = 1, kTransferPending = 2 };

struct Helper {
  win::Library library;
  BOOL (*get_devices_list)(void** list, ULONG* count);
  void (*release_devices_list)(void* list);
  BOOL (*get_configuration_descriptor)(void* request, void** descriptor, ULONG* length);
  void (*release_configuration_descriptor)(void* descriptor);
  HANDLE (*start_redirect)(void* identity);
  BOOL (*stop_redirect)(HANDLE device);
  int (*read_pipe)(HANDLE device, TransferRequest* request, OVERLAPPED* completion);
  int (*write_pipe)(HANDLE device, TransferRequest* request, OVERLAPPED* completion);
  BOOL (*abort_pipe)(HANDLE device, uint64_t endpoint);
  BOOL (*reset_pipe)(HANDLE device, uint64_t endpoint);
  BOOL (*set_altsetting)(HANDLE device, uint64_t interface_number, uint64_t alt_setting);
};

// The table, or the text that loading gave; the same answer for the life of the process.
std::expected<const Helper*, std::string> load_usbdk_helper();

struct Transferred {
  Bytes buffer;
  uint64_t count = 0;
};
// One transfer; the buffer comes back with what the driver wrote into it. Failures are negative errno values.
std::expected<Transferred, int32_t> transfer(HANDLE device, uint8_t endpoint, uint64_t type, Bytes buffer, bool in,
                                             const CancelFlag& cancel);

}  // namespace tavrel::usb::usbdk
