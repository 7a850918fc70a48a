// Where a press on the UI lands: the object drawn on top at that point.
#pragma once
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

// Whether the UI shows a shown object at all: of the HUD's steering controls (images with the sprites "wheel",
// "left" and "right") only those the vehicle settings ask for are drawn and take presses.
bool uiDrawn(const SceneObject& o);

// A mouse click or touch tap at (x, y): answers the object that took it (null: none), and clicks its `Button` if it
// carries one. A tap on a panel or image takes the press and does nothing else.
SceneObject* pressAt(Engine& engine, float x, float y);

// A press on a given button as a player makes it, at the centre of its rectangle (a button without a `Layout` is
// clicked directly). When something else is drawn over that point, the button is not clicked and the engine log
// says "press on 'PATH' blocked by 'OTHER PATH'" (or "... missed: it has no area" for a button of size 0).
enum class PressResult { pressed, covered, refused /* hidden, disabled or not interactable */ };
PressResult pressButton(Button& button);

}  // namespace qv
