// What runs before and between the screens: the consent panel, the two splashes, the loading
// screen, the keep-alive behaviours, the menu root's rebuild and the opening animation.
//
// Sections: splashes; Loading; Initializer and keep-alive; StartAnimControll;
// PrivacyPolicyController.
#pragma once

#include <string>

#include "engine/core/engine.h"

// ---------------------------------------------------------------------------------------------
// Splashes
// ---------------------------------------------------------------------------------------------
// The first splash: fixes the frame rate at 60 and goes to "Menu" after 3 s of game time.
class SplashController : public engine::Behaviour {
 public:
  void onStart() override;
  // Waits `time` seconds of game time, then loads "Menu".
  engine::Routine GoToMainMenu(float time);
  const engine::OperationTable* operations() const override;
};

// The panel flow's splash: goes to "MainMenu" after 1 s of game time.
class SplashScreen : public engine::Behaviour {
 public:
  void onStart() override;
  engine::Routine LateLoad();
  const engine::OperationTable* operations() const override;
};

// ---------------------------------------------------------------------------------------------
// Loading: asks for the ads at creation; when it starts, puts the time scale back to 1 (a
// mission left while paused arrives at 0), waits 2 s and loads `nextSceneName` in the
// background. It shows no progress.
// ---------------------------------------------------------------------------------------------
class Loading : public engine::Behaviour {
 public:
  std::string nextSceneName = "Main";

  void onCreate() override;
  void onStart() override;

 private:
  engine::Routine LoadNext();
};

// ---------------------------------------------------------------------------------------------
// Initializer: every visit to its scene replaces the menu root "MainParent" by a fresh clone of
// `mainParent` (an older one may have been kept across loads).
// ---------------------------------------------------------------------------------------------
class Initializer : public engine::Behaviour {
 public:
  static constexpr const char* kRootName = "MainParent";
  engine::TemplateRef mainParent;

  void onCreate() override { CheckForObject(); }
  void onStart() override { InitMenuObject(); }
  // Destroys an existing "MainParent" (at the end of this frame).
  void CheckForObject();
  // Clones `mainParent` and names the clone "MainParent".
  void InitMenuObject();
};

// Keeps its (root) object across scene loads from its start step.
class DonotDestroy : public engine::Behaviour {
 public:
  void onStart() override;
};

// Keeps its (root) object across scene loads from its creation step.
class DontDestroyOnloadC : public engine::Behaviour {
 public:
  void onCreate() override;
};

// ---------------------------------------------------------------------------------------------
// StartAnimControll: the opening animation's controller.
// ---------------------------------------------------------------------------------------------
class StartAnimControll : public engine::Behaviour {
 public:
  void onStart() override;
  // Loads "Loading" (not in the background).
  void playBtn();
  const engine::OperationTable* operations() const override;
};

// ---------------------------------------------------------------------------------------------
// PrivacyPolicyController: the consent panel of the first scene. Once accepted ("PolicyAgreed"
// = 1) later starts pass straight on to the next scene of the build order.
// ---------------------------------------------------------------------------------------------
class PrivacyPolicyController : public engine::Behaviour {
 public:
  static constexpr const char* kAgreedKey = "PolicyAgreed";
  // The privacy-policy page (a setting, given by the scene).
  std::string PrivacyPolicyLink;

  void onStart() override;
  void OnClickQuitButton();
  void OnClickContinueButton();
  void OnClickPrivayButton();
  const engine::OperationTable* operations() const override;

 private:
  void loadNextScene();
};
