// The level editor's targets in this game: level N is scenes/levels/LevelN.json, shown by "Game Play".
#pragma once

namespace qv {

class Engine;

// Tells the engine's editor which file each level is and how a level is played from its start.
void installLevelEditing(Engine& engine);
// Starts a run in the level editor on `level`: the gameplay scene loaded straight away with that level, paused.
void startRunEditing(Engine& engine, int level);

}  // namespace qv
