// The rule that nothing waits for the person while the program's global lock is held: a
// message box, dialog or pop-up menu opened under it would stop the GPS thread and the online
// worker until it closes, and the receiver's bytes would be lost meanwhile. The lock lives
// above this layer, so it hands in the question "does this thread hold it?".
#pragma once

#include <string>

namespace platform {

using LockHeldQuery = bool (*)();
void SetModalLockQuery(LockHeldQuery query);

// In a debug build, stops the program with the kind and text of the box when the calling
// thread holds the lock; in a release build it does nothing. Every box, dialog and pop-up
// menu of this layer calls it before it opens, also when a test answers it; so does the
// filling of a list view with many rows at once, which takes long enough to count.
void AssertNoLockHeld(const char* what, const std::wstring& text);

// The same rule for waits on a file: a sync to a memory card, the creation of a file there or
// the reading of a whole file can take seconds. In a debug build, stops the program with what
// was done to which path when the calling thread holds the lock; nothing in a release build.
void AssertNoLockHeldForFile(const char* what, const std::wstring& path);

} // namespace platform
