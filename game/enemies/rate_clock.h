#pragma once
// Rates are kept as the absolute game time of the last event. Times are stored as floats, so
// a stored time and a rate like 0.2 s are each a rounding step off the frame times; the slack
// keeps an interval that is due on a frame from slipping to the next one.

namespace kelp {

inline constexpr double kRateSlack = 1e-4;  // s, far below one frame

/// Whether `rate` seconds have passed at game time `now` since the event at `last`.
inline bool RateElapsed(double now, float last, float rate) {
    return now + kRateSlack >= static_cast<double>(last) + static_cast<double>(rate);
}

}  // namespace kelp
