#pragma once

#include <functional>

namespace tav {

/// Told true when the outermost wait begins and false when it ends. The window program
/// shows and restores the busy cursor in it; it may be called on any thread that
/// saves a picture and must not begin a wait itself.
using TWaitCursorHook = std::function<void(bool Busy)>;

/// Installs the hook (none by default: the command line shows no cursor).
void SetWaitCursorHook(TWaitCursorHook Hook);

/// The number of waits under way in the whole program.
int WaitCursorDepth();

/// One nested wait for as long as the object lives. The nesting counter is one for the
/// whole program and safe to use from several threads at once.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace tav
