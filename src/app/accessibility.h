#pragma once

class QQuickItem;

namespace Accessibility {
// Whether the window draws this item: visible through every ancestor, and not fully
// transparent through any.
bool drawn(const QQuickItem *item);

// Installs the client's own accessible interfaces, before the first is asked for: the
// application's node named as the host knows it; a tree that holds only what the window
// shows; and text inputs that keep their label as their name when they are password edits
// and show assistive technology only what the field itself shows. Safe to call more than once.
void install();
} // namespace Accessibility
