#pragma once
// Assets the renderer and the animator use, by name: sprites (pictures in the atlas), animator
// controllers (state machines over clips) and fonts. Loaders fill them in; headless game logic
// that installs no loader gets an asset that is only its name.
#include <memory>
#include <string>
#include <vector>

namespace kelp {

struct Sprite {
    std::string name;
    int width = 0, height = 0;           // pixels
    float pivotX = 0.5f, pivotY = 0.5f;  // 0..1 from the bottom left
    float pixelsPerUnit = 16;
    int atlasX = 0, atlasY = 0;  // where it sits in the atlas (pixels)
    bool placeholder = false;    // the name was not found; drawn as a magenta box
};
using SpriteRef = std::shared_ptr<const Sprite>;

/// A frame list played at a fixed rate, with named events at clip times.
struct AnimationClip {
    struct Event {
        float time = 0;  // seconds from the clip's start
        std::string name;
    };
    std::string name;
    std::vector<SpriteRef> frames;
    float fps = 10;
    bool loop = true;
    std::vector<Event> events;  // sorted by time

    float length() const { return fps > 0 ? static_cast<float>(frames.size()) / fps : 0; }
};

/// A state machine over clips, driven by named float, bool and trigger parameters.
struct AnimatorController {
    enum class ParamType { Float, Bool, Trigger };
    struct Parameter {
        std::string name;
        ParamType type = ParamType::Float;
        float defaultFloat = 0;
        bool defaultBool = false;
    };
    struct Condition {
        enum class Op {
            Greater,
            Less,
            GreaterEqual,
            LessEqual,
            Equal,
            NotEqual,
            IsTrue,
            IsFalse,
            Trigger
        };
        std::string parameter;
        Op op = Op::IsTrue;
        float value = 0;
    };
    struct Transition {
        int from = -1;  // state index; -1: from any state
        int to = 0;
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 1;                // in normalized time of the source state (1 = one play)
        bool canTransitionToSelf = false;  // any-state transitions only
        std::vector<int> except;           // any-state transitions: states they never leave
    };
    struct State {
        std::string name;
        int clip = -1;  // index into clips; -1: no clip (keeps the last picture)
        float speed = 1;
    };

    std::string name;
    std::vector<AnimationClip> clips;
    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Transition> transitions;  // any-state ones first, each group in file order
    int entryState = 0;

    const Parameter* FindParameter(const std::string& n) const {
        for (const auto& p : parameters)
            if (p.name == n) return &p;
        return nullptr;
    }
    int FindState(const std::string& n) const {
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].name == n) return static_cast<int>(i);
        return -1;
    }
};
using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

struct Font {
    std::string name;
    std::string file;  // TrueType file; empty: the default UI font
};
using FontRef = std::shared_ptr<const Font>;

}  // namespace kelp
