// Where a press on the UI lands: the object drawn on top at that point.
#pragma once
#include <string>

#include "ui/Layout.h"

namespace qv {

class Engine;
class SceneObject;
class Button;

// Presses on the UI go where a screen sends them. UI draws in scene order, depth first: children over their
// parent, later objects over earlier ones. A press at a point goes to the topmost shown object there that takes
// presses: one with a `Layout` and a `Button`, an `InputField`, a `Panel` or an enabled `Image` (unless its layout
// has `passThrough`, as an icon on a button should). Objects without a `Layout` neither take nor block presses.
// Points are in the 1280x720 reference, x right, y down; a window scales its own pixels to it first.

// The object that would take a press at (x, y), or null when nothing there takes presses. A window of another shape
// passes the screen it makes of the reference (see `Layout::rect`).
SceneObject* uiObjectAt(const Engine& engine, float x, float y, const UiRect& screen = kUiReferenceScreen);

// Whether the UI shows a shown object at all: a `HeldControl` is drawn and takes presses only with the steering
// controls it lists (ui/Controls.h).
bool uiDrawn(const SceneObject& o);

// A mouse click or touch tap at (x, y): answers the object that took it (null: none), and clicks its `Button` if it
// carries one. A tap on a panel or image takes the press and does nothing else.
SceneObject* pressAt(Engine& engine, float x, float y);

// A press on a given button as a player makes it, at the centre of its rectangle (a button without a `Layout` is
// clicked directly). When something else is drawn over that point, the button is not clicked and the engine log
// says "press on 'PATH' blocked by 'OTHER PATH'" (or "... missed: it has no area" for a button of size 0).
enum class PressResult { pressed, covered, refused /* hidden, disabled or not interactable */ };
PressResult pressButton(Button& button);

// A key pressed in a window (`key` an SDL key name, any case): clicks the button bound to it (`Button::key`) that is
// drawn on top and takes the click. When none does, a hidden one with an `opener` is brought up by clicking that
// first, then clicked itself. Answers whether a button took the key.
bool pressKey(Engine& engine, const std::string& key);

}  // namespace qv
