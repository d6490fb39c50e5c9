#pragma once
// The scenes the game can load, each with a name and a build index (its place in the list).
#include <string>
#include <vector>

namespace kelp {

struct SceneInfo {
    std::string name;
    int buildIndex = -1;
    std::string file;  // path relative to the content folder
};

class SceneList {
  public:
    /// Reads <content>/scenes/scenes.json: {"scenes": ["name", {"name": .., "file": ..}, ...]}.
    /// A plain name means the file scenes/<name>.json. Returns false with `error` set.
    bool Load(const std::string& contentDir, std::string& error);
    void Add(std::string name, std::string file);
    const SceneInfo* Find(const std::string& name) const;
    const SceneInfo* At(int buildIndex) const;
    const std::vector<SceneInfo>& all() const { return scenes_; }

  private:
    std::vector<SceneInfo> scenes_;
};

}  // namespace kelp
