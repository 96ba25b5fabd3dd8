/*
 * Moves the process into a new temporary directory and back again. write and read build on the
 * stored path, so they do not depend on the current directory.
 */
#include "tests/support/scratchdir.h"

#include <stdlib.h>

#include <cerrno>

#include <fstream>
#include <sstream>

namespace support {

ScratchDir::ScratchDir() {
  old_ = std::filesystem::current_path();
  std::string templ = (std::filesystem::temp_directory_path() / "linkora-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so templ then holds the real name.
  if (::mkdtemp(templ.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", templ, std::error_code(errno, std::generic_category()));
  dir_ = templ;
  std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Leaves the directory before removing it; the error_code forms keep the destructor from
  // throwing.
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(dir_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace support
