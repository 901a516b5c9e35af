// The gameplay scene's content, made in code: the world (terrain, textures, trees, rocks,
// dinosaurs, the player), the small behaviours of its scene, and the heads-up display and dialogs
// (the missions are in mission_table.h).
//
// Sections: the world; dinosaurs; the player; small behaviours of the content; the display.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/frontend_ui.h"
#include "engine/core/engine.h"
#include "engine/kits/fps/fps.h"
#include "engine/render/components.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/ui.h"
#include "frontend/InApp.h"
#include "frontend/MainMenu.h"

namespace content::mission {

// ---------------------------------------------------------------------------------------------
// The world
// ---------------------------------------------------------------------------------------------
struct World {
  engine::Object* root = nullptr;
  std::shared_ptr<engine::TerrainData> terrain;
  engine::Vec3 origin;  // the terrain's corner
  // Renderers the environment variant may repaint.
  std::vector<engine::Ref<engine::render::MeshRenderer>> trees, rocks, grounds;
  std::vector<engine::Ref<engine::render::MeshRenderer>> broadleaves;  // the trees that turn
  std::vector<engine::Ref<engine::render::MeshRenderer>> roads1, roads2, roads3;
  // Ground height at a world x/z [world units].
  float groundAt(float x, float z) const;
  engine::Vec3 onGround(float x, float z, float lift = 0) const {
    return {x, groundAt(x, z) + lift, z};
  }
};

// The ravine across the map (the fall-out zones sit in it): x from kRavineX0 to kRavineX1.
inline constexpr float kRavineX0 = 95, kRavineX1 = 125;

// Builds the terrain, the sky and light, the trees and rocks. Textures and materials are
// registered with the resources once.
World buildWorld();

// Props at goals and objectives, standing on the ground at (x, z) under `parent`: a camp (two
// tents, a fire ring with embers and a smoke plume, crates, a flag); a flare (a burning stick
// with its glare and a red plume); a signal beacon (a tripod holding a lantern in `color`).
engine::Object* campProps(const World& w, engine::Object* parent, float x, float z);
engine::Object* flareProp(const World& w, engine::Object* parent, const std::string& name, float x,
                          float z);
engine::Object* signalBeacon(const World& w, engine::Object* parent, const std::string& name,
                             float x, float z, engine::Color color);

// A material of the built-in lit shader, shared while in use by every ask with the same name,
// colour and texture.
engine::render::MaterialRef material(const std::string& name, engine::Color color,
                                     const std::string& texture = {});

// The world's shared assets, each made here only: the unit cube that box-shaped props are
// drawn with ("Block"), the supply crates' material, and the sounds of the world, its
// creatures and weapons by name ("Explosion", "Roar", "Shot", ...).
engine::render::MeshRef blockMesh();
// The mesh registered as `name`, made by `make` the first time.
engine::render::MeshRef cachedMesh(const std::string& name,
                                   const std::function<engine::render::MeshRef()>& make);
engine::render::MaterialRef crateMaterial();
engine::audio::AudioClipRef worldSound(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Dinosaurs
// ---------------------------------------------------------------------------------------------
enum class Kind { Raptor, Rex, Trike };
const char* kindName(Kind k);

// A dinosaur standing on the ground at (x, z), facing `yaw` degrees, under `parent`; it hunts
// the player and carries a map marker.
engine::Object* spawnDino(const World& w, Kind kind, float x, float z, float yaw,
                          engine::Transform* parent, const std::string& name = {});
// Makes `root` a dinosaur of `kind` where it stands: body, clips, collider, hit points, the
// hunting behaviour and the map marker. spawnDino places one; the spawner's templates
// ("Raptor", "Rex", "Trike") build their clones with it.
void dressDino(engine::Object& root, Kind kind);
// Makes the bodies and clips of these kinds ahead, side by side (a scene that places many
// dinosaurs calls it first; dressDino then only takes them).
void prepareDinos(std::span<const Kind> kinds);

// ---------------------------------------------------------------------------------------------
// The player
// ---------------------------------------------------------------------------------------------
struct PlayerRig {
  engine::Object* root = nullptr;
  engine::Object* head = nullptr;
  std::vector<engine::Object*> guns;  // Handgun, Rifle, Shotgun, Sniper
};
PlayerRig buildPlayer(const World& w);

// ---------------------------------------------------------------------------------------------
// Small behaviours of the scene's content
// ---------------------------------------------------------------------------------------------
// Shows ("Show") or hides ("Close") its object: an objective panel's OK button, the display
// brought back by the pause dialog's resume button.
class PanelSwitch : public engine::Behaviour {
 public:
  void Show() { object().setActive(true); }
  void Close() { object().setActive(false); }
  const engine::OperationTable* operations() const override;
};

// The briefing panel's two faces: at the start of a mission it ends with START (play begins);
// called up again during play ("Recall", the display's MISSION button) it offers CLOSE instead,
// since starting the game a second time would put the player back at the start and reset the
// clock.
class BriefingPanel : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> startButton, closeButton;
  // Overlays of play that would cover it when it is called up again (the get-ready band).
  std::vector<engine::Ref<engine::Object>> covers;
  void Recall();
  const engine::OperationTable* operations() const override;
};

// A dialog that takes the game out of the player's hands while it is shown: the walking,
// looking and shooting behaviours in `holds` are switched off (the walker only loses its input,
// so a player falling as the dialog comes up lands; either way the held mouse cursor goes, so
// the dialog's buttons can be clicked; the rate prompt waits with the game running) and on again
// when the last such dialog closes.
// Its buttons wait `armSeconds` of real time before they take presses, so that clicks meant
// for the game (a trigger still being pulled when the dialog comes up) do not press them.
class ModalDialog : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Behaviour>> holds;
  // Overlays of play that the dialog closes (the briefing called up again, the get-ready band).
  std::vector<engine::Ref<engine::Object>> closes;
  float armSeconds = 0.4f;
  void onEnable() override;
  void onDisable() override;

