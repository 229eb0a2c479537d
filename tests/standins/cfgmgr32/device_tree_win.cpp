// The configuration manager's view of the scripted USB devices: one USB device interface per device, its device
// node with ids, texts, bus and location, and a child node per interface of a composite device. Node numbers are
// the device's place in the script (from 1) times 256, plus the interface's place (from 1) for a child.

#define _CFGMGR32_  // this is the library: its entry points are defined here, not imported
#include <windows.h>
// After windows.h:
#include <cfgmgr32.h>
#include <devpropdef.h>

#include <cstring>
#include <format>
#include <string>

#include "standins/usb_script.hpp"

namespace {

using tavrel::standin::scripted_devices;
using tavrel::standin::ScriptedDevice;

constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kDeviceProperties = {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
constexpr GUID kInstanceIdSet = {0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}};
constexpr GUID kBusReportedSet = {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}};

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring interface_path(const ScriptedDevice& device) {
  std::wstring path = L"\\\\?\\" + wide(device.instance_id);
  for (auto& c : path) {
    if (c == L'\\' && &c > path.data() + 3) c = L'#';
  }
  return path + L"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

// A list of texts, each ended by a 0 unit, and one more 0 at the end.
std::wstring multi(std::initializer_list<std::wstring> texts) {
  std::wstring all;
  for (const auto& text : texts) all += text + L'\0';
  return all + L'\0';
}

CONFIGRET give(const void* data, size_t size, DEVPROPTYPE type, DEVPROPTYPE* type_out, PBYTE buffer, PULONG length) {
  if (type_out) *type_out = type;
  const ULONG room = *length;
  *length = static_cast<ULONG>(size);
  if (!buffer || room < size) return CR_BUFFER_SMALL;
  std::memcpy(buffer, data, size);
  return CR_SUCCESS;
}

CONFIGRET give_text(const std::wstring& text, DEVPROPTYPE type, DEVPROPTYPE* type_out, PBYTE buffer, PULONG length) {
  const std::wstring ended = type == DEVPROP_TYPE_STRING ? text + L'\0' : text;
  return give(ended.data(), ended.size() * sizeof(wchar_t), type, type_out, buffer, length);
}

std::wstring class_id(const char* name, uint8_t klass, uint8_t subclass, uint8_t protocol) {
  return wide(std::format("USB\\{}_{:02X}&SubClass_{:02X}&Prot_{:02X}", name, klass, subclass, protocol));
}

}  // namespace

extern "C" {

CONFIGRET WINAPI CM_Get_Device_Interface_List_SizeW(PULONG length, LPGUID klass, DEVINSTID_W, ULONG) {
  std::wstring all;
  if (IsEqualGUID(*klass, kUsbDeviceInterface)) {
    for (const auto& device : scripted_devices()) all += interface_path(device) + L'\0';
  }
  *length = static_cast<ULONG>(all.size() + 1);
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_Interface_ListW(LPGUID klass, DEVINSTID_W, PZZWSTR buffer, ULONG length, ULONG) {
  std::wstring all;
  if (IsEqualGUID(*klass, kUsbDeviceInterface)) {
    for (const auto& device : scripted_devices()) all += interface_path(device) + L'\0';
  }
  all += L'\0';
  if (all.size() > length) return CR_BUFFER_SMALL;
  std::memcpy(buffer, all.data(), all.size() * sizeof(wchar_t));
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_Interface_PropertyW(LPCWSTR path, const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer,
                                                   PULONG length, ULONG) {
  if (!IsEqualGUID(key->fmtid, kInstanceIdSet) || key->pid != 256) return CR_NO_SUCH_VALUE;
  for (const auto& device : scripted_devices()) {
    if (interface_path(device) == path)
      return give_text(wide(device.instance_id), DEVPROP_TYPE_STRING, type, buffer, length);
  }
  return CR_NO_SUCH_DEVICE_INTERFACE;
}

CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST node, DEVINSTID_W instance, ULONG) {
  const auto devices = scripted_devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    if (instance && wide(devices[i].instance_id) == instance) {
      *node = static_cast<DEVINST>((i + 1) * 256);
      return CR_SUCCESS;
    }
  }
  return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI CM_Get_Child(PDEVINST child, DEVINST node, ULONG) {
  const auto devices = scripted_devices();
  const size_t index = node / 256;
  if (node % 256 != 0 || index == 0 || index > devices.size()) return CR_NO_SUCH_DEVNODE;
  if (devices[index - 1].interfaces.size() < 2) return CR_NO_SUCH_DEVNODE;  // one interface: no children
  *child = node + 1;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Sibling(PDEVINST sibling, DEVINST node, ULONG) {
  const auto devices = scripted_devices();
  const size_t index = node / 256, place = node % 256;
  if (place == 0 || index == 0 || index > devices.size()) return CR_NO_SUCH_DEVNODE;
  if (place >= devices[index - 1].interfaces.size()) return CR_NO_SUCH_DEVNODE;
  *sibling = node + 1;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer,
                                          PULONG length, ULONG) {
  const auto devices = scripted_devices();
  const size_t index = node / 256, place = node % 256;
  if (index == 0 || index > devices.size()) return CR_NO_SUCH_DEVNODE;
  const ScriptedDevice& device = devices[index - 1];
  if (place != 0) {  // an interface's node
    if (place > device.interfaces.size() || !IsEqualGUID(key->fmtid, kDeviceProperties) || key->pid != 4)
      return CR_NO_SUCH_VALUE;
    const auto& i = device.interfaces[place - 1];
    return give_text(multi({class_id("Class", i.klass, i.subclass, i.protocol)}), DEVPROP_TYPE_STRING_LIST, type,
                     buffer, length);
  }
  if (IsEqualGUID(key->fmtid, kBusReportedSet) && key->pid == 4) {
    if (device.product.empty()) return CR_NO_SUCH_VALUE;
    return give_text(wide(device.product), DEVPROP_TYPE_STRING, type, buffer, length);
  }
  if (!IsEqualGUID(key->fmtid, kDeviceProperties)) return CR_NO_SUCH_VALUE;
  const std::wstring ids = wide(std::format("USB\\VID_{:04X}&PID_{:04X}", device.vendor_id, device.product_id));
  switch (key->pid) {
    case 3:
      return give_text(multi({ids + L"&REV_0100", ids}), DEVPROP_TYPE_STRING_LIST, type, buffer, length);
    case 4: {
      if (device.interfaces.size() == 1) {
        const auto& i = device.interfaces.front();
        return give_text(multi({class_id("Class", i.klass, i.subclass, i.protocol)}), DEVPROP_TYPE_STRING_LIST, type,
                         buffer, length);
      }
      return give_text(multi({class_id("DevClass", device.device_class, 0, 0), L"USB\\COMPOSITE"}),
                       DEVPROP_TYPE_STRING_LIST, type, buffer, length);
    }
    case 13:
      if (device.manufacturer.empty()) return CR_NO_SUCH_VALUE;
      return give_text(wide(device.manufacturer), DEVPROP_TYPE_STRING, type, buffer, length);
    case 23: {
      const uint32_t bus = 1;
      return give(&bus, sizeof bus, DEVPROP_TYPE_UINT32, type, buffer, length);
    }
    case 37:
      return give_text(multi({wide(std::format("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB({})", device.port))}),
                       DEVPROP_TYPE_STRING_LIST, type, buffer, length);
    default:
      return CR_NO_SUCH_VALUE;
  }
}

}  // extern "C"
