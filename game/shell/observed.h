// A scene's running state made readable from outside (tools and tests that
// trace a run) for as long as the scene runs. The scene never reads it back.
#pragma once

template <typename T>
class Observed {
 public:
  Observed(const T*& slot, const T& state) : slot_(slot), previous_(slot) { slot_ = &state; }
  ~Observed() { slot_ = previous_; }
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

 private:
  const T*& slot_;
  const T* previous_;
};
