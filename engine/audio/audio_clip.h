#pragma once
// A sound, by name. The audio backend turns the name into samples.
#include <memory>
#include <string>

namespace kelp {

struct AudioClip {
    std::string name;
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

}  // namespace kelp
