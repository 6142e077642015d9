/*
 * Runs coroutines in steps: start takes the frame out of a Routine, stores it in a slot and runs
 * it to its first wait, and runDue later resumes whatever has become due. A timed or frame wait is
 * queued with the slot's index, generation and waitSeq. Stopping a routine therefore leaves its
 * queue entries in place; they no longer match and are skipped when reached. Delayed calls use the
 * same game clock and order counter but have their own heap. Until setClocks is called, time and
 * frame both read 0.
 */
#include "platform/core/routine.h"

#include <cassert>

namespace ht {

namespace {
Scheduler* gCurrent = nullptr;
// The generation fills the high half, so a reused index gets a new key: index 5, generation 2
// gives 0x200000005.
std::uint64_t ownerKey(HandleId id) { return (static_cast<std::uint64_t>(id.gen) << 32) | id.index; }
}

Scheduler& Scheduler::current() {
  assert(gCurrent && "no scheduler");
  return *gCurrent;
}
void Scheduler::setCurrent(Scheduler* s) { gCurrent = s; }

Scheduler::Scheduler() {
  recs_.emplace_back();  // slot 0 is the null handle
  gameTime_ = [] { return 0.0; };
  frame_ = [] { return 0LL; };
}

Scheduler::~Scheduler() {
  for (auto& r : recs_)
    if (r.live && r.h) r.h.destroy();
  while (!callsGame_.empty()) {
    delete callsGame_.top();
    callsGame_.pop();
  }
  if (gCurrent == this) gCurrent = nullptr;
}

void Scheduler::setClocks(Clock gameTime, std::function<long long()> frame) {
  gameTime_ = std::move(gameTime);
  frame_ = std::move(frame);
}

Scheduler::Rec* Scheduler::rec(RoutineHandle h) {
  if (h.index == 0 || h.index >= recs_.size()) return nullptr;
  Rec& r = recs_[h.index];
  // A handle dies with its routine: once slot 3 moves from generation 1 to 2, {3, 1} finds
  // nothing.
  return (r.live && r.gen == h.gen) ? &r : nullptr;
}
const Scheduler::Rec* Scheduler::rec(RoutineHandle h) const { return const_cast<Scheduler*>(this)->rec(h); }

RoutineHandle Scheduler::start(Routine r, HandleId owner) {
  Routine::Handle h = r.release();
  if (!h) return {};
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(recs_.size());
    recs_.emplace_back();
  }
  Rec& rc = recs_[index];
  rc.h = h;
  rc.owner = owner;
  rc.live = true;
  rc.waitSeq = 0;
  rc.waiters.clear();
  ++liveCount_;
  RoutineHandle self{index, rc.gen};
  // Must be set before the first resume, because the awaitables read it to know whom to wake.
  h.promise().self = self;
  if (owner.index != 0) {
    auto& mine = byOwner_[ownerKey(owner)];
    // Drops stale handles once the list reaches 16, so an owner that keeps starting short routines
    // does not grow it without end.
    if (mine.size() >= 16) std::erase_if(mine, [this](RoutineHandle r) { return !running(r); });
    mine.push_back(self);
  }
  resume(self);  // the first step runs inside the caller
  return self;
}

bool Scheduler::running(RoutineHandle h) const { return rec(h) != nullptr; }

void Scheduler::resume(RoutineHandle self) {
  Rec* r = rec(self);
  if (!r) return;
  Routine::Handle h = r->h;
  h.resume();  // may grow recs_, so r is not used after
  // The final suspend keeps the finished frame alive, so finish can still read its error and then
  // destroy it.
  if (h.done()) finish(self.index);
}

void Scheduler::finish(std::uint32_t index) {
  Rec& r = recs_[index];
  if (!r.live) return;
  if (r.h.promise().error) {
    try {
      std::rethrow_exception(r.h.promise().error);
    } catch (const StopHandler& e) {
      if (onStop) onStop(r.owner, e.what());
    }
  }
  r.h.destroy();
  r.h = nullptr;
  r.live = false;
  ++r.gen;
  --liveCount_;
  std::vector<RoutineHandle> waiters;
  waiters.swap(r.waiters);
  free_.push_back(index);
  // Waiters are queued, not resumed here, so a chain of finishing routines does not nest calls.
  for (RoutineHandle w : waiters) ready_.push_back(w);
}