 private:
  static void hold(engine::Behaviour& b, bool held);
  engine::Routine arm();
  std::vector<engine::Ref<engine::ui::Button>> waiting_;
};

// Drawn only in the missions marked in `shownIn` (by mission index): the kill counter is shown
// where kills win the mission, not where they only open a stage or nothing counts.
class ShownInMissions : public engine::Behaviour {
 public:
  std::vector<bool> shownIn;
  void onStart() override;
};

// The pause key ("Pause": Escape, P, the controller's START) presses the display's pause
// button during play and the pause dialog's resume button while it is up; losing the window's
// focus during play pauses at once (coming back finds the pause dialog, not a fight). Not
// while another dialog is up or once the mission has ended.
class PauseKey : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> winControls, pauseDialog;
  // The pause as a fresh window each time (the panel flow's), in place of pauseDialog.
  engine::Ref<frontend::PanelOpener> pausePanels;
  // Pressed as a click would press them, so everything bound to them runs; "Briefing" (Tab,
  // the controller's BACK) presses the display's MISSION during play, or the briefing's CLOSE
  // while it is up.
  engine::Ref<engine::ui::Button> pauseButton, resumeButton, missionButton, briefingClose;
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

 private:
  bool playing() const;
  // The pause window showing now (the dialog or a panel), or nullptr.
  engine::Object* pauseWindow() const;
  void focusLost();
  int focusListener_ = 0;
};

// The player's settings in play: look speed, keys and volumes (as every screen applies them),
// inverted look and field of view on the player, at the start and each time the settings
// window closes.
class PlayerSettings : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> settingsPanel;
  engine::Ref<engine::render::Camera> camera;
  void onStart() override { apply(); }
  void onUpdate() override;
  void apply();

 private:
  bool panelWasOpen_ = false;
};

// The "get ready" overlay at the start of play: shown the first time the play controls come
// up, it closes itself through the controller's WaitOver after `seconds` of game time unless
// its GO button has closed it first.
class GetReady : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> overlay, controls;
  float seconds = 1.5f;
  void onUpdate() override;
  std::string summary() const override;

 private:
  engine::Routine closeLater();
  bool cued_ = false;
};

// The weapon hand-out's view of the player's weapon list (on the player, next to the list).
class PlayerWeaponKit : public engine::Behaviour, public frontend::WeaponKit {
 public:
  std::vector<engine::Ref<engine::Object>> weaponObjects() const override;
  int weaponCount() const override;
  void setOwned(int index) override;
  void setFirstWeapon(int index) override;

 private:
  engine::fps::WeaponList* list() const { return getComponent<engine::fps::WeaponList>(); }
};

