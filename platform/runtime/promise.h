// A promise settled once, on the UI thread only. Reactions run in order when it settles (or at
// once when attached to a settled promise). A rejection carries a plain text reason.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvane::platform {

// Value type of promises that carry nothing.
struct Unit {
  bool operator==(const Unit&) const = default;
};

// Thrown by waitFor when the awaited promise was rejected.
class PromiseRejected : public std::runtime_error {
 public:
  explicit PromiseRejected(const std::string& reason) : std::runtime_error(reason) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_ = what();
};

template <class T>
class Promise {
 public:
  using OnFulfilled = std::function<void(const T&)>;
  using OnRejected = std::function<void(const std::string&)>;

  Promise() : state_(std::make_shared<State>()) {}

  static Promise resolved(T value) {
    Promise p;
    p.resolve(std::move(value));
    return p;
  }
  static Promise rejected(std::string reason) {
    Promise p;
    p.reject(std::move(reason));
    return p;
  }

  // Settling twice is ignored: the first outcome holds.
  void resolve(T value) {
    if (settled()) return;
    state_->value = std::move(value);
    state_->settled = true;
    fire();
  }
  void reject(std::string reason) {
    if (settled()) return;
    state_->reason = std::move(reason);
    state_->settled = true;
    fire();
  }

  bool settled() const { return state_->settled; }
  bool fulfilled() const { return state_->settled && state_->value.has_value(); }
  bool isRejected() const { return state_->settled && !state_->value.has_value(); }
  const T& value() const {
    assert(fulfilled());
    return *state_->value;
  }
  const std::string& reason() const { return state_->reason; }
  // The value, moved out when no other copy of this promise is left to read it.
  T takeValue() {
    assert(fulfilled());
    if (state_.use_count() == 1) return std::move(*state_->value);
    return *state_->value;
  }

  void then(OnFulfilled onFulfilled, OnRejected onRejected = {}) const {
    state_->reactions.push_back({std::move(onFulfilled), std::move(onRejected)});
    if (settled()) fire();
  }

 private:
  struct Reaction {
    OnFulfilled ok;
    OnRejected err;
  };
  struct State {
    bool settled = false;
    std::optional<T> value;
    std::string reason;
    std::vector<Reaction> reactions;
  };

  void fire() const {
    auto reactions = std::move(state_->reactions);
    state_->reactions.clear();
    for (auto& r : reactions) {
      if (state_->value) {
        if (r.ok) r.ok(*state_->value);
      } else if (r.err) {
        r.err(state_->reason);
      }
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace korvane::platform
