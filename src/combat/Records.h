// The action-RPG layer's data records, filled in by scene content: items and equipment, skills
// and the skill tree, playable characters, recipes, shop slots, enemy attack modes, mount clips,
// effect sequences, first-person offsets, gradient ramps, read-me assets and dialogue pages.
// The character kit's components read them; the records themselves only carry data.
//
// Sections: enumerations; items; skills; characters; crafting and shop; UI references; AI and
// mounts; effects and assets; dialogue; conversion to the kit's attack moves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "combat/Projectiles.h"
#include "engine/anim/clip.h"
#include "engine/audio/clip.h"
#include "engine/core/behaviour.h"
#include "engine/core/gradient.h"
#include "engine/core/resources.h"
#include "engine/kits/rpg/attack.h"
#include "engine/kits/rpg/event.h"
#include "engine/kits/rpg/stats.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

using StatusParam = engine::rpg::StatusParam;
using HiddenStat = engine::rpg::HiddenStat;

// ---------------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------------
enum class BSpawnType : int32_t { FromPlayer = 0, AtMouse = 1 };
// The two values correspond to ItemDataC's two lists, usableItem and equipment. The numbers are
// written out so that a new name cannot shift the existing ones.
enum class ItType : int32_t { Usable = 0, Equipment = 1 };

// ---------------------------------------------------------------------------------------------
// Dialogue: one page of up to four lines.
// ---------------------------------------------------------------------------------------------
using TextDialogue = engine::rpg::TextDialogue;

// ---------------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------------
class ItemDataC : public engine::Behaviour {
 public:
  // An item with every recovery and bonus at 0 until content sets them, so a fresh record has a
  // price of 10 but no effect values.
  struct Usable {
    std::string itemName;
    engine::render::TextureRef icon;
    engine::render::Sprite iconSprite;
    engine::Color spriteColor = engine::Color::white();
    engine::TemplateRef model;
    std::string description, description2, description3;
    int32_t price = 10;
    int32_t hpRecover = 0, mpRecover = 0;
    int32_t atkPlus = 0, defPlus = 0, matkPlus = 0, mdefPlus = 0;
    bool unusable = false;
    std::string sendMsg;
  };

  struct Equip {
    // Weapon is 0 and also the default of EquipmentType, so a record whose type is left unset
    // counts as a weapon.
    enum class EqType : int32_t {
      Weapon = 0,
      Armor = 1,
      Accessory = 2,
      Headgear = 3,
      Gloves = 4,
      Boots = 5
    };
    // attackMoveOf singles out Immobile and treats the other two alike. Weapons start as MeleeFwd,
    // skills as Immobile.
    enum class whileAtk : int32_t { MeleeFwd = 0, Immobile = 1, WalkFree = 2 };

    std::string itemName;
    engine::render::TextureRef icon;
    engine::render::Sprite iconSprite;
    engine::Color spriteColor = engine::Color::white();
    engine::TemplateRef model;
    bool assignAllWeapon = true;
    bool canBlock = false;
    std::string description, description2, description3;
    int32_t price = 10;
    int32_t weaponType = 0;
    int32_t attack = 5;
    int32_t defense = 0, magicAttack = 0, magicDefense = 0;
    int32_t hpBonus = 0, mpBonus = 0;
    EqType EquipmentType = EqType::Weapon;
    // Becomes the bullet of the weapon's attack move.
    engine::TemplateRef attackTemplate;
    // Starts as three empty clip slots, so size() is 3 before anything is assigned. Test the slot
    // itself before using a clip.
    std::vector<engine::anim::AnimationClipRef> attackCombo =
        std::vector<engine::anim::AnimationClipRef>(3);
    engine::anim::AnimationClipRef idleAnimation, runAnimation, rightAnimation, leftAnimation,
        backAnimation, jumpAnimation, jumpUpAnimation, blockingAnimation;
    whileAtk whileAttack = whileAtk::MeleeFwd;
    // A duration in spite of its name: attackMoveOf copies it to castTime, so a larger value makes
    // a slower swing.
    float attackSpeed = 0.18f;
    // Copied to the move's recover time, separate from the swing: the defaults give 0.18 for the
    // swing and 0.12 for the recovery.
    float attackDelay = 0.12f;
    engine::audio::AudioClipRef soundEffect;
    Resist statusResist;
    bool canDoubleJump = false;
    int32_t autoGuard = 0, drainTouch = 0, mpReduce = 0;
    int32_t requireItemId = 0;
  };

