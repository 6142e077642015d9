#pragma once
// Stand-in for the mobile advertising SDK: it behaves like a real ad network
// seen from the game. Loads finish later (a delay of real time) and may fail,
// every result and every advert event is queued and delivered between frames
// by AdSdk::pump (never inside the caller), a full-screen advert covers the
// game and takes the app's focus until it is closed, and every call and event
// shows in the trace as "ads ...". Main thread only.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ht {
class Settings;
}

namespace ht::ads {

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
// "top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right", "center".
std::string_view positionName(AdPosition p);

struct AdSize {
  int width = 320;
  int height = 50;
  friend bool operator==(const AdSize&, const AdSize&) = default;
};
inline constexpr AdSize kBannerSize{320, 50};
inline constexpr AdSize kMediumRectangle{300, 250};

enum class ScreenOrientation { Portrait, Landscape };

// A request carries no options in this game.
struct AdRequest {};

// Load errors and show errors alike.
struct AdError {
  std::string message;
};

struct Reward {
  std::string type;
  double amount = 0;
};

// What an impression earned.
struct AdValue {
  std::string currencyCode;
  std::int64_t value = 0;  // micros of the currency
};

// A list of handlers, called in subscription order. A handler may destroy the
// advert that raised the event (the ad manager replaces its adverts from inside
// their closed handlers), so emit touches nothing of the owner after calling.
template <class... A>
class AdEvent {
 public:
  using Handler = std::function<void(const A&...)>;
  void subscribe(Handler h) { handlers_.push_back(std::move(h)); }
  AdEvent& operator+=(Handler h) {
    subscribe(std::move(h));
    return *this;
  }
  std::size_t handlerCount() const { return handlers_.size(); }
  void emit(const A&... a) const {
    const auto copy = handlers_;
    for (const auto& h : copy)
      if (h) h(a...);
  }

 private:
  std::vector<Handler> handlers_;
};

// Common part of interstitial, rewarded and app-open adverts. An advert can be
// shown once; showing covers the game until AdSdk::closeFullScreen (the script
// command "ad close") or the auto-close time.
class FullScreenAd {
 public:
  virtual ~FullScreenAd();
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  const std::string& unitId() const { return unit_; }
  bool isLoaded() const { return loaded_ && !shown_; }
  // Not loaded, already shown, or another full-screen advert on screen: a
  // failed-to-show event follows instead.
  void show();

  AdEvent<> onAdLoaded;
  AdEvent<AdError> onAdFailedToLoad;
  AdEvent<> onAdOpening;  // app-open: full-screen content presented
  AdEvent<> onAdClosed;   // app-open: full-screen content dismissed
  AdEvent<AdError> onAdFailedToShow;  // app-open: failed to present
  AdEvent<> onAdImpressionRecorded;
  AdEvent<AdValue> onPaidEvent;

 protected:
  FullScreenAd(std::string_view kind, std::string unit);
  void requestLoad();
  virtual void grantReward();  // on close, before the closed event

 private:
  friend class AdSdk;
  friend class AppOpenAd;
  std::string kind_;  // trace word: interstitial, rewarded, appopen
  std::string unit_;
  int id_ = 0;
  bool loaded_ = false;
  bool shown_ = false;
};


class InterstitialAd : public FullScreenAd {
 public:
  explicit InterstitialAd(std::string unitId);
  void loadAd(const AdRequest& = {}) { requestLoad(); }
};

// Grants its reward (onUserEarnedReward) before it closes.
class RewardedAd : public FullScreenAd {
 public:
  explicit RewardedAd(std::string unitId);
  void loadAd(const AdRequest& = {}) { requestLoad(); }
  AdEvent<Reward> onUserEarnedReward;

 private:
  void grantReward() override;
};

class AppOpenAd : public FullScreenAd {
 public:
  // Exactly one of the two is set.
  using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd> ad, const AdError* error)>;
  // The callback runs later, from AdSdk::pump.
  static void load(std::string unitId, ScreenOrientation orientation, const AdRequest& request,
                   LoadCallback done);
  explicit AppOpenAd(std::string unitId);  // made by load; public for make_shared
};

// Appears at its position once loaded, unless hidden; hide and show change
// only the visibility. A tap (click) opens the advertiser's page over the game
// like a full-screen advert: opening now, closed when that page is closed.
class BannerView {
 public:
  BannerView(std::string unitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  void loadAd(const AdRequest& = {});
  void show();
  void hide();
  void destroy();  // gone for good: no more events, never visible
  void click();    // the user taps the loaded, visible banner

  bool isLoaded() const { return loaded_; }
  bool visible() const { return loaded_ && shown_ && !destroyed_; }
  const std::string& unitId() const { return unit_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }

  AdEvent<> onAdLoaded;
  AdEvent<AdError> onAdFailedToLoad;
  AdEvent<> onAdOpening;
  AdEvent<> onAdClosed;
  AdEvent<AdValue> onPaidEvent;

 private:
  friend class AdSdk;
  std::string unit_;
  AdSize size_;
  AdPosition position_;
  int id_ = 0;
  bool loaded_ = false;
  bool shown_ = true;
  bool destroyed_ = false;
};

class AdSdk {
 public:
  static constexpr double kNever = std::numeric_limits<double>::infinity();
  // fill: every Nth load succeeds; 1 always, 0 never.
  static constexpr int kFillAlways = 1;
  static constexpr int kFillNever = 0;

