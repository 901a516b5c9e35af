// Engine modules (physics, animation, navigation, rendering, UI, GUI, audio) plug into the frame
// through this interface. The engine calls, in frame order:
//   onFixedStep      each physics step, after every behaviour's onFixedUpdate (simulate, contacts)
//   onInput          after the frame's input is gathered, before starts and updates
//   onAnimate        after delayed calls and routines, before onLateUpdate (animation, navigation)
//   onRender         after onLateUpdate
//   onGuiBegin/End   around the behaviours' onGui calls
//   onEndFrame       after destructions and before a scene switch
//   onSceneUnloading / onSceneLoaded  around a scene switch
#pragma once

namespace engine {

class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual const char* name() const = 0;
  // Lower runs first within each moment.
  virtual int order() const { return 0; }
  virtual void onFixedStep(float dt) { (void)dt; }
  virtual void onInput() {}
  virtual void onAnimate(float dt) { (void)dt; }
  virtual void onRender() {}
  virtual void onGuiBegin() {}
  virtual void onGuiEnd() {}
  virtual void onEndFrame() {}
  virtual void onSceneUnloading() {}
  virtual void onSceneLoaded() {}
};

}  // namespace engine
