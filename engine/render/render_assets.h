#pragma once
// Installs what an engine needs to show its scenes: the sprite atlas built from
// <content>/sprites, the sorting layers, and asset loaders for sprites, animator controllers
// (<content>/animations) and fonts, plus the render system that collects each frame.
#include <memory>
#include <string>

namespace kelp {

class Engine;
class RenderSystem;

/// The folder of the UI fonts (DejaVu).
std::string FontDir();

/// Sets everything up on `engine` (once; a second call returns the same system).
RenderSystem* InstallRenderAssets(Engine& engine, const std::string& contentDir);

}  // namespace kelp
