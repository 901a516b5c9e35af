// A small world for the spawner's tests: a flat 1000 x 1000 terrain of two textures ("grass" on
// the west half, "sand" on the east) with its collider, the player at its centre, the four
// resources the spawner loads, and creature templates that count their clones.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "spawner/TerrainInfo.h"
#include "spawner/Vireon.h"
#include "spawner/VireonPool.h"

namespace spawner_test {

using namespace engine;

class SpawnerWorld : public testing::Test {
 public:
  void SetUp() override {
    VireonPool::Clear();
    physics::install(engine);
    engine::random().setSeed(1234);
    data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(33);
    data->setSize({1000, 50, 1000});
    data->setAlphamapResolution(8, 8);
    data->setLayers({{"grass"}, {"sand"}});
    data->setAlphamaps([](float nx, float, std::span<float> w) { w[nx < 0.5f ? 0 : 1] = 1; });
    terrainObject = createObject("Terrain");
    terrainObject->transform().setPosition({-500, 0, -500});
    terrainObject->addComponent<Terrain>()->terrainData = data;
    terrainObject->addComponent<TerrainCollider>();
    player = createObject("Player");
    auto& res = engine.resources();
    res.addTemplate("Terrain Info", [](Object& root) { root.addComponent<TerrainInfo>(); });
    res.addTemplate("Vireon Spawn Node", [](Object& root) {
      root.addComponent<SpawnNode>();
      createObject("Holder", &root);
    });
  }
  void TearDown() override { VireonPool::Clear(); }

  // A template whose clones are counted by name in `made`.
  TemplateRef creature(const std::string& name) {
    return engine.resources().addTemplate(name, [this, name](Object&) { ++made[name]; });
  }

  // One entry added to kind k (0 wildlife, 1 creatures, 2 NPC) of a biome, with every per-entry
  // list filled: rarity, group (0 Yes, 1 No) and its bounds, scatter, cap, height type.
  static void addEntry(VireonClass& b, int k, const TemplateRef& t, const std::string& id,
                       int rarity = 0, int group = 1, int minG = 1, int maxG = 1, int cap = 1000000,
                       int radius = 0, int heightType = 1) {
    VireonClass::Kind f = b.kind(k);
    f.toSpawn.push_back(t);
    f.rarity.push_back(rarity);
    f.foldOutNames.push_back(id + " clone");
    f.minGroup.push_back(minG);
    f.maxGroup.push_back(maxG);
    f.spawnRadius.push_back(radius);
    f.spawnId.push_back(id);
    f.group.push_back(group);
    f.currentPopulation.push_back(0);
    f.maxPopulation.push_back(cap);
    f.heightMin.push_back(0);
    f.heightMax.push_back(0);
    f.heightType.push_back(heightType);
  }

  static VireonClass biome(const std::string& name, std::vector<std::string> textures) {
    VireonClass b;
    b.CategoryName = name;
    b.TerrainTextures = std::move(textures);
    return b;
  }

  // A spawner next to the player that accepts every candidate on the flat ground: no minimum
  // distance, no global cap, candidates within `maxRadius`. Not yet started.
  Vireon* spawner(std::vector<VireonClass> biomes, int pooling = 2, int type = 0,
                  int maxRadius = 10) {
    Object* o = createObject("Vireon");
    // Configured before its creation call, as a scene would.
    o->setActive(false);
    auto* v = o->addComponent<Vireon>();
    v->_PlayerObject = player;
    v->Biome = std::move(biomes);
    v->UseObjectPooling = pooling;
    v->SpawnType = type;
    v->_MinRadius = 0;
    v->_MaxRadius = maxRadius;
    v->_MaxObjectsToSpawn = 1 << 30;
    v->StartingAIAmount = 0;
    v->_DespawnRadius = 1e6f;
    o->setActive(true);
    return v;
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0f / 60);
  }

  engine::Engine engine;
  std::shared_ptr<TerrainData> data;
  Object* terrainObject = nullptr;
  Object* player = nullptr;
  std::map<std::string, int> made;
};

}  // namespace spawner_test
