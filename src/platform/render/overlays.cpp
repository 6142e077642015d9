/*
 * Turns the state of the minimap and of the ad SDK into painter calls, all in window pixels.
 * Positions come from layout helpers; shapes are then issued from back to front, since the painter
 * keeps call order and has no depth. Nothing reaches the screen from here: the caller brackets
 * these calls with the painter's begin and end, and draws the adverts after the minimap if they
 * are to cover it.
 */
#include "platform/render/overlays.h"

#include <cmath>
#include <string>

#include "platform/adsdk/ad_layout.h"
#include "platform/adsdk/adsdk.h"
#include "platform/minimap/minimap_view.h"
#include "platform/render/painter_2d.h"

namespace ht::render {

namespace {

const glm::vec4 kMapGround{0.16f, 0.24f, 0.18f, 0.78f};
const glm::vec4 kMapBorder{0.95f, 0.95f, 0.90f, 0.90f};
const glm::vec4 kMapArrow{0.30f, 0.80f, 1.00f, 1.0f};
const glm::vec4 kMapTarget{0.95f, 0.20f, 0.15f, 1.0f};

const glm::vec4 kAdFill{0.98f, 0.97f, 0.92f, 1.0f};
const glm::vec4 kAdBorder{0.20f, 0.45f, 0.85f, 1.0f};
const glm::vec4 kAdInk{0.12f, 0.12f, 0.14f, 1.0f};
const glm::vec4 kAdBadge{0.98f, 0.78f, 0.15f, 1.0f};
const glm::vec4 kPageFill{0.07f, 0.08f, 0.11f, 1.0f};
const glm::vec4 kPageInk{0.96f, 0.96f, 0.96f, 1.0f};
const glm::vec4 kPageDim{0.60f, 0.62f, 0.68f, 1.0f};
const glm::vec4 kCloseReady{0.96f, 0.96f, 0.96f, 1.0f};
const glm::vec4 kCloseWaiting{0.35f, 0.36f, 0.40f, 1.0f};

std::string pageTitle(const std::string& kind) {
  if (kind == "interstitial") return "Interstitial ad";
  if (kind == "rewarded") return "Rewarded video ad";
  if (kind == "appopen") return "App open ad";
  return "Advertiser's page";
}

}  // namespace

void drawMinimap(Painter2d& p, const Engine& e, int width, int height) {
  const auto v = minimapView(e, width, height);
  if (!v) return;
  p.rect(v->x, v->y, v->size, v->size, kMapGround);
  p.outline(v->x, v->y, v->size, v->size, std::max(2.0f, v->size / 80), kMapBorder);
  // Radius of a target: a 200-pixel map gives 5, and 3.5 for one held at the edge. The floor of 3
  // keeps targets visible on a tiny map.
  const float dot = std::max(3.0f, v->size / 40);
  for (const MinimapView::Dot& d : v->targets) p.disc(d.at, d.onEdge ? dot * 0.7f : dot, kMapTarget);
  if (v->hasPlayer) {
    // Always pointing up: the map turns with the player.
    const float a = std::max(6.0f, v->size / 18);
    const glm::vec2 c = v->centre;
    // The two halves share the line from the tip to a notch in the tail. Window y grows downwards,
    // so the negative y is the tip that points up.
    p.triangle(c + glm::vec2(0, -a), c + glm::vec2(a * 0.7f, a * 0.8f), c + glm::vec2(0, a * 0.35f), kMapArrow);
    p.triangle(c + glm::vec2(0, -a), c + glm::vec2(0, a * 0.35f), c + glm::vec2(-a * 0.7f, a * 0.8f), kMapArrow);
  }
}

void drawAdverts(Painter2d& p, int width, int height) {
  using namespace ht::ads;
  AdSdk& sdk = AdSdk::get();
  const float s = dpScale(width, height);
  for (const BannerView* b : sdk.visibleBanners()) {
    const PixelRect r = bannerRect(b->size(), b->position(), width, height);
    p.rect(r.x, r.y, r.w, r.h, kAdFill);
    p.outline(r.x, r.y, r.w, r.h, std::max(1.0f, std::round(2 * s)), kAdBorder);
    // The "Ad" badge every network puts in a corner.
    const float badge = std::round(14 * s);
    p.rect(r.x, r.y, badge * 1.6f, badge, kAdBadge);
    p.text("Ad", r.x + badge * 0.8f, r.y + badge / 2, badge * 0.75f, kAdInk);
    const std::string size = std::to_string(b->size().width) + "x" + std::to_string(b->size().height);
    // Capped by the banner's height so that two lines fit: 50 pixels high at scale 1 gives 14,
    // with the lines centred 8.4 above and below the middle.
    const float line = std::min(r.h * 0.28f, 16 * s);
    p.text("Test ad " + size, r.x + r.w / 2, r.y + r.h / 2 - line * 0.6f, line, kAdInk);
    p.text(b->unitId(), r.x + r.w / 2, r.y + r.h / 2 + line * 0.6f, line * 0.7f, kAdBorder);
  }

  const auto page = sdk.coverPage();
  if (!page) return;
  const PageLayout l = pageLayout(width, height);
  p.rect(l.page.x, l.page.y, l.page.w, l.page.h, kPageFill);
  const float big = 28 * s, small = 14 * s;
  p.text(pageTitle(page->kind), l.label.x + l.label.w / 2, l.label.y + l.label.h * 0.3f, big, kPageInk);
  p.text(page->unit, l.label.x + l.label.w / 2, l.label.y + l.label.h * 0.62f, small, kPageDim);
  // Read once, so that the reward line, the button's colour and its content agree within the
  // frame.
  const int wait = sdk.closeCountdown();
  if (wait > 0)
    p.text("Reward in " + std::to_string(wait) + " s", l.label.x + l.label.w / 2, l.label.y + l.label.h * 0.88f,
           small, kPageDim);

  // The close button: a countdown until it works, then a cross.
  const PixelRect c = l.closeButton;
  const glm::vec2 mid{c.x + c.w / 2, c.y + c.h / 2};
  p.disc(mid, c.w / 2, wait > 0 ? kCloseWaiting : kCloseReady);
  if (wait > 0) {
    p.text(std::to_string(wait), mid.x, mid.y, c.h * 0.55f, kPageInk);
  } else {
    const float k = c.w * 0.22f, t = std::max(1.5f, c.w * 0.06f);
    // Half-thickness vectors, each perpendicular to the bar it widens, hence the swap below. A
    // button 50 wide gives k = 11 and t = 3: bars 6 thick and about 31 long, in the page's own
    // colour.
    const glm::vec2 d1 = glm::normalize(glm::vec2(1, 1)) * t, d2 = glm::normalize(glm::vec2(1, -1)) * t;
    auto bar = [&](glm::vec2 a, glm::vec2 b, glm::vec2 n) {
      p.triangle(a - n, b - n, b + n, kPageFill);
      p.triangle(a - n, b + n, a + n, kPageFill);
    };
    bar(mid + glm::vec2(-k, -k), mid + glm::vec2(k, k), d2);
    bar(mid + glm::vec2(-k, k), mid + glm::vec2(k, -k), d1);
  }
}

}  // namespace ht::render
