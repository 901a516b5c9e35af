// Sections: MainMenu; ModeHandler and SetModeItems; PanelManager, PanelOpener and the panel flow;
// MoveImage; CanvasMenu.
#include "frontend/MainMenu.h"

#include <cmath>

#include "ads/AdvixManager.h"
#include "ads/RewardScripts.h"
#include "frontend/Common.h"
#include "frontend/Links.h"
#include "frontend/Settings.h"
#include "state/GlobalValue.h"

namespace Game {

namespace {
// The stored switches are inverted: 0 means on and anything else means off, so a stored 1 reads
// "OFF".
const char* onOff(int handler) {
  return handler != 0 ? "OFF" : "ON";
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// MainMenu
// ---------------------------------------------------------------------------------------------
void MainMenu::onCreate() {
  // Labels and music follow the stored switches, so the menu opens in the state the player last
  // chose.
  frontend::setText(soundText, onOff(GlobalValue::SoundHandler()));
  frontend::setText(musicText, onOff(GlobalValue::MusicHandler()));
  frontend::setActive(menuMusic, GlobalValue::MusicHandler() == 0);
}

void MainMenu::onStart() {
  // Removes the mark that CanvasMenu::onStart() sets, so cameThroughPanelFlow() answers false from
  // here on.
  frontend::markPanelFlow(false);
  // A pause panel sets the scale to 0.03 and PanelManager::Home() loads its scene without setting
  // it back, so the menu restores normal speed itself.
  engine::time().setTimeScale(1);
  frontend::setText(txtScore, std::to_string(GlobalValue::TotalScore()));
}

void MainMenu::onUpdate() {
  // The back key belongs to a settings window while it uses it (a key being bound).
  if (engine::input().getKey("escape") && !frontend::SettingsPanel::keyClaimed("escape")) Exit();
  // The total is read again each frame, so a change made while the menu is open shows without
  // anyone having to refresh the text.
  frontend::setText(txtScore, std::to_string(GlobalValue::TotalScore()));
}

void MainMenu::Play() {
  AdvixManager::Instance()->ShowInterstitial();
  AdvixManager::Instance()->LogEvent("InAppScreen");
  engine::scenes().load(inAppSceneName);
}

void MainMenu::SoundHandler() {
  // `off` is the new state, not the present one: a stored 0 (on) gives true, so the label becomes
  // "OFF" and 1 is stored. The next press reads 1, gives false and goes back to "ON" and 0.
  bool off = GlobalValue::SoundHandler() == 0;
  frontend::setText(soundText, off ? "OFF" : "ON");
  GlobalValue::SoundHandler(off ? 1 : 0);
  toggleSound = off;
}

void MainMenu::MusicHandler() {
  bool off = GlobalValue::MusicHandler() == 0;
  frontend::setText(musicText, off ? "OFF" : "ON");
  // Unlike the sound switch, this one also has a live object to turn on or off, so the change
  // takes effect at once and not only at the next visit.
  frontend::setActive(menuMusic, !off);
  GlobalValue::MusicHandler(off ? 1 : 0);
  toggleMusic = off;
}

void MainMenu::Exit() {
  frontend::setActive(exitPanel, true);
  AdvixManager::Instance()->LogEvent("Exit");
}

void MainMenu::YesExit() {
  engine::app().quit();
  AdvixManager::Instance()->LogEvent("YesExit");
}

std::string MainMenu::developer() const {
  // The scene's own page wins. The process-wide setting is read at each call, so a changed
  // LinkSettings::current() counts from the next press.
  return developerPage.empty() ? frontend::LinkSettings::current().developerPage : developerPage;
}

void MainMenu::AdoutUs() {
  engine::app().openUrl(developer());
  AdvixManager::Instance()->LogEvent("AboutUs");
}

void MainMenu::MoreGames() {
  // Opens the same page as AdoutUs(); only the logged event differs. LinkSettings::moreGames is
  // what CanvasMenu::MoreGames() falls back to, not this menu.
  engine::app().openUrl(developer());
  AdvixManager::Instance()->LogEvent("MoreGames");
}

void MainMenu::PrivacyPolicy() {
  engine::app().openUrl(privacyPolicyPage.empty() ? frontend::LinkSettings::current().privacyPolicy
                                                  : privacyPolicyPage);
  AdvixManager::Instance()->LogEvent("PrivacyPolicy");
}

void MainMenu::RateNow() {
  engine::app().openUrl(frontend::LinkSettings::storePage(engine::app().packageId));
  AdvixManager::Instance()->LogEvent("RateNow");
}

void MainMenu::OtherGameAd(const std::string& gameUrl) {
  engine::app().openUrl(gameUrl);
  AdvixManager::Instance()->LogEvent("OtherGameAD");
}

void MainMenu::ShowBannerAD() {
  AdvixManager::Instance()->ShowAdvixBanner();
  AdvixManager::Instance()->ShowAdvixRectangle();
}

void MainMenu::HideBannerAD() {
  AdvixManager::Instance()->HideAdvixBanner();
}

void MainMenu::TimeScaleHandler(float val) {
  engine::time().setTimeScale(val);
}

void MainMenu::FreeCash() {
  ::FreeCash();
}

void MainMenu::ButtonClickSound() {
  frontend::clickSound(SoundClick, transform());
}
void MainMenu::ButtonClickSimpleSound() {
  frontend::clickSound(ButtonClick, transform());
}
void MainMenu::SelectClickSound() {
  frontend::clickSound(SelectClick, transform());
}

std::string MainMenu::summary() const {
  // The std::string is needed because two plain character pointers cannot be added. With sound
  // stored as 0 and music as 1 the result is "sound=ON music=OFF".
  return "sound=" + std::string(onOff(GlobalValue::SoundHandler())) +
         " music=" + onOff(GlobalValue::MusicHandler());
}

const engine::OperationTable* MainMenu::operations() const {
  // Static because the caller gets the table's address, which must stay valid after the return; it
  // is built once, at the first call.
  static const auto table = engine::OperationTable::of<MainMenu>({
      {"Play", &MainMenu::Play},
      {"SoundHandler", &MainMenu::SoundHandler},
      {"MusicHandler", &MainMenu::MusicHandler},
      {"Exit", &MainMenu::Exit},
      {"YesExit", &MainMenu::YesExit},
      {"RateLater", &MainMenu::RateLater},
      {"AdoutUs", &MainMenu::AdoutUs},
      {"MoreGames", &MainMenu::MoreGames},
      {"PrivacyPolicy", &MainMenu::PrivacyPolicy},
      {"RateNow", &MainMenu::RateNow},
      {"OtherGameAd", &MainMenu::OtherGameAd},
      {"ShowBannerAD", &MainMenu::ShowBannerAD},
      {"HideBannerAD", &MainMenu::HideBannerAD},
      {"TimeScaleHandler", &MainMenu::TimeScaleHandler},
      {"FreeCash", &MainMenu::FreeCash},
      {"ButtonClickSound", &MainMenu::ButtonClickSound},
      {"ButtonClickSimpleSound", &MainMenu::ButtonClickSimpleSound},
      {"SelectClickSound", &MainMenu::SelectClickSound},
  });
  return &table;
}

}  // namespace Game

// ---------------------------------------------------------------------------------------------
// ModeHandler and SetModeItems
// ---------------------------------------------------------------------------------------------
void ModeHandler::ModeButtonClick(int ID) {
  // Only records the choice: the number is handed on as given, and no scene is loaded here.
  GlobalValue::CurrentModeIndex(ID);
}
void ModeHandler::FreeCash() {
  ::FreeCash();
}
void ModeHandler::ButtonClickSound() {
  frontend::clickSound(SoundClick, transform());
}
void ModeHandler::ButtonClickSimpleSound() {
  frontend::clickSound(ButtonClick, transform());
}
void ModeHandler::SelectClickSound() {
  frontend::clickSound(SelectClick, transform());
}
void ModeHandler::SwapClickSound() {
  frontend::clickSound(swapClick, transform());
}

const engine::OperationTable* ModeHandler::operations() const {
  static const auto table = engine::OperationTable::of<ModeHandler>({
      {"ModeButtonClick", &ModeHandler::ModeButtonClick},
      {"FreeCash", &ModeHandler::FreeCash},
      {"ButtonClickSound", &ModeHandler::ButtonClickSound},
      {"ButtonClickSimpleSound", &ModeHandler::ButtonClickSimpleSound},
      {"SelectClickSound", &ModeHandler::SelectClickSound},
      {"SwapClickSound", &ModeHandler::SwapClickSound},
  });
  return &table;
}

void SetModeItems::onEnable() {
  // Hiding all items first means one item at most stays visible, whatever the scene or an earlier
  // enabling left active.
  for (auto& m : modes) frontend::setActive(m, false);
  // An empty list must leave here, because the fallback to item 0 below would read past its end.
  if (modes.empty()) return;
  int v = engine::store().getInt(StoreKeys::kChNo);
  // With three items, stored values 0 to 2 pick an item, while -1 or 3 falls back to item 0.
  if (v < 0 || size_t(v) >= modes.size()) {
    engine::log::warn("SetModeItems: \"{}\" is {}, not one of the {} mode items; showing item 0",
                      StoreKeys::kChNo, v, modes.size());
    // Only the local index is corrected. The store keeps its value, so the warning comes again at
    // the next enabling.
    v = 0;
  }
  frontend::setActive(modes[size_t(v)], true);
}

// ---------------------------------------------------------------------------------------------
// PanelManager, PanelOpener and the panel flow
// ---------------------------------------------------------------------------------------------
void PanelManager::onEnable() {
  // The scale is small but not zero, so game time still creeps forward: one real second counts as
  // 0.03 s. Other window types leave the scale alone.
  if (panelType == WindowType::Pause) engine::time().setTimeScale(0.03f);
}

void PanelManager::onDisable() {
  // Hiding the window therefore ends it for good; it can't be shown again, and PanelOpener::Open()
  // has to make a new one.
  engine::destroy(&object());
}

void PanelManager::Resume() {
  // Goes to normal speed, not to the scale in use before the window opened, and does so for every
  // window type.
  engine::time().setTimeScale(1);
  engine::destroy(&object());
}

void PanelManager::Home() {
  engine::scenes().load(homeSceneName);
}

void PanelManager::Restart() {
  engine::scenes().load(engine::scenes().activeSceneName());
  engine::destroy(&object());
}

void PanelManager::TimeScaleHandler(float val) {
  engine::time().setTimeScale(val);
}
void PanelManager::ButtonClickSound() {
  frontend::clickSound(SoundClick, transform());
}
void PanelManager::ButtonClickSimpleSound() {
  frontend::clickSound(ButtonClick, transform());
}
void PanelManager::SelectClickSound() {
  frontend::clickSound(SelectClick, transform());
}
void PanelManager::SwapClickSound() {
  frontend::clickSound(swapClick, transform());
}

namespace frontend {

void PanelOpener::Open() {
  // current() ignores a window that is hidden or about to be destroyed, so a new one can be opened
  // before the old one is fully gone.
  if (!panel || current()) return;
  engine::Object* o =
      engine::instantiate(panel, parent ? &parent->transform() : nullptr, panel->name());
  // The copy is activated explicitly because current() counts only an active window as open.
  if (o) o->setActive(true);
  // When no window could be made this stores null, so the next Open() tries again.
  open_ = o;
}

engine::Object* PanelOpener::current() const {
  engine::Object* o = open_.get();
  // The reference alone is not enough: a destroyed object can still be reachable while its removal
  // is pending, and a hidden one is not open to the player.
  return o && !o->destroyPending() && o->activeInHierarchy() ? o : nullptr;
}

const engine::OperationTable* PanelOpener::operations() const {
  static const auto table = engine::OperationTable::of<PanelOpener>({
      {"Open", &PanelOpener::Open},
  });
  return &table;
}

namespace {
// The name is the mark's only identity: a root object with this name counts as the mark, so no
// other root may use it.
constexpr const char* kPanelFlowMark = "PanelFlow";

// Searches the root objects instead of keeping a flag. A mark awaiting destruction is skipped;
// otherwise clearing and setting it in quick succession would find the dying one, create no new
// one and lose the mark.
engine::Object* panelFlowMark() {
  for (engine::Object* root : engine::engineRef().roots())
    if (root->name() == kPanelFlowMark && !root->destroyPending()) return root;
  return nullptr;
}
}  // namespace

bool cameThroughPanelFlow() {
  return panelFlowMark() != nullptr;
}

void markPanelFlow(bool panelFlow) {
  engine::Object* mark = panelFlowMark();
  // Acts only when the wanted state differs from the present one, so repeated visits to the same
  // menu neither pile up marks nor destroy a missing one.
  if (panelFlow && !mark) {
    // The mark has to survive scene loads, or it would vanish with the menu's scene before a
    // mission could ask for it.
    engine::dontDestroyOnLoad(engine::createObject(kPanelFlowMark));
  } else if (!panelFlow && mark) {
    engine::destroy(mark);
  }
}

}  // namespace frontend

const engine::OperationTable* PanelManager::operations() const {
  static const auto table = engine::OperationTable::of<PanelManager>({
      {"Resume", &PanelManager::Resume},
      {"Home", &PanelManager::Home},
      {"Restart", &PanelManager::Restart},
      {"TimeScaleHandler", &PanelManager::TimeScaleHandler},
      {"ButtonClickSound", &PanelManager::ButtonClickSound},
      {"ButtonClickSimpleSound", &PanelManager::ButtonClickSimpleSound},
      {"SelectClickSound", &PanelManager::SelectClickSound},
      {"SwapClickSound", &PanelManager::SwapClickSound},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// MoveImage
// ---------------------------------------------------------------------------------------------
namespace {
// Moves along the straight line by at most maxStep, so both components arrive together. From (0,0)
// to (3,4) with maxStep 1 the length is 5 and the result is (0.6, 0.8).
engine::Vec2 stepTowards(engine::Vec2 from, engine::Vec2 to, float maxStep) {
  engine::Vec2 d{to.x - from.x, to.y - from.y};
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  // Returning the target itself prevents overshooting and jitter around it. The zero test keeps
  // the division below valid even for a negative maxStep.
  if (len <= maxStep || len == 0.0f) return to;
  return {from.x + d.x / len * maxStep, from.y + d.y / len * maxStep};
}
}  // namespace

void MoveImage::onUpdate() {
  auto* rt = getComponent<engine::ui::RectTransform>();
  if (!rt) return;
  float dt = engine::time().deltaTime;
  // Position and size run independently, each with its own switch and speed. At speed 5 and a
  // frame of 0.02 s the step is 0.1 units. The z of the destination is not used.
  if (onMoving)
    rt->anchoredPosition = stepTowards(rt->anchoredPosition,
                                       {destinationPosition.x, destinationPosition.y}, speed * dt);
  if (onScaling) rt->sizeDelta = stepTowards(rt->sizeDelta, size, scalingSpeed * dt);
}

// ---------------------------------------------------------------------------------------------
// CanvasMenu
// ---------------------------------------------------------------------------------------------
void CanvasMenu::onCreate() {
  instance = this;
}

void CanvasMenu::onStart() {
  // Counterpart of the call in MainMenu::onStart(): the mark stays until that menu starts.
  frontend::markPanelFlow(true);
  // Replaces whatever source the scene assigned. The object may have none, which BtnSound() allows
  // for.
  audioSource = getComponent<engine::audio::AudioSource>();
  engine::time().setTimeScale(1);
  // Only the main panel is set here; the exit and level-selection panels start as the scene has
  // them.
  frontend::setActive(dailMainMenu, true);
}

void CanvasMenu::BtnSound() {
  // Without a source or a clip the button stays silent, and the calling operation carries on.
  if (auto* s = audioSource.get(); s && buttonSound) s->playOneShot(buttonSound);
}

void CanvasMenu::BtnPlay() {
  BtnSound();
  frontend::setActive(dailMainMenu, false);
  frontend::setActive(dailLevelSelection, true);
}

void CanvasMenu::LevelBack() {
  BtnSound();
  frontend::setActive(dailLevelSelection, false);
  frontend::setActive(dailMainMenu, true);
}

void CanvasMenu::BtnMainMenu() {
  BtnSound();
  // Ends in the same state as LevelBack(). The exit panel is not touched; BtnExitNo() is what
  // closes it.
  frontend::setActive(dailMainMenu, true);
  frontend::setActive(dailLevelSelection, false);
}

void CanvasMenu::BtnExit() {
  BtnSound();
  // The main panel is hidden while the question is shown, so BtnExitNo() has to bring it back.
  frontend::setActive(dailMainMenu, false);
  frontend::setActive(dailExit, true);
}

void CanvasMenu::BtnExitNo() {
  BtnSound();
  frontend::setActive(dailMainMenu, true);
  frontend::setActive(dailExit, false);
}

void CanvasMenu::BtnExitYes() {
  BtnSound();
  engine::app().quit();
}

void CanvasMenu::MoreGames() {
  BtnSound();
  engine::app().openUrl(developerPage.empty() ? frontend::LinkSettings::current().moreGames
                                              : developerPage);
}

void CanvasMenu::RateNow() {
  BtnSound();
}

void CanvasMenu::OtherGameAd(const std::string& url) {
  engine::app().openUrl(url);
}

const engine::OperationTable* CanvasMenu::operations() const {
  static const auto table = engine::OperationTable::of<CanvasMenu>({
      {"BtnPlay", &CanvasMenu::BtnPlay},
      {"LevelBack", &CanvasMenu::LevelBack},
      {"BtnMainMenu", &CanvasMenu::BtnMainMenu},
      {"BtnExit", &CanvasMenu::BtnExit},
      {"BtnExitYes", &CanvasMenu::BtnExitYes},
      {"BtnExitNo", &CanvasMenu::BtnExitNo},
      {"RateNow", &CanvasMenu::RateNow},
      {"MoreGames", &CanvasMenu::MoreGames},
      {"OtherGameAd", &CanvasMenu::OtherGameAd},
      {"BtnSound", &CanvasMenu::BtnSound},
  });
  return &table;
}