  // Both lists start with three default records, not empty, so a count above zero does not show
  // that content was filled in. The long form is needed because a member's default cannot be
  // written as usableItem(3).
  std::vector<Usable> usableItem = std::vector<Usable>(3);
  std::vector<Equip> equipment = std::vector<Equip>(3);
};

using whileAtk = ItemDataC::Equip::whileAtk;

// ---------------------------------------------------------------------------------------------
// Skills
// ---------------------------------------------------------------------------------------------
struct SkillAdditionHit {
  // Becomes the bullet of one entry in the move's extraHits.
  engine::TemplateRef skillTemplate;
  // The clip and the sound stay in this record: attackMoveOf passes on the template, the trigger
  // name and the two times.
  engine::anim::AnimationClipRef skillAnimation;
  std::string animatorTriggerName;
  float castTime = 0.5f;
  float skillDelay = 0.3f;
  engine::audio::AudioClipRef soundEffect;
};

// One skill as content describes it. attackMoveOf carries over what the attack itself needs and
// marks it as magic; icons, description, clip, sound and weapon requirement are not copied, so
// code that needs them must keep hold of this record.
struct SkillSetting {
  std::string skillName;
  engine::render::TextureRef icon;
  engine::render::Sprite iconSprite;
  engine::TemplateRef skillTemplate;
  engine::anim::AnimationClipRef skillAnimation;
  std::string animatorTriggerName;
  int32_t manaCost = 10;
  float castTime = 0.5f;
  float skillDelay = 0.3f;
  // Whole numbers only; attackMoveOf converts it to float, so a fractional cool-down cannot be set
  // here.
  int32_t coolDown = 1;
  std::string description;
  engine::TemplateRef castEffect;
  std::string sendMsg;
  whileAtk whileAttack = whileAtk::Immobile;
  // Anything but AtMouse is converted to FromPlayer, so a new spawn type also needs its own case
  // in attackMoveOf.
  BSpawnType skillSpawn = BSpawnType::FromPlayer;
  engine::audio::AudioClipRef soundEffect;
  // requireWeaponType starts at 0, which is also the starting weaponType of Equip, so the number
  // alone cannot tell "no requirement" from "type 0". This flag does.
  bool requireWeapon = false;
  int32_t requireWeaponType = 0;
  // Hits beyond the first, in order: two entries give one move with two extraHits. Empty means a
  // single hit.
  std::vector<SkillAdditionHit> multipleHit;
};

class SkillDataC : public engine::Behaviour {
 public:
  std::vector<SkillSetting> skill = std::vector<SkillSetting>(3);
};

// One node of the skill tree.
struct SkillSlot {
  std::string skillName;
  int32_t skillId = 0;
  // Ids, not positions in this list; several can be named, and an empty list names no condition.
  std::vector<int32_t> unlockConditionId;
  int32_t unlockLevel = 1;
  int32_t skPointUse = 1;
  // learned and locked are separate flags and both start false, so a fresh node is neither. Code
  // that changes one has to decide about the other.
  bool learned = false;
  bool locked = false;
};

// References to interface objects that live elsewhere. They start unset, so check each before use.
struct SkillShortCutUI {
  engine::Ref<engine::ui::Image> skillIcon;
  engine::Ref<engine::Object> coolDownBackground;
  engine::Ref<engine::ui::Text> coolDownText;
};

// ---------------------------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------------------------
struct PlayerData {
  std::string playerName;
  engine::TemplateRef playerTemplate;
  engine::TemplateRef characterSelectModel;
  TextDialogue description;
  engine::render::TextureRef guiDescription;
};

class CharacterDataC : public engine::Behaviour {
 public:
  std::vector<PlayerData> player = std::vector<PlayerData>(3);
};

// ---------------------------------------------------------------------------------------------
// Crafting and shop
// ---------------------------------------------------------------------------------------------
struct Ingredients {
  // An item is identified by itemId and itemType together. The id starts at 1 here but at 0 in
  // ShopBuyInfo.
  int32_t itemId = 1;
  ItType itemType = ItType::Usable;
  int32_t quantity = 1;
};

