/*
 * Keeps process-wide hooks that let modules and backends reach each other without direct
 * dependencies. Each registry is a function-local static built on first use, so even a
 * registration made during static initialisation finds it constructed.
 */
#include "engine/core/platform.h"

#include <map>
#include <utility>

namespace engine {
namespace {
std::map<int, FocusListener>& focusListeners() {
  static std::map<int, FocusListener> m;
  return m;
}
int nextFocusId = 1;
}  // namespace

// Ids count up from 1 and are not handed out again, so removing the same id twice erases nothing
// the second time.
int addFocusListener(FocusListener listener) {
  int id = nextFocusId++;
  focusListeners()[id] = std::move(listener);
  return id;
}
void removeFocusListener(int id) {
  focusListeners().erase(id);
}
void notifyFocus(bool focused) {
  auto copy = focusListeners();  // a listener may remove itself
  // Runs in registration order, since ids ascend; a listener added during the pass is first called
  // at the next notification.
  for (auto& [id, l] : copy) l(focused);
}

namespace {
std::vector<PointLocator>& locatorList() {
  static std::vector<PointLocator> v;
  return v;
}
Screenshotter& shooter() {
  static Screenshotter s;
  return s;
}
FrameFinisher& finisher() {
  static FrameFinisher f;
  return f;
}
}  // namespace

void addPointLocator(PointLocator locator) {
  locatorList().push_back(std::move(locator));
}
const std::vector<PointLocator>& pointLocators() {
  return locatorList();
}
void setScreenshotter(Screenshotter shot) {
  shooter() = std::move(shot);
}
Screenshotter screenshotter() {
  return shooter();
}
void setFrameFinisher(FrameFinisher finish) {
  finisher() = std::move(finish);
}
FrameFinisher frameFinisher() {
  return finisher();
}

}  // namespace engine
