#pragma once
// The udev database's records of devices (/run/udev/data/<c|b><major>:<minor>):
// the "E:" lines are the device's properties.

#include <map>
#include <string>

namespace platform::udev {

// The properties of one record file ("E:KEY=value" lines); empty when the
// file is missing or unreadable. Any bytes may be in it.
std::map<std::string, std::string> ReadProperties(const std::string& recordFile);

// The record file of a device under root ("" on a real system):
// root + "/run/udev/data/" + kind + dev, kind 'c' for character devices and
// 'b' for block devices, dev "major:minor". "" when dev is not of that form.
std::string RecordFile(const std::string& root, char kind, const std::string& dev);

// udev writes blanks and other bytes of its *_ENC values as \xNN; control
// characters come out as blanks.
std::string DecodeText(const std::string& text);

}  // namespace platform::udev
