// The ad manager: the one advertising service every screen and the mission reach through
// AdvixManager::Instance(). No operation returns a result; any may be called at any moment.
#pragma once

#include <string>

#include "ads/Singleton.h"

class AdvixManager : public Singleton<AdvixManager> {
 public:
  static constexpr const char* kObjectName = "AdvixManager";

  // Request that the top banner be shown.
  void ShowAdvixBanner();
  // Request that the medium-rectangle banner be shown.
  void ShowAdvixRectangle();
  // Hide both banners.
  void HideAdvixBanner();
  // Show a full-screen ad if one is ready, else fetch one.
  void ShowInterstitial();
  // Show a rewarded video if one is ready, else fetch one.
  void ShowRewardedVideo();
  // Destroy both banners.
  void DestroyAdvixBanner();
  // Replace the top banner by a medium rectangle at a screen position.
  void LoadAdvixBannerAtPosition(int adPosition);
  // Report a user action. No analytics service is attached: the event only goes to the engine
  // log, and nothing else changes.
  void LogEvent(const std::string& Message);

  const engine::OperationTable* operations() const override;
};
