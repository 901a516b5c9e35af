// The action-RPG character kit in one include.
#pragma once

#include "engine/kits/rpg/attack.h"
#include "engine/kits/rpg/bullet.h"
#include "engine/kits/rpg/camera.h"
#include "engine/kits/rpg/event.h"
#include "engine/kits/rpg/hero.h"
#include "engine/kits/rpg/monster.h"
#include "engine/kits/rpg/motor.h"
#include "engine/kits/rpg/mount.h"
#include "engine/kits/rpg/pet.h"
#include "engine/kits/rpg/save.h"
#include "engine/kits/rpg/stats.h"
#include "engine/kits/rpg/status.h"
