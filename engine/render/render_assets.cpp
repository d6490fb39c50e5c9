/*
 * Loads an engine's visual content and registers the loaders for what is asked for by name later.
 * InstallRenderAssets builds the atlas, reads the sorting layers, sets the sprite, animator
 * controller and font loaders, and adds the render system last. The sprite loader and the render
 * system share that one atlas. A name that cannot be resolved is logged and answered with a
 * substitute object.
 */
#include "engine/render/render_assets.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/animation_data.h"
#include "engine/render/render_system.h"
#include "engine/render/sorting_layers.h"
#include "engine/render/sprite_atlas.h"

namespace kelp {

std::string FontDir() {
    // A variable that is set but empty counts as unset.
    if (const char* d = std::getenv("KELP_FONT_DIR"); d && *d) return d;
    return "/usr/share/fonts/truetype/dejavu";
}

RenderSystem* InstallRenderAssets(Engine& engine, const std::string& contentDir) {
    // On a repeated call contentDir is ignored, and the loaders keep the atlas they captured the
    // first time.
    if (auto* existing = engine.GetSystem<RenderSystem>()) return existing;
    std::shared_ptr<Atlas> atlas = LoadAtlas(contentDir + "/sprites");

    std::string err;
    if (!SortingLayers::Of(engine).Load(contentDir + "/render/sorting_layers.json", err))
        log::Error("Sorting layers: {}; using the built-in list", err);

    AssetLibrary& assets = engine.assets();
    assets.SetLoader<Sprite>([atlas](const std::string& name) -> SpriteRef {
        if (SpriteRef s = atlas->Find(name)) return s;
        // The library caches what we return, so each missing name is reported once.
        log::Error("Sprites: no sprite named \"{}\"; drawn as a magenta box", name);
        return atlas->Placeholder(name);
    });
    std::string animDir = contentDir + "/animations";
    // The controller's sprites are fetched through the library, so a missing one goes through the
    // sprite loader above and gets its placeholder.
    assets.SetLoader<AnimatorController>([animDir, &assets](const std::string& name) {
        std::string error;
        auto c = LoadAnimatorController(
            animDir, name, [&assets](const std::string& n) { return assets.Get<Sprite>(n); },
            error);
        if (!c) {
            log::Error("Animations: {}; \"{}\" plays nothing", error, name);
            auto empty = std::make_shared<AnimatorController>();
            empty->name = name;
            return std::shared_ptr<const AnimatorController>(std::move(empty));
        }
        return std::shared_ptr<const AnimatorController>(
            std::make_shared<AnimatorController>(std::move(*c)));
    });
    assets.SetLoader<Font>([](const std::string& name) {
        auto f = std::make_shared<Font>();
        f->name = name;
        std::string file = FontDir() + "/" + name + ".ttf";
        std::error_code ec;
        // A name with a slash is refused, so the file is looked for directly in the font folder.
        // The error_code overload reports a failed check as false instead of throwing.
        if (name.find('/') == std::string::npos && std::filesystem::exists(file, ec)) {
            f->file = file;
        } else {
            log::Error("Fonts: no font named \"{}\" in {}; using DejaVuSans", name, FontDir());
        }
        return std::shared_ptr<const Font>(std::move(f));
    });
    return engine.AddSystem(std::make_unique<RenderSystem>(atlas));
}

}  // namespace kelp