void Scheduler::stop(RoutineHandle h) {
  Rec* r = rec(h);
  if (!r) return;
  // Waiters of a stopped routine stay waiting, as they would on an unfinished one.
  r->h.destroy();
  r->h = nullptr;
  r->live = false;
  ++r->gen;
  --liveCount_;
  r->waiters.clear();
  free_.push_back(h.index);
}

void Scheduler::stopOwnedBy(HandleId owner) {
  auto it = byOwner_.find(ownerKey(owner));
  if (it == byOwner_.end()) return;
  std::vector<RoutineHandle> mine = std::move(it->second);
  byOwner_.erase(it);
  for (RoutineHandle h : mine) stop(h);
}

void Scheduler::delay(HandleId owner, double seconds, std::function<void()> fn) {
  // The order number breaks ties, so calls due at the same time run in the order they were queued.
  callsGame_.push(new Call{gameNow() + seconds, order_++, owner, std::move(fn)});
}

void Scheduler::cancelDelayed(HandleId owner) {
  // Rare; rebuild the queue without the owner's calls.
  std::vector<Call*> keep;
  while (!callsGame_.empty()) {
    Call* c = callsGame_.top();
    callsGame_.pop();
    if (c->owner == owner)
      delete c;
    else
      keep.push_back(c);
  }
  for (Call* c : keep) callsGame_.push(c);
}

void Scheduler::sleepUntilGame(RoutineHandle h, double at) {
  // Raising waitSeq makes any entry from an earlier wait of this routine stale.
  if (Rec* r = rec(h)) gameQ_.push({at, order_++, h.index, h.gen, ++r->waitSeq});
}
void Scheduler::waitFrame(RoutineHandle h) {
  if (Rec* r = rec(h)) {
    frameWaits_.push_back({h, frame_(), ++r->waitSeq});
  }
}
void Scheduler::waitFor(RoutineHandle waiter, RoutineHandle target) {
  Rec* w = rec(waiter);
  Rec* t = rec(target);
  if (!w) return;
  ++w->waitSeq;
  if (t)
    t->waiters.push_back(waiter);
  else
    ready_.push_back(waiter);
}

void Scheduler::drainHeap(std::priority_queue<Wake, std::vector<Wake>, std::greater<Wake>>& q, double now) {
  while (!q.empty() && q.top().at <= now) {
    Wake w = q.top();
    q.pop();
    Rec* r = rec({w.index, w.gen});
    if (r && r->waitSeq == w.waitSeq) resume({w.index, w.gen});
    // Waiters released by this step run before the next timed wake.
    while (!ready_.empty()) {
      RoutineHandle h = ready_.back();
      ready_.pop_back();
      resume(h);
    }
  }
}

void Scheduler::drainCalls(std::priority_queue<Call*, std::vector<Call*>, CallLater>& q, double now) {
  while (!q.empty() && q.top()->at <= now) {
    Call* c = q.top();
    q.pop();
    // The call leaves the heap and is freed before it runs, so fn may itself queue or cancel
    // delayed calls.
    std::function<void()> fn = std::move(c->fn);
    delete c;
    if (fn) fn();
  }
}

void Scheduler::runDue() {
  while (!ready_.empty()) {
    RoutineHandle h = ready_.back();
    ready_.pop_back();
    resume(h);
  }
  drainHeap(gameQ_, gameNow());
  if (!frameWaits_.empty()) {
    long long frame = frame_();
    std::vector<FrameWait> waits;
    // Swapped out first, because a resumed routine may wait for another frame and append to
    // frameWaits_ during the loop.
    waits.swap(frameWaits_);
    for (const FrameWait& w : waits) {
      // A wait made in frame 10 stays queued until the frame counter reads 11.
      if (w.since >= frame) {
        frameWaits_.push_back(w);
        continue;
      }
      Rec* r = rec(w.h);
      if (r && r->waitSeq == w.waitSeq) resume(w.h);
    }
  }
  drainCalls(callsGame_, gameNow());
}

std::size_t Scheduler::waitingCount() const { return liveCount_; }

}  // namespace ht