struct CraftData {
  std::string itemName;
  // Starts with two default entries, each already naming usable item 1 in quantity 1. A recipe
  // with a single ingredient therefore has to drop the second entry, or it lists item 1 as well.
  std::vector<Ingredients> ingredient = std::vector<Ingredients>(2);
  Ingredients gotItem;
};

class CraftingDataC : public engine::Behaviour {
 public:
  std::vector<CraftData> craftingData = std::vector<CraftData>(3);
};

// Holds only which item is meant; the price is in the item's own record in ItemDataC.
struct ShopBuyInfo {
  int32_t itemId = 0;
  ItType itemType = ItType::Usable;
};

// ---------------------------------------------------------------------------------------------
// UI references
// ---------------------------------------------------------------------------------------------
struct ShopButton {
  engine::Ref<engine::ui::Image> itemIcons;
  engine::Ref<engine::ui::Text> itemNameText, priceText;
};

struct CraftingButton {
  engine::Ref<engine::ui::Image> itemIcons;
  engine::Ref<engine::ui::Text> itemNameText;
};

struct ConfirmationUI {
  engine::Ref<engine::Object> basePanel;
  engine::Ref<engine::ui::Text> priceText;
  engine::Ref<engine::ui::InputField> inputField;
};

// ---------------------------------------------------------------------------------------------
// AI and mounts
// ---------------------------------------------------------------------------------------------
struct AiModeSet {
  float approachDistance = 2;
  float speed = 4;
  // One empty slot by default, so the list is not empty even when no attack clip is assigned.
  std::vector<engine::anim::AnimationClipRef> attackAnimation =
      std::vector<engine::anim::AnimationClipRef>(1);
  engine::TemplateRef bulletTemplate;
  engine::Ref<engine::Object> attackPoint;
  float attackCast = 0.3f;
  float comboDelay = 0.3f;
  float attackDelay = 0.5f;
  engine::audio::AudioClipRef attackVoice;
};

struct MountLegacyC {
  engine::anim::AnimationClipRef idleAnimation, movingAnimation, getOnAnimation, getOffAnimation,
      ridingAnimation;
};

// ---------------------------------------------------------------------------------------------
// Effects and assets
// ---------------------------------------------------------------------------------------------
struct EffectData {
  bool m_bFoldoutOpen = true;
  float m_fTimeSec = 0;  // start time [s]
  engine::TemplateRef m_goEffect;
  bool m_bTransformFoldout = true;
  engine::Vec3 m_goPos{0, 0, 0};
  engine::Vec3 m_goRotation{0, 0, 0};
  // Starts at 1 on each axis, since a scale of 0 would shrink the effect to nothing.
  engine::Vec3 m_goScale{1, 1, 1};
  bool m_bSortingFoldout = true;
  int32_t m_SortingLayerID = 0;
  int32_t m_SortingOrder = 0;
};

// Offsets the first-person camera and weapon read.
class CamAndWeapAnims : public engine::Behaviour {
 public:
  // All zero by default, which as offsets leaves camera and weapon where they are.
  engine::Vec3 camPosAnim{0, 0, 0}, camAngleAnim{0, 0, 0}, weapPosAnim{0, 0, 0},
      weapAngleAnim{0, 0, 0};
};

struct RampAsset {
  engine::Gradient gradient;
  int32_t size = 16;
  bool up = false;
  bool overwriteExisting = true;
};

struct Readme {
  struct Section {
    std::string heading, text, linkText, url;
  };
  engine::render::TextureRef icon;
  std::string title;
  std::vector<Section> sections;
  bool loadedLayout = false;
};

// Neither this class nor the next adds state or overrides; they exist as types that can be
// attached to an object.
class Scaler : public engine::Behaviour {};
class SwitchAimModeC : public engine::Behaviour {};

// ---------------------------------------------------------------------------------------------
// Conversion to the kit's attack moves
// ---------------------------------------------------------------------------------------------
// A weapon's basic attack: its projectile, swing (attackSpeed) and recovery (attackDelay).
engine::rpg::AttackMove attackMoveOf(const ItemDataC::Equip& weapon);
// A skill: its projectile, mana, cast, recovery, cool-down, trigger, spawn and extra hits.
engine::rpg::AttackMove attackMoveOf(const SkillSetting& skill);
