// What the udev rules for the USB sticks match, evaluated as udev evaluates them for the subset of
// keys they use; a key outside that subset fails the test rather than being passed over.

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct Device {
  std::string subsystem;
  std::map<std::string, std::string> attrs;
  std::map<std::string, std::string> env;
};

// The value of `map`[key] when present.
const std::string* Find(const std::map<std::string, std::string>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

struct Access {
  std::string mode, group;
  std::set<std::string> tags;
};

struct Assignment {
  std::string key, op, value;
};

// `KEY{attr}=="value", KEY="value", ...` split into its parts; values are in double quotes.
std::vector<Assignment> ParseRule(const std::string& line) {
  std::vector<Assignment> parts;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == ','))
      ++at;
    if (at >= line.size()) break;
    size_t op = line.find_first_of("=!+", at);
    size_t open = line.find('"', op);
    size_t close = line.find('"', open + 1);
    if (op == std::string::npos || open == std::string::npos || close == std::string::npos) {
      ADD_FAILURE() << "cannot parse: " << line;
      return {};
    }
    parts.push_back({line.substr(at, op - at), line.substr(op, open - op), line.substr(open + 1, close - open - 1)});
    at = close + 1;
  }
  return parts;
}

bool Matches(const std::string& pattern, const std::string& value) {
  return fnmatch(pattern.c_str(), value.c_str(), 0) == 0;
}

// chain[0] is the event's device, then its parents upwards.
Access Evaluate(const std::string& rules, const std::string& action, const std::vector<Device>& chain) {
  std::vector<std::vector<Assignment>> lines;
  std::istringstream in(rules);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(ParseRule(line));
  Access access;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<Assignment>& rule = lines[i];
    bool match = true;
    std::vector<Assignment> attrs;
    for (const Assignment& a : rule) {
      if (a.op != "==" && a.op != "!=") continue;
      if (a.key.rfind("ATTRS{", 0) == 0) {
        attrs.push_back(a);
        continue;
      }
      // ATTR and ENV look at the event's own device only; a missing one matches nothing.
      const std::string* value = nullptr;
      if (a.key == "SUBSYSTEM") {
        value = &chain[0].subsystem;
      } else if (a.key == "ACTION") {
        value = &action;
      } else if (a.key.rfind("ATTR{", 0) == 0) {
        value = Find(chain[0].attrs, a.key.substr(5, a.key.size() - 6));
      } else if (a.key.rfind("ENV{", 0) == 0) {
        value = Find(chain[0].env, a.key.substr(4, a.key.size() - 5));
      } else {
        ADD_FAILURE() << "key not evaluated here: " << a.key;
      }
      match = match && (value && Matches(a.value, *value)) == (a.op == "==");
    }
    // All ATTRS of one rule must match on the same device of the chain.
    if (!attrs.empty()) {
      bool any = false;
      for (const Device& d : chain) {
        bool all = true;
        for (const Assignment& a : attrs) {
          auto it = d.attrs.find(a.key.substr(6, a.key.size() - 7));
          all = all && it != d.attrs.end() && Matches(a.value, it->second) == (a.op == "==");
        }
        any = any || all;
      }
      match = match && any;
    }
    if (!match) continue;
    for (const Assignment& a : rule) {
      if (a.op == "==" || a.op == "!=" || a.key == "LABEL") continue;
      if (a.key == "GOTO") {
        size_t target = i;
        for (size_t j = i + 1; j < lines.size(); ++j)
          for (const Assignment& l : lines[j])
            if (l.key == "LABEL" && l.value == a.value && target == i) target = j;
        EXPECT_NE(target, i) << "no label " << a.value;
        i = target;
      } else if (a.key == "MODE" && a.op == "=") {
        access.mode = a.value;
      } else if (a.key == "GROUP" && a.op == "=") {
        access.group = a.value;
      } else if (a.key == "TAG" && a.op == "+=") {
        access.tags.insert(a.value);
      } else {
        ADD_FAILURE() << "assignment not evaluated here: " << a.key << a.op;
      }
    }
  }
  return access;
}

