// Test helper: what go tool pprof makes of a profile.
#pragma once

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace cliframe::prof::testing {

struct PprofRun {
  int status;          // the client's exit status; -1 when it could not run
  std::string output;  // its standard output and standard error together
};

// Runs command followed by the name of a temporary file holding profile.
inline PprofRun runOnFile(std::string_view profile, const std::string& command) {
  char path[] = "/tmp/cliframe-prof-test-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {-1, "cannot create a temporary file"};
  {
    std::ofstream file(path, std::ios::binary);
    file.write(profile.data(), std::streamsize(profile.size()));
  }
  close(fd);
  std::string line = command + path + " 2>&1";
  PprofRun run{-1, ""};
  if (FILE* pipe = popen(line.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  unlink(path);
  return run;
}

// Runs `go tool pprof -symbolize=none <flags> <file>`: the profile alone,
// without the binary and without symbol requests.
inline PprofRun RunGoPprof(std::string_view profile, const std::string& flags = "-raw") {
  return runOnFile(profile, "go tool pprof -symbolize=none " + flags + " ");
}

}  // namespace cliframe::prof::testing
