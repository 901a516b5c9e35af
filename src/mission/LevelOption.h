// The "--level N" option of the game's command line: plays mission N as if level N had been
// chosen on the level screen.
#pragma once

namespace engine::runner {
class Runner;
}

// Adds "--level N" to the runner: before the first scene loads, N is stored as the chosen level
// ("CurrentLevel") and as the level being played ("LevelComplete"), as the level screen's
// buttons store them. Add it after the set-up step that installs the durable store.
void addLevelOption(engine::runner::Runner& runner);
