// dinohunt: the game's executable. The runner parses the command line and drives the engine;
// the game's content registers its scenes in a set-up step.
#include "engine/runner/runner.h"

int main(int argc, char** argv) {
  engine::runner::Runner runner;
  return runner.main(argc, argv);
}
