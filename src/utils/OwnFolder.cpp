#include "utils/OwnFolder.h"

#include "utils/Paths.h"

OwnFolder::OwnFolder() noexcept = default;

OwnFolder::~OwnFolder() = default;

OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : handles_(std::move(other.handles_)), path_(std::move(other.path_)) {
  other.path_.clear();
}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
  if (this != &other) {
    handles_ = std::move(other.handles_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

std::wstring OwnFolder::entryPath(const std::wstring& name) const {
  return handles_ ? joinPath(path_, name) : std::wstring();
}
