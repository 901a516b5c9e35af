/*
 * Translates weapon and skill records into the kit's attack moves, so both kinds of attack take
 * one form. Fields that are not assigned keep AttackMove's own defaults.
 */
#include "combat/Records.h"

engine::rpg::AttackMove attackMoveOf(const ItemDataC::Equip& weapon) {
  engine::rpg::AttackMove m;
  m.name = weapon.itemName;
  m.bullet = weapon.attackTemplate;
  m.castTime = weapon.attackSpeed;
  m.recover = weapon.attackDelay;
  // MeleeFwd and WalkFree both give false here, so the move no longer tells them apart.
  m.immobile = weapon.whileAttack == whileAtk::Immobile;
  return m;
}

engine::rpg::AttackMove attackMoveOf(const SkillSetting& skill) {
  engine::rpg::AttackMove m;
  m.name = skill.skillName;
  m.bullet = skill.skillTemplate;
  m.manaCost = skill.manaCost;
  m.castTime = skill.castTime;
  m.recover = skill.skillDelay;
  m.coolDown = float(skill.coolDown);
  m.magic = true;
  m.immobile = skill.whileAttack == whileAtk::Immobile;
  m.spawn = skill.skillSpawn == BSpawnType::AtMouse ? engine::rpg::SpawnAt::AtMouse
                                                    : engine::rpg::SpawnAt::FromPlayer;
  m.animatorTrigger = skill.animatorTriggerName;
  m.castEffect = skill.castEffect;
  m.sendMsg = skill.sendMsg;
  // Extra hits keep the record's order and carry no mana cost or cool-down of their own; those are
  // set on the main move alone.
  for (const SkillAdditionHit& h : skill.multipleHit) {
    engine::rpg::AttackMove extra;
    extra.bullet = h.skillTemplate;
    extra.castTime = h.castTime;
    extra.recover = h.skillDelay;
    extra.magic = true;
    extra.animatorTrigger = h.animatorTriggerName;
    m.extraHits.push_back(std::move(extra));
  }
  return m;
}
