/*
 * Drives the ad service once a frame and draws its state through the overlay. The first call to
 * Ads makes the persistent presenter; from then on LateUpdate passes presses to the service,
 * advances its clock, matches the engine's time and input holds to it, and draws. The service
 * keeps the state of the ads, and the presenter itself remembers only whether it holds the engine.
 */
#include "game/ads/ad_presenter.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/overlay.h"
#include "game/flow/game_context.h"

namespace kelp {

namespace {

struct PresenterSlot {
    Ref<GameObject> object;
};

constexpr Color kBackdrop{0.02f, 0.06f, 0.13f, 0.97f};
constexpr Color kButton{0.14f, 0.42f, 0.52f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kFaint{0.75f, 0.85f, 0.9f, 1};
constexpr Color kTestTag{1, 0.84f, 0.36f, 1};
constexpr Color kInk{0.05f, 0.05f, 0.08f, 1};

// The frames must not be empty, which both callers check, since the index is taken modulo their
// number. At 10 frames a second and 2.35 seconds elapsed the index is 23, which in a loop of 8
// frames is frame 7.
const std::string& FrameAt(const AdOnScreen& ad) {
    size_t i = static_cast<size_t>(std::floor(ad.elapsed * ad.framesPerSecond));
    return ad.frames[i % ad.frames.size()];
}

void Button(Engine& engine, const AdPresenter::Box& b, const std::string& label) {
    Overlay::FillRect(engine, b.x, b.y, b.w, b.h, kButton);
    Overlay::DrawText(engine, label, b.x + b.w / 2, b.y + b.h / 2, 12, kWhite);
}

}  // namespace

// Asking for the service makes the presenter first, because it is the presenter that advances and
// draws the ads.
AdService& Ads(Engine& engine) {
    auto& slot = engine.slots().Get<PresenterSlot>();
    if (!slot.object) {
        GameObject* o = engine.CreateObject("Ad Presenter");
        o->AddComponent<AdPresenter>();
        engine.MarkPersistent(o);
        slot.object = o;
    }
    return *Services(engine).ads;
}

void AdPresenter::HandleInput(AdService& ads) {
    const AdOnScreen* ad = ads.FullScreen();
    if (!ad) return;
    const InputFrame& in = engine().rawInput();
    for (const auto& p : in.pointer) {
        if (p.type != PointerEvent::Type::Down) continue;
        // The button boxes have their origin at the bottom, so the pointer's y is turned over
        // before the test.
        const float x = p.x, y = Camera::kScreenHeight - p.y;
        // Returns at once after a skip or close, since `ad` may no longer be what is on screen.
        if (ad->Skippable() && kSkipBox.Contains(x, y)) return ads.Skip();
        if (ad->Closable() && kCloseBox.Contains(x, y)) return ads.Close();
        ads.Click();
    }
    // Keys press the one button there is; Escape and Back do nothing: the ad runs its course.
    if (in.Pressed(Key::Enter) || in.Pressed(Key::Space)) {
        if (ad->Closable())
            ads.Close();
        else if (ad->Skippable())
            ads.Skip();
    }
}

void AdPresenter::LateUpdate() {
    AdService& ads = *Services(engine()).ads;
    HandleInput(ads);
    // Unscaled time, because the presenter holds game time while a full-screen ad is up and the ad
    // must still run on.
    ads.Advance(engine().time().unscaledDeltaTime);
    // Asked for again after the input and the advance, as either may have ended the ad.
    const AdOnScreen* ad = ads.FullScreen();
    // The holds change only when an ad appears or goes, not on every frame.
    if (holding_ != (ad != nullptr)) {
        holding_ = ad != nullptr;
        engine().HoldTime(this, holding_);
        engine().HoldInput(this, holding_);
    }
    // The banner is drawn first, so that a full-screen ad covers it.
    if (const AdOnScreen* banner = ads.Banner()) DrawBanner(*banner, ads.bannerPosition());
    if (ad) DrawFullScreen(*ad);
}

void AdPresenter::OnDestroy() {
    // Released whatever the state, so that the engine is not left held by a presenter that is
    // gone.
    engine().HoldTime(this, false);
    engine().HoldInput(this, false);
    holding_ = false;
}

void AdPresenter::DrawFullScreen(const AdOnScreen& ad) {
    Engine& e = engine();
    const float W = Camera::kScreenWidth, H = Camera::kScreenHeight;
    Overlay::Fill(e, kBackdrop);
    if (!ad.frames.empty()) {
        SpriteRef sprite = e.assets().Get<Sprite>(FrameAt(ad));
        float w = 224, h = 126;
        if (sprite && sprite->width > 0 && sprite->height > 0) {
            // Whole-number scales only. A 100 by 50 sprite fits 2.24 times and is drawn at 200 by
            // 100; one larger than the area gives 0 and is drawn at the full 224 by 126.
            const float scale = std::floor(std::min(w / sprite->width, h / sprite->height));
            if (scale >= 1) {
                w = sprite->width * scale;
                h = sprite->height * scale;
            }
        }
        Overlay::DrawSprite(e, sprite, (W - w) / 2, 150 - h / 2 + 10, w, h, kWhite);
    }
    Overlay::DrawText(e, ad.headline, W / 2, 62, 14, kWhite);
    if (ad.testMode) {
        Overlay::FillRect(e, 8, H - 24, 64, 16, kTestTag);
        Overlay::DrawText(e, "TEST AD", 40, H - 16, 10, kInk);
    }
    // Rounded up when shown, so 4.2 seconds left reads as 5 and the countdown does not reach 0
    // early.
    const double left = std::max(0.0, ad.length - ad.elapsed);
    if (ad.kind == AdKind::Rewarded) {
        const std::string status =
            left > 0 ? "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s"
                     : "Reward earned!";
        Overlay::DrawText(e, status, W - 60, H - 16, 10, kFaint);
        if (ad.Skippable()) Button(e, kSkipBox, "Skip");
    } else if (!ad.Closable()) {
        const double wait = std::max(0.0, ad.closeAfter - ad.elapsed);
        Overlay::DrawText(e, "Close in " + std::to_string(static_cast<int>(std::ceil(wait))),
                          kCloseBox.x + kCloseBox.w / 2, kCloseBox.y + kCloseBox.h / 2, 10, kFaint);
    }
    if (ad.Closable()) Button(e, kCloseBox, "Close");
}

void AdPresenter::DrawBanner(const AdOnScreen& ad, BannerPosition position) {
    Engine& e = engine();
    const float W = Camera::kScreenWidth, H = Camera::kScreenHeight;
    const float w = 320, h = 28;
    const int p = static_cast<int>(position);
    // Positions 0 to 2 are the top row, 3 to 5 the bottom row and 6 the middle of the screen. 6
    // needs its own case because 6 % 3 would put it on the left; 5 gives column 2 and y 2, the
    // bottom right.
    const int column = p == 6 ? 1 : p % 3;  // left, centre, right
    const float x = column == 0 ? 2 : column == 1 ? (W - w) / 2 : W - w - 2;
    const float y = p == 6 ? (H - h) / 2 : p < 3 ? H - h - 2 : 2;
    Overlay::FillRect(e, x, y, w, h, kBackdrop);
    if (!ad.frames.empty()) {
        SpriteRef sprite = e.assets().Get<Sprite>(FrameAt(ad));
        float sw = h - 4, sh = h - 4;
        // Keeps the sprite's proportions at a height of 24: a 64 by 32 sprite becomes 48 wide. The
        // width is capped at 96 when drawn.
        if (sprite && sprite->height > 0) sw = sh * sprite->width / sprite->height;
        Overlay::DrawSprite(e, sprite, x + 4, y + 2, std::min(sw, 96.0f), sh, kWhite);
    }
    Overlay::DrawText(e, ad.headline, x + w / 2 + 40, y + h / 2, 10, kWhite);
    if (ad.testMode) Overlay::DrawText(e, "TEST AD", x + w - 28, y + h - 7, 7, kTestTag);
}

}  // namespace kelp
