// A file name in a fresh temporary folder, removed with the folder.
#pragma once

#include <string>

#include "test_host.h"

namespace velno::test {

class TempFile {
  public:
    explicit TempFile(const std::string& name) : path_((folder_.path() / name).string()) {}
    const std::string& path() const { return path_; }

  private:
    TempDir folder_;
    std::string path_;
};

}  // namespace velno::test
