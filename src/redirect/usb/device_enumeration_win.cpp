#include <windows.h>
// After windows.h:
#include <cfgmgr32.h>
#include <devpropdef.h>

#include <format>
#include <set>

#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"
#include "redirect/usb/device_list.hpp"

// MinGW's header lacks this one, though its import library has it.
extern "C" CMAPI CONFIGRET WINAPI CM_Get_Device_Interface_PropertyW(LPCWSTR interface_path, const DEVPROPKEY* key,
                                                                    DEVPROPTYPE* type, PBYTE buffer, PULONG size,
                                                                    ULONG flags);

// This computer's USB devices through the configuration manager: the present device interfaces of USB devices and
// hubs, each walked to its device node, whose ids, texts, location and children give the record.
namespace tavrel::usb {
namespace {

constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kUsbHubInterface = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};

// The device property keys read here (the system's own values).
constexpr GUID kDeviceProperties = {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
constexpr DEVPROPKEY kHardwareIds{kDeviceProperties, 3};
constexpr DEVPROPKEY kCompatibleIds{kDeviceProperties, 4};
constexpr DEVPROPKEY kManufacturer{kDeviceProperties, 13};
constexpr DEVPROPKEY kBusNumber{kDeviceProperties, 23};
constexpr DEVPROPKEY kInstanceId{{0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}}, 256};
constexpr DEVPROPKEY kBusReportedDescription{
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};
constexpr DEVPROPKEY kLocationPaths{{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 37};

std::vector<std::wstring> split_multi(const std::vector<wchar_t>& units) {
  std::vector<std::wstring> texts;
  for (const wchar_t* at = units.data(); at < units.data() + units.size() && *at; at += wcslen(at) + 1) {
    texts.emplace_back(at);
  }
  return texts;
}

std::vector<std::wstring> interface_paths(const GUID& klass) {
  for (int attempt = 0; attempt < 3; ++attempt) {  // the list can grow between the two calls
    ULONG length = 0;
    GUID guid = klass;
    if (CM_Get_Device_Interface_List_SizeW(&length, &guid, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS)
      return {};
    std::vector<wchar_t> units(length + 1);
    const CONFIGRET listed =
        CM_Get_Device_Interface_ListW(&guid, nullptr, units.data(), length, CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
    if (listed == CR_SUCCESS) return split_multi(units);
    if (listed != CR_BUFFER_SMALL) return {};
  }
  return {};
}

std::vector<uint8_t> node_property(DEVINST node, const DEVPROPKEY& key) {
  DEVPROPTYPE type = 0;
  ULONG size = 0;
  CM_Get_DevNode_PropertyW(node, &key, &type, nullptr, &size, 0);
  std::vector<uint8_t> bytes(size);
  if (size == 0 || CM_Get_DevNode_PropertyW(node, &key, &type, bytes.data(), &size, 0) != CR_SUCCESS) return {};
  bytes.resize(size);
  return bytes;
}

std::vector<std::wstring> node_texts(DEVINST node, const DEVPROPKEY& key) {
  const auto bytes = node_property(node, key);
  std::vector<wchar_t> units(bytes.size() / sizeof(wchar_t) + 1);
  std::memcpy(units.data(), bytes.data(), bytes.size() / sizeof(wchar_t) * sizeof(wchar_t));
  return split_multi(units);
}

std::optional<std::string> node_text(DEVINST node, const DEVPROPKEY& key) {
  auto texts = node_texts(node, key);
  if (texts.empty()) return std::nullopt;
  return narrow(texts.front());
}

// "4" from "...VID_1234&..." read as hexadecimal after `name`.
std::optional<unsigned> hex_after(std::string_view text, std::string_view name) {
  const std::string upper = ascii_upper(text);
  const size_t at = upper.find(name);
  if (at == std::string::npos) return std::nullopt;
  unsigned value = 0;
  size_t digits = 0;
  for (size_t i = at + name.size(); i < upper.size() && std::isxdigit(static_cast<unsigned char>(upper[i])); ++i) {
    value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, upper[i]), nullptr, 16));
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// "USB\Class_08&SubClass_06&Prot_50" (or DevClass_) as a triple.
std::optional<InterfaceClass> class_triple(std::string_view id, std::string_view class_name) {
  const auto klass = hex_after(id, class_name);
  if (!klass) return std::nullopt;
  return InterfaceClass{static_cast<uint8_t>(*klass), static_cast<uint8_t>(hex_after(id, "SUBCLASS_").value_or(0)),
                        static_cast<uint8_t>(hex_after(id, "PROT_").value_or(0))};
}

std::optional<InterfaceClass> first_triple(DEVINST node, std::string_view class_name) {
  for (const auto& id : node_texts(node, kCompatibleIds)) {
    if (auto triple = class_triple(narrow(id), class_name)) return triple;
  }
  return std::nullopt;
}

// The port path from the root hub, from a location path such as "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)".
std::string port_path(DEVINST node) {
  std::string ports;
  for (const auto& path : node_texts(node, kLocationPaths)) {
    const std::string text = narrow(path);
    for (size_t at = text.find("#USB("); at != std::string::npos; at = text.find("#USB(", at + 1)) {
      const size_t end = text.find(')', at);
      if (end == std::string::npos) break;
      if (!ports.empty()) ports += ".";
      ports += text.substr(at + 5, end - at - 5);
    }
    if (!ports.empty()) break;
  }
  return ports.empty() ? "0" : ports;
}

std::optional<DeviceRecord> device_record(const std::wstring& instance) {
  DEVINST node = 0;
  if (CM_Locate_DevNodeW(&node, const_cast<wchar_t*>(instance.c_str()), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS)
    return std::nullopt;
  DeviceRecord record;
  record.instance_id = narrow(instance);
  const auto hardware = node_texts(node, kHardwareIds);
  if (hardware.empty()) return std::nullopt;
  const std::string ids = narrow(hardware.front());
  record.vendor_id = static_cast<uint16_t>(hex_after(ids, "VID_").value_or(0));
  record.product_id = static_cast<uint16_t>(hex_after(ids, "PID_").value_or(0));
  if (const auto own = first_triple(node, "DEVCLASS_")) record.device_class = own->klass;
  // A composite device lists its interfaces as children; a single-interface device names its one class itself.
  DEVINST child = 0;
  for (bool more = CM_Get_Child(&child, node, 0) == CR_SUCCESS; more;
       more = CM_Get_Sibling(&child, child, 0) == CR_SUCCESS) {
    if (auto triple = first_triple(child, "\\CLASS_")) add_interface_class(record.interfaces, *triple);
  }
  if (record.interfaces.empty()) {
    if (auto triple = first_triple(node, "\\CLASS_")) record.interfaces.push_back(*triple);
  }
  record.product = node_text(node, kBusReportedDescription);
  record.manufacturer = node_text(node, kManufacturer);
  const auto bus = node_property(node, kBusNumber);
  const uint32_t bus_number = bus.size() == 4 ? load_le<uint32_t>(bus.data()) : 1;
  record.key = std::format("{}-{}", bus_number, port_path(node));
  // Windows names a device that reports a serial number by it, and one without by an '&'-joined made-up id.
  const size_t last = record.instance_id.rfind('\\');
  const std::string serial = last == std::string::npos ? "" : record.instance_id.substr(last + 1);
  if (!serial.empty() && serial.find('&') == std::string::npos) record.key += "#" + serial;
  return record;
}

std::optional<std::wstring> instance_of(const std::wstring& path) {
  DEVPROPTYPE type = 0;
  std::vector<wchar_t> units(512);
  ULONG size = static_cast<ULONG>(units.size() * sizeof(wchar_t));
  if (CM_Get_Device_Interface_PropertyW(path.c_str(), &kInstanceId, &type, reinterpret_cast<BYTE*>(units.data()), &size,
                                        0) != CR_SUCCESS)
    return std::nullopt;
  units.back() = 0;
  return std::wstring(units.data());
}

}  // namespace

std::vector<DeviceRecord> enumerate_usb_devices() {
  std::vector<DeviceRecord> records;
  std::set<std::wstring> seen;
  for (const GUID& klass : {kUsbDeviceInterface, kUsbHubInterface}) {
    for (const auto& path : interface_paths(klass)) {
      const auto instance = instance_of(path);
      if (!instance || !seen.insert(*instance).second) continue;
      if (auto record = device_record(*instance)) records.push_back(std::move(*record));
    }
  }
  return records;
}

}  // namespace tavrel::usb
