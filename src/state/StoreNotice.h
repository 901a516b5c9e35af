// What the player is told at the start of a session about their saved settings: restored from
// the backup, or reset (the store was damaged beyond its backup, or is gone while the level
// file shows progress made with it). Shown once per session on the screens that carry the
// store's warning strip.
#pragma once

#include <string>

namespace state {

// The notice for this session's store ("" when there is nothing to tell). Decided on the first
// call and kept for the session.
const std::string& storeStartNotice();

// Whether the notice should still be on screen at real time `now` [s]: from the first time a
// screen asks, for kNoticeSeconds.
bool storeNoticeShowing(double now);
inline constexpr double kNoticeSeconds = 8.0;

// Forgets the decision (a new session in the same process, in tests).
void forgetStoreNotice();

}  // namespace state
