// A screen's pointer targets for as long as the screen runs: the screens
// after it (a loading screen, the table) start with none.
#pragma once

#include "kit/kit.h"

class PointerTargets {
 public:
  PointerTargets(const KitPoint* points, int count) { KitSetPointerTargets(points, count); }
  ~PointerTargets() { KitSetPointerTargets(nullptr, 0); }
  PointerTargets(const PointerTargets&) = delete;
  PointerTargets& operator=(const PointerTargets&) = delete;
};
