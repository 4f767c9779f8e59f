#include "core/vu_file.h"

// The daily activity list of a vehicle-unit file is built from the activities
// blocks the parse collected, once the shared list type is available.
void CVU_File::BuildDailyList() {}
