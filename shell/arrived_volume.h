#pragma once
// What the main frame does with a removable volume that arrives (and that the
// USB stick feature does not claim): the folders searched on it for
// vehicle-unit downloads and the [VU] settings of that import.

#include <string>
#include <vector>

struct ArrivedVolumeSettings {
  bool autoRead = true;     // [VU] AUTOREAD (default 1): import at all
  bool autoDelete = false;  // [VU] AUTODELETE (default 0): remove each file once imported
  bool autoShow = true;     // [VU] AUTOSHOW (default 1): show the progress window
};
ArrivedVolumeSettings ReadArrivedVolumeSettings();

// The folders of a volume mounted at mountPoint: its root, "digidown/VU",
// "digidown/card", "download", then [VU] VUFolder0, VUFolder1, ... up to the
// first one that is missing or empty. A setting's "\" separators are read as
// "/", and it is always taken below the mount point.
std::vector<std::string> ArrivedVolumeFolders(const std::string& mountPoint);
