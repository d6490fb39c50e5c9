#pragma once
// The menu's notice panel (the home scene's notifPanel, where top-up results show) with words
// of the caller's: the limit a balance cannot pass.
namespace kelp {

class Engine;

/// Shows the notice panel with `title` and `subtitle`; false (one error line) without one.
bool ShowMenuNotice(Engine& engine, const char* title, const char* subtitle);
/// "LIMIT REACHED" / "You cannot hold more.": a purchase that would pass the largest count.
bool ShowLimitReached(Engine& engine);

}  // namespace kelp
