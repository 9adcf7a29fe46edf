// How the tests print a view of the canvas when an expectation fails.
#pragma once

#include <ostream>

#include "services/view.h"

inline void PrintTo(const TcanvasView& v, std::ostream* out) {
  *out << "scale " << int{v.scale} << " at (" << v.origin.x << ", " << v.origin.y << ")"
       << (v.surrounded ? ", surrounded" : "");
}
