#pragma once
// Precompiled for the test programs: GoogleTest and the standard headers
// that most tests read, which cost a test source more than its own code.
// Sources still include what they use; the builds without precompiled
// headers (tools/build-matrix) show a missing include.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
