/*
 * Picks one message about the state of the settings store and times how long it stays up.
 * storeStartNotice() asks decide() once and keeps the text in a function-local static;
 * storeNoticeShowing() starts the clock in the same static, and forgetStoreNotice() clears both
 * together.
 */
#include "state/StoreNotice.h"

#include <algorithm>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "state/LevelFile.h"

namespace state {

namespace {

struct Decision {
  std::optional<std::string> text;
  double shownSince = -1;
};

Decision& decision() {
  static Decision d;
  return d;
}

// Levels beyond the first open in the level file: settings were kept beside it before.
bool levelFileShowsProgress() {
  std::optional<LevelData> record = LevelFile(engine::app().persistentDataPath()).peek();
  // Index 0 is skipped as the first level, so {true, false, false} is no progress and {true,
  // false, true} is.
  if (!record || !record->unlock || record->unlock->size() < 2) return false;
  return std::find(record->unlock->begin() + 1, record->unlock->end(), true) !=
         record->unlock->end();
}

std::string decide() {
  switch (engine::store().start()) {
    case engine::StoreStart::Restored:
      return "Saved settings were damaged and have been restored from a backup:\n"
             "progress since your last visit may be missing.";
    case engine::StoreStart::Reset:
      return "Saved settings were damaged and could not be restored:\n"
             "coins and weapons start over.";
    case engine::StoreStart::Created:
      if (!levelFileShowsProgress()) return {};
      engine::log::warn(
          "Settings store: no settings and no backup, but the level file shows "
          "progress; the settings start over");
      return "Saved settings were missing and have been reset:\n"
             "coins and weapons start over.";
    case engine::StoreStart::Opened:
      break;
  }
  return {};
}

}  // namespace

const std::string& storeStartNotice() {
  Decision& d = decision();
  // An empty answer is stored too, so d.text is set and decide() does not run or log again.
  if (!d.text) d.text = decide();
  return *d.text;
}

bool storeNoticeShowing(double now) {
  if (storeStartNotice().empty()) return false;
  Decision& d = decision();
  // With a first call at 5 s the notice shows until just before 13 s.
  if (d.shownSince < 0) d.shownSince = now;
  return now - d.shownSince < kNoticeSeconds;
}

void forgetStoreNotice() {
  decision() = Decision();
}

}  // namespace state
