// The level screen's controller and the level progress it owns: the unlock list, the
// level-unlock file and the operations that open levels.
//
// The progress must outlive the screen: the mission calls Completed() through LevelManager::ins
// after the level screen's scene is gone, or when the game went straight into a mission and no
// screen was ever made. So the progress lives in one LevelProgress record for the whole
// process, and the controller's fields unlock, data, IsGameStartedFirstTime and totalLevel are
// references into it. LevelManager::ins is a handle that always leads to that record
// (ins->Completed(), ins->unlock[i]); ins.screen() is the controller created last while it is
// alive, or nullptr.
//
// Sections: LevelProgress; LevelManager.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "state/LevelData.h"

namespace Game {

class LevelManager;

// ---------------------------------------------------------------------------------------------
// LevelProgress: everything about open levels that must survive scene loads. Main thread only.
// ---------------------------------------------------------------------------------------------
class LevelProgress {
 public:
  // The working list: one flag per level, index 0 = level 1; true = open.
  std::vector<bool> unlock;
  // The record last read from or written to the file (its list equals `unlock` after each).
  state::LevelData data;
  // True until the first-run set-up has run.
  bool IsGameStartedFirstTime = true;
  // Number of levels of the level table.
  int totalLevel = 0;

  static LevelProgress& shared();

  // Reads the file into `data` and `unlock` (backup and recovery as in state/LevelFile.h).
  // Without a usable file nothing changes. The list is made at least `totalLevel` long (added
  // levels locked) and level 1 is opened when no level is.
  void LoadFile();
  // Makes a new record of `unlock` and `IsGameStartedFirstTime` the current `data` and writes
  // it. A failed write is logged (false); the game goes on with the list in memory.
  bool SaveFile();
  // Opens the level after the one in "LevelComplete", advances "LevelComplete", saves.
  void UnlockLevel();
  // UnlockLevel(), then loads the active scene again.
  void LevelCompleted();
  // Opens the level after the one in "LevelComplete", reports the event, saves. Called by the
  // mission when it is won; "LevelComplete" stays as it is. Once the file holds the level, the
  // pending opening (StoreKeys::kPendingLevelOpen) is cleared.
  void Completed();
  // The index of `unlock` that Completed() would open now, or -1 when it would open none.
  int CompletionTarget() const;

  // Set-up of the unlock list for `levelCount` levels (the level screen at every visit): reads
  // the file, runs the first-run set-up when the record asks for it (or there is none), and
  // sets LevelManager::curLevel to the highest open level.
  void InitLevel(int levelCount);
  // Runs InitLevel(levelCount) unless a set-up already ran in this process: for a mission that
  // records its completion without the level screen ever having been shown.
  void EnsureLoaded(int levelCount);
  bool loaded() const { return loaded_; }

  // Drops what is held in memory (the file stays): a new session in the same process.
  void forget();

 private:
  // Whether a record was read.
  bool load();
  // The index "LevelComplete" names, or -1 (with a warning) when it is not one of `unlock`.
  int storedIndex(const char* operation) const;
  // Opens the level of a completion whose reward was stored but whose file write was cut short.
  void finishPendingOpen();

  bool loaded_ = false;
};

// ---------------------------------------------------------------------------------------------
// LevelManager: the level screen's controller (one on the level screen).
// ---------------------------------------------------------------------------------------------
class LevelManager : public engine::Behaviour {
 public:
  using LevelData = state::LevelData;

  // One row of the level table.
  struct Levels {
    std::string name;  // not shown by the screen
    engine::render::TextureRef levelImg;
    int levelReward = 0;  // [coins], shown on the button
  };

  // The type of `ins`: leads to the level progress at any time.
  class Handle {
   public:
    LevelProgress* operator->() const { return &LevelProgress::shared(); }
    LevelProgress& operator*() const { return LevelProgress::shared(); }
    // The controller created last, while its scene is loaded; else nullptr.
    LevelManager* screen() const { return screen_.get(); }

   private:
    friend class LevelManager;
    engine::Ref<LevelManager> screen_;
  };

  // Set at creation, never cleared.
  static Handle ins;
  engine::Ref<engine::ui::Scrollbar> levelScrollView;
  // The level table (editor value); row i describes level i+1.
  std::vector<Levels> level;
  // Number of levels: set at creation to the number of rows of `level`.
  int& totalLevel;
  // 1-based number of the current level of the screen.
  static int curLevel;
  // One level button (carrying a Level), cloned under `parentObj` once per level.
  engine::TemplateRef btnPrefab;
  engine::Ref<engine::Object> parentObj;
  engine::Ref<engine::ui::Text> txtScore;
  engine::Ref<engine::Object> levelManagerMusic;
  engine::TemplateRef SoundClick, ButtonClick, SelectClick, swapClick;
  std::vector<bool>& unlock;
  // The level buttons made at creation; index i = level i+1.
  std::vector<engine::Ref<engine::Object>> levelInitTempArray;
  LevelData& data;
  bool& IsGameStartedFirstTime;

  LevelManager();

  // Creation: records itself in `ins`, switches the music, sets `totalLevel`, makes the level
  // buttons (InitIcon) and sets up the unlock list.
  void onCreate() override;
  void onStart() override;
  void onUpdate() override;

  // Paging: one level forward or back from `curLevel`.
  void OnRightLevelBtn();
  void OnLeftLevelBtn();
  // Back to the weapon screen.
  void Home();
  // Only level 1 open again, as on a first run; reloads the screen.
  void Reset();
  void FreeCash();
  void ButtonClickSound();
  void ButtonClickSimpleSound();
  void SelectClickSound();
  void SwapClickSound();

  void LoadFile() { ins->LoadFile(); }
  void SaveFile() { ins->SaveFile(); }
  void UnlockLevel() { ins->UnlockLevel(); }
  void LevelCompleted() { ins->LevelCompleted(); }
  void Completed() { ins->Completed(); }

  std::string summary() const override;
  const engine::OperationTable* operations() const override;

 private:
  void InitLevel();
  void InitIcon();
  void showButton(int index, bool shown);
};

}  // namespace Game
