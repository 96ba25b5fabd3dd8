// A fresh temporary directory made the current one for the life of the object, and removed with all it
// holds at the end: where a test's port names and options file live. Test thread only.
#pragma once

#include <filesystem>
#include <string>

namespace support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path() const { return dir_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

}  // namespace support
