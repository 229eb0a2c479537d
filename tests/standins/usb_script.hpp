#pragma once

// The USB devices a test has "plugged in", shared by the stand-in configuration manager and the stand-in UsbDk
// helper: the file that TAVREL_USB_DEVICES names, one device a line,
//
//   instance id|vendor id|product id|device class|interfaces|product|manufacturer|port
//
// with the ids and classes in hexadecimal and the interfaces as class.subclass.protocol joined by commas. A test
// unplugs a device by writing the file again without its line; both stand-ins read it afresh on every call.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavrel::standin {

struct ScriptedInterface {
  uint8_t klass = 0, subclass = 0, protocol = 0;
};

struct ScriptedDevice {
  std::string instance_id;
  uint16_t vendor_id = 0, product_id = 0;
  uint8_t device_class = 0;
  std::vector<ScriptedInterface> interfaces;
  std::string product, manufacturer;
  uint32_t port = 1;
};

inline std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == at) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

inline std::vector<ScriptedDevice> scripted_devices() {
  std::vector<ScriptedDevice> devices;
  const char* path = std::getenv("TAVREL_USB_DEVICES");
  if (!path) return devices;
  FILE* file = std::fopen(path, "rb");
  if (!file) return devices;
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  for (const std::string& line : split(text, '\n')) {
    const auto f = split(line, '|');
    if (f.size() != 8) continue;
    ScriptedDevice device{f[0],
                          static_cast<uint16_t>(std::strtoul(f[1].c_str(), nullptr, 16)),
                          static_cast<uint16_t>(std::strtoul(f[2].c_str(), nullptr, 16)),
                          static_cast<uint8_t>(std::strtoul(f[3].c_str(), nullptr, 16)),
                          {},
                          f[5],
                          f[6],
                          static_cast<uint32_t>(std::strtoul(f[7].c_str(), nullptr, 10))};
    for (const std::string& triple : split(f[4], ',')) {
      const auto t = split(triple, '.');
      if (t.size() != 3) continue;
      device.interfaces.push_back({static_cast<uint8_t>(std::strtoul(t[0].c_str(), nullptr, 16)),
                                   static_cast<uint8_t>(std::strtoul(t[1].c_str(), nullptr, 16)),
                                   static_cast<uint8_t>(std::strtoul(t[2].c_str(), nullptr, 16))});
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace tavrel::standin