// The hidraw node of one USB interface, with the devices above it as sysfs shows them.
std::vector<Device> HidrawChain(const std::string& subsystem, const std::string& vendor, const std::string& product,
                                const std::string& interface_protocol) {
  return {
      {subsystem, {{"dev", "245:1"}}, {}},
      {"hid", {{"country", "00"}}, {}},
      {"usb",
       {{"bInterfaceClass", "03"}, {"bInterfaceProtocol", interface_protocol}, {"bInterfaceNumber", "01"}},
       {{"DEVTYPE", "usb_interface"}}},
      {"usb", {{"idVendor", vendor}, {"idProduct", product}, {"bDeviceClass", "00"}}, {{"DEVTYPE", "usb_device"}}},
      {"usb", {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bDeviceClass", "09"}}, {{"DEVTYPE", "usb_device"}}},
  };
}

// A USB device or one of its interfaces (`devtype` usb_device or usb_interface), with the hub above.
std::vector<Device> UsbChain(const std::string& devtype, const std::string& vendor, const std::string& product) {
  Device hub{"usb", {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bDeviceClass", "09"}}, {{"DEVTYPE", "usb_device"}}};
  Device device{"usb",
                {{"idVendor", vendor}, {"idProduct", product}, {"bDeviceClass", "00"}, {"busnum", "1"}},
                {{"DEVTYPE", "usb_device"}}};
  if (devtype == "usb_device") return {device, hub};
  return {{"usb", {{"bInterfaceClass", "03"}, {"bInterfaceNumber", "01"}}, {{"DEVTYPE", devtype}}}, device, hub};
}

struct RuleCase {
  const char* label;
  const char* action;
  std::vector<Device> chain;
  bool access;
};
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.label;
}

class UdevRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UdevRuleTest, GivesTheSeatUserAndPlugdevTheSticksDataInterfaceAndDeviceNodeOnly) {
  const RuleCase& c = GetParam();
  Access access = Evaluate(ReadWholeFile(TAVREL_UDEV_RULES), c.action, c.chain);
  if (c.access) {
    EXPECT_EQ(access.mode, "0660");
    EXPECT_EQ(access.group, "plugdev");
    EXPECT_EQ(access.tags, std::set<std::string>{"uaccess"});
  } else {
    EXPECT_EQ(access.mode, "");
    EXPECT_EQ(access.group, "");
    EXPECT_TRUE(access.tags.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, UdevRuleTest,
    ::testing::Values(RuleCase{"TEMPerX_data", "add", HidrawChain("hidraw", "413d", "2107", "00"), true},
                      RuleCase{"TEMPerHUM_V3_data", "add", HidrawChain("hidraw", "1a86", "e025", "00"), true},
                      RuleCase{"TEMPerHUM_V4_data", "change", HidrawChain("hidraw", "3553", "a001", "00"), true},
                      RuleCase{"TEMPerX_keyboard", "add", HidrawChain("hidraw", "413d", "2107", "01"), false},
                      RuleCase{"TEMPerHUM_V4_keyboard", "add", HidrawChain("hidraw", "3553", "a001", "01"), false},
                      RuleCase{"same_vendor_other_product", "add", HidrawChain("hidraw", "1a86", "7523", "00"), false},
                      RuleCase{"other_stick", "add", HidrawChain("hidraw", "046d", "c52b", "00"), false},
                      RuleCase{"input_device_of_a_stick", "add", HidrawChain("input", "413d", "2107", "00"), false},
                      RuleCase{"removed", "remove", HidrawChain("hidraw", "3553", "a001", "00"), false},
                      // The USB device node, where a stuck stick is reset.
                      RuleCase{"TEMPerX_usb_device", "add", UsbChain("usb_device", "413d", "2107"), true},
                      RuleCase{"TEMPerHUM_V3_usb_device", "add", UsbChain("usb_device", "1a86", "e025"), true},
                      RuleCase{"TEMPerHUM_V4_usb_device", "bind", UsbChain("usb_device", "3553", "a001"), true},
                      RuleCase{"usb_interface_of_a_stick", "add", UsbChain("usb_interface", "3553", "a001"), false},
                      RuleCase{"other_usb_device", "add", UsbChain("usb_device", "046d", "c52b"), false},
                      RuleCase{"usb_device_removed", "remove", UsbChain("usb_device", "413d", "2107"), false}));

TEST(UdevRuleFile, NumberedBeforeTheSeatRulesTurnUaccessIntoAccess) {
  std::string name = std::string(TAVREL_UDEV_RULES);
  name = name.substr(name.rfind('/') + 1);
  EXPECT_LT(std::stoi(name.substr(0, 2)), 73) << name;
}

}  // namespace
