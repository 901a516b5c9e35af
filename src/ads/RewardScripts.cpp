/*
 * Connects screen buttons and a creature script to what the player gets to see: a panel, a link, a
 * video or a notice. The free-coins path asks AdvixManager first and falls back to the
 * No_Video_Available panel found in the loaded scenes. The creature script runs by itself, polling
 * CreatureDamage until it reads no hit points and hiding its notice through a delayed call. Panel
 * and notice references may be empty; the show and hide steps then do nothing.
 */
#include "ads/RewardScripts.h"

#include "engine/kits/fps/fps.h"

#include "ads/AdvixManager.h"

void No_Video_Available::show() {
  if (engine::Object* panel = no_Video_Panel.get()) panel->setActive(true);
}

void No_Video_Available::cancel() {
  if (engine::Object* panel = no_Video_Panel.get()) panel->setActive(false);
}

const engine::OperationTable* No_Video_Available::operations() const {
  static const auto table = engine::OperationTable::of<No_Video_Available>(
      {{"show", &No_Video_Available::show}, {"cancel", &No_Video_Available::cancel}});
  return &table;
}

void OtherGameAdScript::OtherGameAd(const std::string& gameUrl) {
  AdvixManager::Instance()->LogEvent("OtherGameADClick: " + gameUrl);
  engine::app().openUrl(gameUrl);
}

const engine::OperationTable* OtherGameAdScript::operations() const {
  static const auto table = engine::OperationTable::of<OtherGameAdScript>(
      {{"OtherGameAd", &OtherGameAdScript::OtherGameAd}});
  return &table;
}

void FreeCash() {
  AdvixManager* ads = AdvixManager::Instance();
  // Readiness is tested first because ShowRewardedVideo without a ready video only fetches one,
  // and the press would bring nothing on screen.
  if (ads && ads->RewardedVideoReady()) {
    ads->ShowRewardedVideo();
    return;
  }
  if (auto* panel = engine::findFirstOfType<No_Video_Available>()) {
    panel->show();
  } else {
    engine::log::warn("FreeCash: no video is ready and the screen has no no-video panel");
  }
}

// ---------------------------------------------------------------------------------------------
// Give_Reward_Ak47
// ---------------------------------------------------------------------------------------------
void Give_Reward_Ak47::onStart() {
  if (engine::Object* t = ak47_Unlock_Txt.get()) t->setActive(false);
}

void Give_Reward_Ak47::onUpdate() {
  if (isReward) return;
  auto* damage = getComponent<engine::fps::CreatureDamage>();
  if (!damage || damage->hitPoints > 0) return;
  // Nothing here clears this again, so the test at the top ends every later frame and the hide is
  // queued once.
  isReward = true;
  if (engine::Object* t = ak47_Unlock_Txt.get()) t->setActive(true);
  invoke("Disable_Txt", 3.0f);
}

void Give_Reward_Ak47::Disable_Txt() {
  if (engine::Object* t = ak47_Unlock_Txt.get()) t->setActive(false);
}

std::string Give_Reward_Ak47::summary() const {
  return isReward ? "isReward=1" : "isReward=0";
}

const engine::OperationTable* Give_Reward_Ak47::operations() const {
  static const auto table = engine::OperationTable::of<Give_Reward_Ak47>({
      {"Disable_Txt", &Give_Reward_Ak47::Disable_Txt},
  });
  return &table;
}
