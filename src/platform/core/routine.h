#pragma once
// Timed routines: C++20 coroutines owned by a component. Starting one runs its
// first step inside the caller; later steps resume between frames once their
// wait is over. Waiting routines sit in wake-time order and cost nothing until due.
#include <cstdint>
#include <exception>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "platform/core/handle.h"
#include "platform/port/coroutine.h"

namespace ht {

struct RoutineHandle {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;
  bool operator==(const RoutineHandle&) const = default;
};

class Routine {
 public:
  struct promise_type {
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    RoutineHandle self{};
    std::exception_ptr error;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() {
    Handle h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  Handle h_{};
};

// Runs routines, delayed calls and timed removals. One per engine.
class Scheduler {
 public:
  using Clock = std::function<double()>;
  Scheduler();
  ~Scheduler();

  void setClocks(Clock gameTime, std::function<long long()> frame);

  // owner: the component whose life bounds the routine (its handle id).
  RoutineHandle start(Routine r, HandleId owner);
  void stop(RoutineHandle h);
  bool running(RoutineHandle h) const;
  void stopOwnedBy(HandleId owner);

  // Delayed calls run fn once at game time now + delay, unless cancelled.
  void delay(HandleId owner, double seconds, std::function<void()> fn);
  void cancelDelayed(HandleId owner);

  // Resumes everything that is due; called once a frame.
  void runDue();

  // Used by the awaitables.
  void sleepUntilGame(RoutineHandle h, double wakeGameTime);
  void waitFrame(RoutineHandle h);
  void waitFor(RoutineHandle waiter, RoutineHandle target);
  double gameNow() const { return gameTime_(); }

  std::size_t waitingCount() const;
  static Scheduler& current();
  static void setCurrent(Scheduler* s);

  // Called with the owner handle and what stopped when a step hits a missing reference.
  std::function<void(HandleId owner, const std::string& what)> onStop;

 private:
  struct Rec {
    Routine::Handle h{};
    HandleId owner{};
    std::uint32_t gen = 1;
    std::uint32_t waitSeq = 0;
    bool live = false;
    std::vector<RoutineHandle> waiters;
  };
  struct Wake {
    double at;
    std::uint64_t order;
    std::uint32_t index;
    std::uint32_t gen;
    std::uint32_t waitSeq;
    bool operator>(const Wake& o) const { return at != o.at ? at > o.at : order > o.order; }
  };
  struct Call {
    double at;
    std::uint64_t order;
    HandleId owner;
    std::function<void()> fn;
  };
  struct CallLater {
    bool operator()(const Call* a, const Call* b) const {
      return a->at != b->at ? a->at > b->at : a->order > b->order;
    }
  };
  Rec* rec(RoutineHandle h);
  const Rec* rec(RoutineHandle h) const;
  void resume(RoutineHandle h);
  void finish(std::uint32_t index);
  void drainHeap(std::priority_queue<Wake, std::vector<Wake>, std::greater<Wake>>& q, double now);
  void drainCalls(std::priority_queue<Call*, std::vector<Call*>, CallLater>& q, double now);

  std::vector<Rec> recs_;
  // Routines by owner, so ending an owner's routines does not scan them all.
  // Entries of finished routines go stale and are dropped lazily.
  std::unordered_map<std::uint64_t, std::vector<RoutineHandle>> byOwner_;
  std::vector<std::uint32_t> free_;
  std::priority_queue<Wake, std::vector<Wake>, std::greater<Wake>> gameQ_;
  std::priority_queue<Call*, std::vector<Call*>, CallLater> callsGame_;
  struct FrameWait {
    RoutineHandle h;
    long long since;
    std::uint32_t waitSeq;
  };
  std::vector<FrameWait> frameWaits_;
  std::vector<RoutineHandle> ready_;
  std::uint64_t order_ = 0;
  std::size_t liveCount_ = 0;
  Clock gameTime_;
  std::function<long long()> frame_;
};

// co_await WaitSeconds{2.2f}: game time, stands still at time scale 0.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    Scheduler::current().sleepUntilGame(h.promise().self, Scheduler::current().gameNow() + seconds);
  }
  void await_resume() const noexcept {}
};
// One frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { Scheduler::current().waitFrame(h.promise().self); }
  void await_resume() const noexcept {}
};
// Until another routine has finished.
struct WaitRoutine {
  RoutineHandle target;
  bool await_ready() const { return !Scheduler::current().running(target); }
  void await_suspend(Routine::Handle h) const { Scheduler::current().waitFor(h.promise().self, target); }
  void await_resume() const noexcept {}
};

}  // namespace ht
