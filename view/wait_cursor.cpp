#include "view/wait_cursor.h"

#include <mutex>
#include <utility>

namespace tav {

namespace {

struct TWaitState {
  std::mutex Lock;
  int Depth = 0;
  TWaitCursorHook Hook;
};

TWaitState& State() {
  static TWaitState state;
  return state;
}

}  // namespace

void SetWaitCursorHook(TWaitCursorHook Hook) {
  std::lock_guard lock(State().Lock);
  State().Hook = std::move(Hook);
}

int WaitCursorDepth() {
  std::lock_guard lock(State().Lock);
  return State().Depth;
}

// The hook runs under the lock, so a "busy" from one thread can never overtake the
// "idle" of another and leave the cursor wrong.
TWaitCursor::TWaitCursor() {
  TWaitState& state = State();
  std::lock_guard lock(state.Lock);
  if (state.Depth++ == 0 && state.Hook) {
    try {
      state.Hook(true);
    } catch (...) {
      --state.Depth;
      throw;
    }
  }
}

TWaitCursor::~TWaitCursor() {
  TWaitState& state = State();
  std::lock_guard lock(state.Lock);
  if (--state.Depth == 0 && state.Hook) {
    // A destructor must not throw; a cursor that stays busy is the lesser harm.
    try {
      state.Hook(false);
    } catch (...) {
    }
  }
}

}  // namespace tav
