#pragma once
// The replay format's promises, checked on any text: the libFuzzer target feeds it bytes, the
// unit tests a corpus of generated replays.
#include <string>
#include <string_view>

namespace kelp {

/// "" when the promises hold for `text`, else what broke. Text the reader refuses gets one short
/// error line; text it takes writes back to a text that reads as the same replay (frame by frame,
/// by runs, after skips and rewinds), and writing that again gives the same text. (A replay
/// without a scene line is written under a stand-in name: the writer refuses an empty one.)
std::string CheckReplayText(std::string_view text);

}  // namespace kelp
