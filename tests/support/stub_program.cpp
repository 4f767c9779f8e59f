#include "tests/support/stub_program.h"

#include <sys/stat.h>

#include <fstream>

StubProgram::StubProgram(const std::string& folder, const std::string& name, int exitCode)
    : m_path(folder + "/" + name), m_log(folder + "/" + name + ".log") {
  Write({exitCode});
}

void StubProgram::SetExitCode(int exitCode) { Write({exitCode}); }
void StubProgram::SetExitCodes(const std::vector<int>& exitCodes) { Write(exitCodes); }

void StubProgram::Write(const std::vector<int>& exitCodes) const {
  // Each run is a block of lines: "run", then one line per argument with its
  // backslashes doubled and line ends written as \n, so every argument
  // reads back whole.
  std::string codes;
  for (const int code : exitCodes) codes += " " + std::to_string(code);
  std::ofstream script(m_path, std::ios::trunc);
  script << "#!/bin/sh\n"
         << "PATH=/usr/bin:/bin\n"  // for its own tools, whatever PATH the test set
         << "log='" << m_log << "'\n"
         << "printf 'run\\n' >> \"$log\"\n"
         << "for a in \"$@\"; do printf '%s' \"$a\" | sed -z 's/\\\\/\\\\\\\\/g; s/\\n/\\\\n/g' >> \"$log\"; "
            "printf '\\n' >> \"$log\"; done\n"
         << "n=$(($(grep -c '^run$' \"$log\") - " << Runs().size() << "))\n"
         << "set --" << codes << "\n"
         << "code=$1\n"
         << "i=1\n"
         << "while [ $i -lt $n ] && [ $# -gt 1 ]; do shift; code=$1; i=$((i+1)); done\n"
         << "exit $code\n";
  script.close();
  ::chmod(m_path.c_str(), 0755);
}

std::vector<std::vector<std::string>> StubProgram::Runs() const {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(m_log);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "run") {
      runs.emplace_back();
    } else if (!runs.empty()) {
      std::string arg;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          arg += line[i + 1] == 'n' ? '\n' : line[i + 1];
          ++i;
        } else {
          arg += line[i];
        }
      }
      runs.back().push_back(arg);
    }
  }
  return runs;
}
