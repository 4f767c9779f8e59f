#pragma once
// The COM ports present, for the options page and the adapter search.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ports.h"

// Fills both lists together (same index: port number and device description)
// with the serial devices present, in COM-number order; a device seen for the
// first time is given its number in the settings file's COM map. 1 on
// success; 0 with errno set (and both lists empty) when the devices cannot be
// listed or a new number cannot be recorded.
// devicePaths and products, when given, get each port's device path and its
// USB product string ("" for none) at the same index.
int EnumerateComPorts(std::vector<int>& ports, std::vector<std::string>& descriptions,
                      std::vector<std::string>* devicePaths = nullptr,
                      std::vector<std::string>* products = nullptr);
// The device layer's own name for the same list.
inline int VOK_list_com_ports(std::vector<int>& ports, std::vector<std::string>& descriptions) {
  return EnumerateComPorts(ports, descriptions);
}
