// Sections: splashes; Loading; Initializer and keep-alive; StartAnimControll;
// PrivacyPolicyController.
#include "frontend/Boot.h"

#include "ads/AdvixManager.h"

// ---------------------------------------------------------------------------------------------
// Splashes
// ---------------------------------------------------------------------------------------------
void SplashController::onStart() {
  engine::app().setTargetFrameRate(60);
  startRoutine(GoToMainMenu(3));
}

// The wait counts game time and nothing in this class touches the time scale, so at scale 0 the
// splash would stay up for good.
engine::Routine SplashController::GoToMainMenu(float time) {
  co_await engine::waitSeconds(time);
  engine::scenes().load("Menu");
}

const engine::OperationTable* SplashController::operations() const {
  // Built on the first call and then shared by every instance; being static, it outlives the call,
  // so its address can be handed out. The strings are the names a binding asks for, so renaming
  // one cuts off whatever is bound to it.
  static const auto table = engine::OperationTable::of<SplashController>({
      {"GoToMainMenu", &SplashController::GoToMainMenu},
  });
  return &table;
}

void SplashScreen::onStart() {
  startRoutine(LateLoad());
}

engine::Routine SplashScreen::LateLoad() {
  co_await engine::waitSeconds(1);
  engine::scenes().load("MainMenu");
}

const engine::OperationTable* SplashScreen::operations() const {
  static const auto table = engine::OperationTable::of<SplashScreen>({
      {"LateLoad", &SplashScreen::LateLoad},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------
void Loading::onCreate() {
  // LoadNext does not ask how these requests went: it counts its own 2 s and moves on, ad or no
  // ad.
  AdvixManager* ads = AdvixManager::Instance();
  ads->LogEvent("LoadingScreen");
  ads->ShowAdvixBanner();
  ads->ShowAdvixRectangle();
  ads->ShowInterstitial();
}

void Loading::onStart() {
  startRoutine(LoadNext());
}

engine::Routine Loading::LoadNext() {
  // Has to come before the wait, which counts game time: at scale 0 the 2 s would never pass.
  engine::time().setTimeScale(1);
  co_await engine::waitSeconds(2);
  // The name is read after the wait, so a change made during those 2 s still counts.
  engine::scenes().loadAsync(nextSceneName);
}

// ---------------------------------------------------------------------------------------------
// Initializer and keep-alive
// ---------------------------------------------------------------------------------------------
void Initializer::CheckForObject() {
  // Kept roots first (an earlier visit's root survives loads there), then the scene itself.
  for (engine::Object* root : engine::engineRef().roots())
    if (root->name() == kRootName && !root->destroyPending()) engine::destroy(root);
  // Destruction waits for the end of the frame, so this search can return a root the loop has just
  // marked; the destroyPending test keeps it from being destroyed twice.
  if (engine::Object* o = engine::findObject(kRootName); o && !o->destroyPending())
    engine::destroy(o);
}

void Initializer::InitMenuObject() {
  // CheckForObject has already run at creation, so without a template the old root still goes and
  // no new one takes its place.
  if (!mainParent) {
    engine::log::warn("Initializer: no menu root template set");
    return;
  }
  // The clone must carry this name, because the next visit's CheckForObject finds it by name
  // alone. Cloning before that check would get the new root destroyed along with the old.
  engine::instantiate(mainParent, nullptr, kRootName);
}

void DonotDestroy::onStart() {
  engine::dontDestroyOnLoad(&object());
}

void DontDestroyOnloadC::onCreate() {
  engine::dontDestroyOnLoad(&object());
}

// ---------------------------------------------------------------------------------------------
// StartAnimControll
// ---------------------------------------------------------------------------------------------
void StartAnimControll::onStart() {
  // The time scale outlives a scene change, so a 0 left by a paused screen would otherwise carry
  // over into this one.
  engine::time().setTimeScale(1);
}

void StartAnimControll::playBtn() {
  engine::scenes().load("Loading");
}

const engine::OperationTable* StartAnimControll::operations() const {
  static const auto table = engine::OperationTable::of<StartAnimControll>({
      {"playBtn", &StartAnimControll::playBtn},
  });
  return &table;
}

// ---------------------------------------------------------------------------------------------
// PrivacyPolicyController
// ---------------------------------------------------------------------------------------------
void PrivacyPolicyController::loadNextScene() {
  // Goes by position, not by name: from scene 0 it loads scene 1, so a scene inserted after the
  // panel's becomes the one it leads to.
  engine::scenes().load(engine::scenes().activeSceneIndex() + 1);
}

void PrivacyPolicyController::onStart() {
  // Only exactly 1 counts as consent; with any other value the panel stays up and waits for a
  // button.
  if (engine::store().getInt(kAgreedKey) != 1) return;
  loadNextScene();
  object().setActive(false);
}

void PrivacyPolicyController::OnClickContinueButton() {
  loadNextScene();
  // This is the value onStart compares with, so from here on the panel is passed over.
  engine::store().setInt(kAgreedKey, 1);
  object().setActive(false);
}

void PrivacyPolicyController::OnClickQuitButton() {
  // Leaves kAgreedKey unwritten, so quitting is not taken as consent.
  engine::app().quit();
}

void PrivacyPolicyController::OnClickPrivayButton() {
  engine::app().openUrl(PrivacyPolicyLink);
}

const engine::OperationTable* PrivacyPolicyController::operations() const {
  static const auto table = engine::OperationTable::of<PrivacyPolicyController>({
      {"OnClickQuitButton", &PrivacyPolicyController::OnClickQuitButton},
      {"OnClickContinueButton", &PrivacyPolicyController::OnClickContinueButton},
      {"OnClickPrivayButton", &PrivacyPolicyController::OnClickPrivayButton},
  });
  return &table;
}
