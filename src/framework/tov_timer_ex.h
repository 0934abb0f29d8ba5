// TtovTimerEx, a timer component bound to the thread that created it: its tick
// (OnTimer) runs from that thread's message loop, and other threads may start,
// stop or free it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/component.h"
#include "framework/method_ref.h"
#include "platform/timer_window.h"

namespace zonte {

class TtovTimerEx;
using TTimerNotify = TMethodRef<TtovTimerEx*>;

class TtovTimerEx : public TComponent {
 public:
  explicit TtovTimerEx(TComponent* owner);
  ~TtovTimerEx() override;

  std::string ClassName() const override { return "TtovTimerEx"; }
  static const PropertyTable& ClassProperties();
  const PropertyTable& Properties() const override { return ClassProperties(); }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t interval);
  uint32_t OwnerThread() const { return window_.OwnerThread(); }

  TTimerNotify OnTimer;

 private:
  void Update();

  bool enabled_ = true;
  uint32_t interval_ = 1000;
  platform::TimerWindow window_;
};

}  // namespace zonte
