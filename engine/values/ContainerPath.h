// ContainerPath.h - the arrays and hashes on the way from a root value down to
// the one being written.
//
// Writers that walk a value (expression texts, JSON, page bytes) enter each
// container here before writing its elements and leave it afterwards. A
// container already on the path holds itself (a cycle), and a path at the
// depth cap goes no deeper: the writer then puts its own placeholder in
// place of the container, so every walk ends and the stack stays bounded.
#pragma once

#include <cstddef>
#include <vector>

namespace zr {

class ContainerPath {
 public:
  explicit ContainerPath(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  // Enters the container `id` (its Identity()); false, without entering, when
  // it is already on the path or the path is maxDepth containers deep.
  bool Enter(const void* id) {
    if (ids_.size() >= maxDepth_) return false;
    for (const void* p : ids_)
      if (p == id) return false;
    ids_.push_back(id);
    return true;
  }
  // Leaves the container entered last.
  void Leave() { ids_.pop_back(); }

 private:
  std::size_t maxDepth_;
  std::vector<const void*> ids_;
};

}  // namespace zr
