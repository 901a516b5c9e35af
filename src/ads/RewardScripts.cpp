#include "ads/RewardScripts.h"

#include "ads/AdvixManager.h"

void No_Video_Available::cancel() {
  if (engine::Object* panel = no_Video_Panel.get()) panel->setActive(false);
}

const engine::OperationTable* No_Video_Available::operations() const {
  static const auto table =
      engine::OperationTable::of<No_Video_Available>({{"cancel", &No_Video_Available::cancel}});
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
  AdvixManager::Instance();
}
