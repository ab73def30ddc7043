#pragma once

#include <string>

/// A size-limited tmpfs mounted over a folder, which can be made read-only or filled up. Needs a
/// private mount namespace (see faults_main.cpp); `Unavailable()` says why there is none.
class SmallFileSystem {
 public:
  /// Mounts a tmpfs of `bytes` over `folder`; check mounted() afterwards.
  SmallFileSystem(std::string folder, size_t bytes);
  ~SmallFileSystem();  ///< unmounts; the folder below is left as it was
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  bool SetReadOnly(bool read_only);
  /// Writes a filler file until no byte more fits; Unfill() removes it.
  bool Fill();
  void Unfill();

  /// Empty when the namespace was entered, else the reason.
  static std::string& Unavailable();

 private:
  std::string folder_;
  size_t bytes_;
  bool mounted_ = false;
  std::string error_;
};