// Shows the current weapon's name and rounds on its Text.
class AmmoLabel : public engine::Behaviour {
 public:
  engine::Ref<engine::fps::WeaponList> list;
  void onUpdate() override;
};

// Turns its object to face the main camera after every update (smoke puffs drawn as cards).
class FaceCamera : public engine::Behaviour {
 public:
  void onLateUpdate() override;
};

// The completion dialog's shot report, filled each time the dialog opens: how long the
// mission took, the player's shots, those that struck a dinosaur and its head, and the share
// that struck. `values` are the labels in that order.
class ShotReport : public engine::Behaviour {
 public:
  static constexpr const char* kValueNames[5] = {"Time", "Shots", "Hits", "HeadShots", "Accuracy"};
  engine::Ref<engine::fps::WeaponList> list;
  std::vector<engine::Ref<engine::ui::Text>> values;
  void onEnable() override;
};

// The cut-scene's camera: circles `center` at `radius` and `height`, looking at it. The circle
// is raised where needed to stay `clearance` above the ground all round it and above the tops
// of the `obstacles` (trees) that stand near it, so the camera never passes through them.
class CutSceneCamera : public engine::Behaviour {
 public:
  engine::Vec3 center;
  float radius = 40, height = 18, speed = 12;  // [world units], [world units], [degrees/s]
  float clearance = 4;                         // [world units]
  std::vector<engine::Ref<engine::render::MeshRenderer>> obstacles;
  void onUpdate() override;
  // The height of the circle above the world's origin [world units].
  float orbitHeight() const;

 private:
  float angle_ = 0;
};

// Keeps its object's rectangle (a caption) clear of `panel`'s while that is shown: it moves
// into the space below the panel, else above it, and hides where neither has room.
class StayClear : public engine::Behaviour {
 public:
  engine::Ref<engine::Object> panel;
  float margin = 8;  // [canvas units]
  void onStart() override;
  void onLateUpdate() override;

 private:
  engine::Vec2 home_;
};

// ---------------------------------------------------------------------------------------------
// The display: everything the controller switches, by role.
// ---------------------------------------------------------------------------------------------
struct Hud {
  engine::Object* canvas = nullptr;
  engine::Object *winMain = nullptr, *winControls = nullptr, *timeImg = nullptr;
  engine::Object *dailPause = nullptr, *dailGameOver = nullptr, *dialLevelComplete = nullptr;
  engine::Object *ratePanel = nullptr, *pnWait = nullptr, *pnWait2 = nullptr;
  engine::Object *msnPanel = nullptr, *killCounter = nullptr;
  engine::Object* missionButton = nullptr;  // MISSION on the display: the briefing again
  engine::ui::Button *pauseButton = nullptr, *resumeButton = nullptr;
  // After the panel menu: the pause windows' opener (and no dailPause, resumeButton).
  frontend::PanelOpener* pausePanels = nullptr;
  engine::Object* settingsPanel = nullptr;  // the settings window (hidden)
  engine::ui::Text *m_text = nullptr, *txtMusic = nullptr, *txtLevelUp = nullptr;
  engine::ui::Text *missionTxt = nullptr, *gameMsgs = nullptr, *txtTarget = nullptr;
  engine::ui::Text* txtLossReason = nullptr;  // why the mission was lost
  engine::ui::Image* health = nullptr;
  // The rifle-reward notice a creature shows when it dies (Give_Reward_Ak47); hidden.
  engine::Object* ak47Notice = nullptr;
  // An objective panel (hidden) with a message and an OK button bound to `target`.`operation`
  // (or hiding itself when target is null).
  engine::Object* objectivePanel(const std::string& name, const std::string& message,
                                 engine::Object* target = nullptr,
                                 const std::string& operation = {});
};
// `controller` is the object the buttons call (the GameManager's).
Hud buildHud(engine::Object* controller, const PlayerRig& player);

// The display's text and buttons: the front end's building blocks (content/frontend_ui.h) in the
// display's look, bold white text and dark see-through buttons.
engine::ui::Text* hudLabel(const std::string& name, engine::Object* parent, const fui::Place& p,
                           const std::string& text, float fontSize,
                           engine::ui::TextAnchor align = engine::ui::TextAnchor::MiddleCenter);
engine::ui::Button* hudButton(const std::string& name, engine::Object* parent, const fui::Place& p,
                              const std::string& text, engine::Object* target,
                              const std::string& operation, engine::Value argument = {});

}  // namespace content::mission
