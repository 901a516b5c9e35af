#include "ads/AdvixManager.h"

#include "engine/core/log.h"

// The network-facing operations are filled in with the ad networks; until then a call is
// accepted and does nothing.
void AdvixManager::ShowAdvixBanner() {}
void AdvixManager::ShowAdvixRectangle() {}
void AdvixManager::HideAdvixBanner() {}
void AdvixManager::ShowInterstitial() {}
void AdvixManager::ShowRewardedVideo() {}
void AdvixManager::DestroyAdvixBanner() {}
void AdvixManager::LoadAdvixBannerAtPosition(int adPosition) { (void)adPosition; }

void AdvixManager::LogEvent(const std::string& Message) { engine::log::info("Event: {}", Message); }

const engine::OperationTable* AdvixManager::operations() const {
  static const auto table = engine::OperationTable::of<AdvixManager>({
      {"ShowAdvixBanner", &AdvixManager::ShowAdvixBanner},
      {"ShowAdvixRectangle", &AdvixManager::ShowAdvixRectangle},
      {"HideAdvixBanner", &AdvixManager::HideAdvixBanner},
      {"ShowInterstitial", &AdvixManager::ShowInterstitial},
      {"ShowRewardedVideo", &AdvixManager::ShowRewardedVideo},
      {"DestroyAdvixBanner", &AdvixManager::DestroyAdvixBanner},
      {"LoadAdvixBannerAtPosition", &AdvixManager::LoadAdvixBannerAtPosition},
      {"LogEvent", &AdvixManager::LogEvent},
  });
  return &table;
}
