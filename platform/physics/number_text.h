// How the physics module writes a number into the message of a settings check that failed.
#pragma once

#include <sstream>
#include <string>

namespace engine::physics_detail {

// The shortest text the stream gives for `v` ("0.5", "nan", "1e+06").
inline std::string str(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace engine::physics_detail