  static AdSdk& get();

  // The callback runs later, from pump.
  void initialize(std::function<void()> done = {});

  // Reads ads.fill, ads.loadDelay, ads.autoClose, ads.rewardType,
  // ads.rewardAmount; absent keys keep the defaults.
  void configure(const Settings& s);
  // "always", "never" or a whole number N >= 1 (every Nth load succeeds).
  static std::optional<int> parseFill(std::string_view text);
  void setFill(int everyNth);  // restarts the count of loads
  int fill() const { return fillEvery_; }
  void setLoadDelay(double seconds) { loadDelay_ = seconds; }
  double loadDelay() const { return loadDelay_; }
  void setAutoClose(double seconds) { autoClose_ = seconds; }  // kNever: only closeFullScreen
  double autoClose() const { return autoClose_; }
  void setReward(Reward r) { reward_ = std::move(r); }

  // Real time in seconds; steady_clock unless replaced (tests).
  void setClock(std::function<double()> clock);  // empty restores steady_clock
  double now() const;

  // Between frames, on the main thread: finishes the loads whose time has
  // come, closes an advert past its auto-close time, then delivers every
  // queued event in order (also those queued by handlers meanwhile).
  void pump();

  // An advert (or a tapped banner's page) covers the game.
  bool fullScreenShowing() const { return cover_.has_value(); }
  // Closes it (closed event and focus regained follow from pump); false when
  // none. This is the script's "ad close", which does not wait for a countdown.
  bool closeFullScreen();

  // A rewarded video can be closed from its page only this many seconds (real
  // time, the SDK's clock) after it appeared, as the networks make users watch.
  static constexpr double kRewardedCountdown = 5.0;
  void setRewardedCountdown(double seconds) { rewardedCountdown_ = seconds; }
  double rewardedCountdown() const { return rewardedCountdown_; }

  // The page that covers the game, as the screen shows it.
  struct CoverPage {
    std::string kind;  // interstitial, rewarded, appopen, or banner (a tapped banner's page)
    std::string unit;
    double closableAt = 0;  // SDK clock: its close button works from then on
  };
  std::optional<CoverPage> coverPage() const;
  // Whole seconds until the page's close button works, rounded up; 0 when it
  // works now (or nothing covers the game).
  int closeCountdown() const;

  // Banner views on screen now, in the order they were made.
  std::vector<const BannerView*> visibleBanners() const;

  // A tap at window pixel (x, y), top-left origin, in a width x height window.
  // The adverts are on top, so they see it first: a page covering the game
  // takes every tap (its close button closes it once the countdown is over,
  // exactly as closeFullScreen), a visible banner opens its page. False when
  // the tap is not theirs and goes on to the game.
  bool tap(float x, float y, int width, int height);

  std::size_t pendingLoads() const { return loads_.size(); }
  std::size_t queuedEvents() const { return queue_.size(); }

  // Forgets queued events, loads and the cover; settings back to defaults.
  void reset();

 private:
  friend class FullScreenAd;
  friend class RewardedAd;
  friend class AppOpenAd;
  friend class BannerView;
  struct Load {
    double due;
    long seq;
    int id;  // 0: not tied to an advert
    std::function<void(bool ok)> finish;
  };
  struct Queued {
    int id;  // 0: not tied to an advert
    std::function<void()> run;
  };
  struct Cover {
    int id;
    std::function<void()> close;  // queues the closing events
    double autoAt;
    CoverPage page;
  };
  int registerAd();
  void unregister(int id);
  bool alive(int id) const;
  void startLoad(int id, std::function<void(bool ok)> finish);
  void enqueue(int id, std::function<void()> run);
  void showFullScreen(FullScreenAd& ad);
  void openCover(int id, std::function<void()> close, CoverPage page);

  std::function<double()> clock_;
  std::vector<Load> loads_;
  std::vector<Queued> queue_;
  std::vector<int> live_;
  std::optional<Cover> cover_;
  std::vector<BannerView*> banners_;  // every live view, in the order made
  int nextId_ = 0;
  long loadSeq_ = 0;
  long loadCount_ = 0;
  int fillEvery_ = kFillAlways;
  double loadDelay_ = 1.0;
  double autoClose_ = kNever;
  Reward reward_{"coins", 50};
  double rewardedCountdown_ = kRewardedCountdown;
};

}  // namespace ht::ads
