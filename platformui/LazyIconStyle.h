#pragma once

namespace platformui {

// Makes the application's style hand out its standard pictures unloaded: each is loaded when it
// is first drawn or measured. Every toolbar asks for the picture of its extension button, which
// shows only when the bar is too short for its buttons, and the style decodes a picture at every
// size it has when it is asked for it. Call once, before the first widget is made; the look is
// the style's own.
void InstallLazyIconStyle();

} // namespace platformui
