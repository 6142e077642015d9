/*
 * Simulates an advert network on two lists: timed loads and queued events. Adverts hand their work
 * to AdSdk with their id, and pump later turns due loads into events and runs the queue, skipping
 * events whose advert has been unregistered. A single cover slot holds the full-screen page,
 * whether it came from a full-screen advert or a tapped banner. Callbacks keep raw pointers to
 * adverts, so the id check before each run is what stops them reaching a destroyed one.
 */
#include "platform/adsdk/adsdk.h"
#include "platform/adsdk/ad_layout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/core/log.h"

namespace ht::ads {

namespace {
constexpr const char* kNoFill = "No fill.";
constexpr const char* kNotLoaded = "The ad is not loaded.";
constexpr const char* kAlreadyShown = "The ad has already been shown.";
constexpr const char* kOtherShowing = "Another full-screen ad is already showing.";
constexpr const char* kCurrency = "USD";
// In micros, so 1000 is 0.001 of the currency.
constexpr std::int64_t kImpressionMicros = 1000;

double steadySeconds() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed, so delays and countdowns keep
  // their length.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string sizeText(AdSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }
}  // namespace

std::string_view positionName(AdPosition p) {
  switch (p) {
    case AdPosition::Top: return "top";
    case AdPosition::Bottom: return "bottom";
    case AdPosition::TopLeft: return "top-left";
    case AdPosition::TopRight: return "top-right";
    case AdPosition::BottomLeft: return "bottom-left";
    case AdPosition::BottomRight: return "bottom-right";
    case AdPosition::Center: return "center";
  }
  return "top";
}

// ---------------------------------------------------------------- full screen

FullScreenAd::FullScreenAd(std::string_view kind, std::string unit)
    : kind_(kind), unit_(std::move(unit)), id_(AdSdk::get().registerAd()) {}

// Dropping the id makes pump skip the queued callbacks that still hold this pointer, including
// results of loads not yet finished.
FullScreenAd::~FullScreenAd() { AdSdk::get().unregister(id_); }

void FullScreenAd::requestLoad() {
  Log::get().trace("ads ", kind_, " load ", unit_);
  AdSdk::get().startLoad(id_, [this](bool ok) {
    if (ok) {
      loaded_ = true;
      // A new successful load makes an advert that was already shown ready to show again.
      shown_ = false;
      Log::get().trace("ads ", kind_, " loaded ", unit_);
      onAdLoaded.emit();
    } else {
      Log::get().trace("ads ", kind_, " failed ", unit_, " ", kNoFill);
      onAdFailedToLoad.emit(AdError{kNoFill});
    }
  });
}

void FullScreenAd::show() {
  Log::get().trace("ads ", kind_, " show");
  AdSdk::get().showFullScreen(*this);
}

// Every full-screen advert passes through here on closing; without an override it gives nothing.
void FullScreenAd::grantReward() {}

InterstitialAd::InterstitialAd(std::string unitId) : FullScreenAd("interstitial", std::move(unitId)) {
  Log::get().trace("ads interstitial create ", FullScreenAd::unitId());
}

RewardedAd::RewardedAd(std::string unitId) : FullScreenAd("rewarded", std::move(unitId)) {
  Log::get().trace("ads rewarded create ", FullScreenAd::unitId());
}

void RewardedAd::grantReward() {
  // Read when the queued event runs, so a reward changed while the video was up is the one
  // granted.
  Reward r = AdSdk::get().reward_;
  Log::get().trace("ads rewarded reward ", r.type, " ", r.amount);
  onUserEarnedReward.emit(r);
}

AppOpenAd::AppOpenAd(std::string unitId) : FullScreenAd("appopen", std::move(unitId)) {}

void AppOpenAd::load(std::string unitId, ScreenOrientation orientation, const AdRequest&,
                     LoadCallback done) {
  Log::get().trace("ads appopen load ", unitId, " ",
                   orientation == ScreenOrientation::Portrait ? "portrait" : "landscape");
  // No advert exists yet, so the load uses id 0 and its result is always delivered.
  AdSdk::get().startLoad(0, [unit = std::move(unitId), done = std::move(done)](bool ok) {
    if (ok) {
      auto ad = std::make_shared<AppOpenAd>(unit);
      ad->loaded_ = true;
      Log::get().trace("ads appopen loaded ", unit);
      // Ownership passes to the callback; without one the new advert is destroyed at once.
      if (done) done(std::move(ad), nullptr);
    } else {
      Log::get().trace("ads appopen failed ", unit, " ", kNoFill);
      // Lives on the stack: the callback must copy the error if it needs it after returning.
      AdError e{kNoFill};
      if (done) done(nullptr, &e);
    }
  });
}

// ---------------------------------------------------------------- banner

BannerView::BannerView(std::string unitId, AdSize size, AdPosition position)
    : unit_(std::move(unitId)), size_(size), position_(position), id_(AdSdk::get().registerAd()) {
  // Registers a raw pointer, which the destructor has to remove. The order of this list also
  // decides which banner a tap reaches first.
  AdSdk::get().banners_.push_back(this);
  Log::get().trace("ads banner create ", unit_, " ", sizeText(size_), " ", positionName(position_));
}

BannerView::~BannerView() {
  AdSdk& sdk = AdSdk::get();
  sdk.unregister(id_);
  sdk.banners_.erase(std::remove(sdk.banners_.begin(), sdk.banners_.end(), this), sdk.banners_.end());
}

void BannerView::loadAd(const AdRequest&) {
  Log::get().trace("ads banner load ", unit_);
  if (destroyed_) return;
  AdSdk::get().startLoad(id_, [this](bool ok) {
    if (ok) {
      loaded_ = true;
      Log::get().trace("ads banner loaded ", unit_);
      onAdLoaded.emit();
    } else {
      Log::get().trace("ads banner failed ", unit_, " ", kNoFill);
      onAdFailedToLoad.emit(AdError{kNoFill});
    }
  });
}

void BannerView::show() {
  Log::get().trace("ads banner show ", unit_);
  // May be called before the load finishes; the wish is remembered and visible() turns true once
  // the banner is loaded.
  shown_ = true;
}

void BannerView::hide() {
  Log::get().trace("ads banner hide ", unit_);
  shown_ = false;
}

void BannerView::destroy() {
  Log::get().trace("ads banner destroy ", unit_);
  destroyed_ = true;
  // Cancels delivery of pending results and events. The object stays in banners_ until its
  // destructor, where unregistering a second time changes nothing.
  AdSdk::get().unregister(id_);
}

void BannerView::click() {
  Log::get().trace("ads banner click");
  AdSdk& sdk = AdSdk::get();
  if (!visible() || sdk.fullScreenShowing()) return;
  // Copied by value because the banner may be gone when its page closes. The closed event is then
  // queued under a dead id and skipped, without this being touched.
  const int id = id_;
  sdk.openCover(
      id,
      [this, id] {
        AdSdk::get().enqueue(id, [this] {
          Log::get().trace("ads banner closed");
          onAdClosed.emit();
        });
      },
      AdSdk::CoverPage{"banner", unit_, sdk.now()});
  sdk.enqueue(id, [this] {
    Log::get().trace("ads banner opened");
    onAdOpening.emit();
  });
}

// ---------------------------------------------------------------- sdk

AdSdk& AdSdk::get() {
  static AdSdk sdk;
  return sdk;
}

void AdSdk::initialize(std::function<void()> done) {
  Log::get().trace("ads initialize");
  enqueue(0, [done = std::move(done)] {
    Log::get().trace("ads initialized");
    if (done) done();
  });
}

std::optional<int> AdSdk::parseFill(std::string_view text) {
  // Only the word gives "never", since 0 is refused below. At most nine digits are accepted, so
  // the largest value, 999999999, fits an int; "12" builds up as 1, then 1 * 10 + 2.
  if (text == "always") return kFillAlways;
  if (text == "never") return kFillNever;
  if (text.empty() || text.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1) return std::nullopt;
  return n;
}

void AdSdk::setFill(int everyNth) {
  // Negative values become 0, meaning no load succeeds. Since the count restarts, setFill(3) lets
  // the third load finished from now succeed.
  fillEvery_ = std::max(everyNth, 0);
  loadCount_ = 0;
}

void AdSdk::configure(const Settings& s) {
  const std::string fill = s.text("ads.fill", "always");
  // Text that does not parse is logged and leaves the current fill rate in place.
  if (auto f = parseFill(fill))
    setFill(*f);
  else
    Log::get().error("ads.fill must be always, never or a whole number, not ", fill);

  const double delay = s.number("ads.loadDelay", 1.0);
  // A negative, infinite or NaN delay falls back to one second.
  loadDelay_ = (std::isfinite(delay) && delay >= 0) ? delay : 1.0;

  const std::string close = s.text("ads.autoClose", "never");
  const double after = s.number("ads.autoClose", kNever);
  // The word is checked as text, so it wins whatever number it reads as. Zero is accepted and
  // closes a cover at the next pump.
  autoClose_ = (close != "never" && after >= 0 && !std::isnan(after)) ? after : kNever;

  reward_.type = s.text("ads.rewardType", reward_.type);
  reward_.amount = s.number("ads.rewardAmount", reward_.amount);
}

void AdSdk::setClock(std::function<double()> clock) { clock_ = std::move(clock); }

double AdSdk::now() const { return clock_ ? clock_() : steadySeconds(); }

void AdSdk::unregister(int id) { live_.erase(std::remove(live_.begin(), live_.end(), id), live_.end()); }

int AdSdk::registerAd() {
  // Incremented before use, so ids start at 1 and 0 stays free for work not tied to an advert.
  live_.push_back(++nextId_);
  return nextId_;
}

bool AdSdk::alive(int id) const {
  return id == 0 || std::find(live_.begin(), live_.end(), id) != live_.end();
}

void AdSdk::startLoad(int id, std::function<void(bool ok)> finish) {
  // The due time is fixed here, so a later change of delay affects only later loads. The sequence
  // number settles ties.
  loads_.push_back(Load{now() + loadDelay_, ++loadSeq_, id, std::move(finish)});
}

void AdSdk::enqueue(int id, std::function<void()> run) { queue_.push_back(Queued{id, std::move(run)}); }

void AdSdk::openCover(int id, std::function<void()> close, CoverPage page) {
  // With autoClose_ at kNever the sum is infinite, so the time never comes.
  cover_ = Cover{id, std::move(close), now() + autoClose_, std::move(page)};
  // As on a phone: the covered app loses focus, then is paused.
  enqueue(0, [] {
    App& app = App::current();
    app.setFocus(false);
    app.setPaused(true);
  });
}

void AdSdk::showFullScreen(FullScreenAd& ad) {
  // The first reason that applies is the one reported. An advert refused because of another cover
  // is not marked as shown and can be tried again.
  const char* problem = !ad.loaded_ ? kNotLoaded : ad.shown_ ? kAlreadyShown : cover_ ? kOtherShowing : nullptr;
  const int id = ad.id_;
  FullScreenAd* p = &ad;
  if (problem) {
    enqueue(id, [p, msg = std::string(problem)] {
      Log::get().trace("ads ", p->kind_, " show failed ", msg);
      p->onAdFailedToShow.emit(AdError{msg});
    });
    return;
  }
  // Set at once rather than in the queued event, so a second show() before the next pump is
  // refused.
  ad.shown_ = true;
  // A rewarded video shown at 100 s with a 5 s countdown can be closed from its page at 105 s;
  // other kinds at once.
  const double wait = ad.kind_ == "rewarded" ? rewardedCountdown_ : 0.0;
  openCover(
      id,
      [p, id] {
        AdSdk& sdk = AdSdk::get();
        // Reward and closed are separate entries, each checked on its own: if a reward handler
        // destroys the advert, its closed event is dropped.
        sdk.enqueue(id, [p] { p->grantReward(); });
        sdk.enqueue(id, [p] {
          Log::get().trace("ads ", p->kind_, " closed");
          p->onAdClosed.emit();
        });
      },
      CoverPage{ad.kind_, ad.unit_, now() + wait});
  // Queued after the focus loss and pause from openCover, so handlers of the opened event run with
  // the app already paused.
  enqueue(id, [p] {
    Log::get().trace("ads ", p->kind_, " opened");
    p->onAdOpening.emit();
  });
  enqueue(id, [p] {
    Log::get().trace("ads ", p->kind_, " impression");
    p->onAdImpressionRecorded.emit();
  });
  enqueue(id, [p] {
    Log::get().trace("ads ", p->kind_, " paid ", kCurrency, " ", kImpressionMicros);
    p->onPaidEvent.emit(AdValue{kCurrency, kImpressionMicros});
  });
}

bool AdSdk::closeFullScreen() {
  if (!cover_) return false;
  // The slot is emptied before close runs, so the SDK already reports no cover. The closing events
  // come first in the queue, then the app resumes in the reverse order of openCover.
  Cover c = std::move(*cover_);
  cover_.reset();
  if (c.close) c.close();
  enqueue(0, [] {
    App& app = App::current();
    app.setPaused(false);
    app.setFocus(true);
  });
  return true;
}

std::optional<AdSdk::CoverPage> AdSdk::coverPage() const {
  if (!cover_) return std::nullopt;
  return cover_->page;
}

int AdSdk::closeCountdown() const {
  if (!cover_) return 0;
  const double left = cover_->page.closableAt - now();
  // 4.2 seconds left counts as 5, so 0 appears only once the button works.
  return left > 0 ? static_cast<int>(std::ceil(left)) : 0;
}

std::vector<const BannerView*> AdSdk::visibleBanners() const {
  std::vector<const BannerView*> out;
  for (const BannerView* b : banners_)
    if (b->visible()) out.push_back(b);
  return out;
}

bool AdSdk::tap(float x, float y, int width, int height) {
  if (cover_) {
    if (closeCountdown() == 0 && pageLayout(width, height).closeButton.contains(x, y)) closeFullScreen();
    // Taps outside the close button, or before the countdown ends, are swallowed too, so nothing
    // under the page reacts.
    return true;
  }
  // The last made is drawn last, so it is the one on top.
  for (auto it = banners_.rbegin(); it != banners_.rend(); ++it) {
    BannerView& b = **it;
    if (b.visible() && bannerRect(b.size(), b.position(), width, height).contains(x, y)) {
      b.click();
      return true;
    }
  }
  return false;
}

void AdSdk::pump() {
  const double t = now();
  std::vector<Load> due;
  for (auto it = loads_.begin(); it != loads_.end();) {
    if (it->due <= t) {
      due.push_back(std::move(*it));
      it = loads_.erase(it);
    } else {
      ++it;
    }
  }
  // Loads are stored in the order they were started, but the delay can change between them, so
  // they are sorted by due time before being counted.
  std::sort(due.begin(), due.end(),
            [](const Load& a, const Load& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  for (auto& l : due) {
    ++loadCount_;
    // The count covers finished loads, not started ones: with fillEvery_ at 3, loads 3, 6 and 9
    // succeed. The test for zero also prevents a division by zero.
    const bool ok = fillEvery_ > 0 && loadCount_ % fillEvery_ == 0;
    enqueue(l.id, [finish = std::move(l.finish), ok] { finish(ok); });
  }

  // Done before the queue is swapped, so the closing events go out in this same pump.
  if (cover_ && t >= cover_->autoAt) closeFullScreen();

  // Events raised by handlers wait for the next pump, so a handler that reacts
  // to a failure by trying again cannot spin here.
  std::vector<Queued> batch;
  batch.swap(queue_);
  for (auto& q : batch)
    if (alive(q.id)) q.run();
}

void AdSdk::reset() {
  loads_.clear();
  queue_.clear();
  // Dropped without running its close callback, so no closed event or focus change is queued.
  // live_, banners_ and nextId_ are kept, since existing adverts stay registered.
  cover_.reset();
  clock_ = nullptr;
  loadSeq_ = 0;
  loadCount_ = 0;
  fillEvery_ = kFillAlways;
  loadDelay_ = 1.0;
  autoClose_ = kNever;
  reward_ = Reward{"coins", 50};
  rewardedCountdown_ = kRewardedCountdown;
}

}  // namespace ht::ads
