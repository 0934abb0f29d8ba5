/*
 * Wraps a platform timer window in a component: the window's tick calls OnTimer when it is
 * assigned, and each change to Enabled or Interval is passed to the window through Update. The
 * constructor applies the field defaults at once, so a new timer starts enabled at 1000 ms.
 */
#include "framework/tov_timer_ex.h"

namespace zonte {

TtovTimerEx::TtovTimerEx(TComponent* owner)
    : TComponent(owner), window_([this] {
        if (OnTimer.Assigned()) OnTimer(this);
      }) {
  Update();
}

TtovTimerEx::~TtovTimerEx() = default;

const PropertyTable& TtovTimerEx::ClassProperties() {
  static const PropertyTable table = [] {
    PropertyTable t = TComponent::ClassProperties();
    using P = Published<TtovTimerEx>;
    t.push_back(P::Boolean(
        "Enabled", [](const TtovTimerEx& o) { return o.Enabled(); },
        [](TtovTimerEx& o, bool v) { o.SetEnabled(v); }));
    t.push_back(P::Integer(
        "Interval", [](const TtovTimerEx& o) { return int32_t(o.Interval()); },
        [](TtovTimerEx& o, int32_t v) { o.SetInterval(uint32_t(v)); }));
    return t;
  }();
  return table;
}

void TtovTimerEx::SetEnabled(bool enabled) {
  // An unchanged value returns early, so the window's timer is not reset.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Update();
}

void TtovTimerEx::SetInterval(uint32_t interval) {
  if (interval_ == interval) return;
  interval_ = interval;
  Update();
}

void TtovTimerEx::Update() {
  window_.SetTimer(enabled_, interval_);
}

}  // namespace zonte
