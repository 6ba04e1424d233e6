#pragma once

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

namespace Startup {
// The application's name as the host shows it (the desktop entry's Name, the
// accessibility tree); the window's title bar reads "منصة لومينو".
inline constexpr const char *kApplicationName = "Lumeno-لومينو";
// The longest the end of the application waits for the credential store.
inline constexpr int kPendingWritesMs = 2000;

// The allocator's settings for a long run, set first thing in main, before any thread exists.
// One malloc arena for every thread: by default each thread that allocates (the media
// engine's decoders, the renderer, the network) may get an arena of its own, and memory freed
// in one rarely goes back to the system: lesson after lesson the client grew by about a MiB
// each. glibc's per-thread caches still serve small blocks without the arena's lock. And
// blocks of half a MiB or more always get pages of their own, given back when freed: by
// default that size grows with the largest such block freed, so a lesson's video frames
// (about a MiB each) move into the heap, where the next lesson's frames cannot always reuse
// their place, and the peak grows from one lesson to the next.
void setUpMalloc();

// Runs the start-up sequence and the event loop; returns the exit code.
int run(int argc, char *argv[]);

// Steps after the application object exists and before the root view: the HTTP client
// factory, the awake display, the translations, the screen-capture guard, the size
// adaptation, the store's directory and the permanent services. An empty directory means
// the user's documents directory.
void prepare(const QString &documentsDirectory = {});
// Loads the Cairo typeface (every weight) from the assets and makes it the default.
void loadTypeface();
// Loads the root view (the shell) into the engine and hooks its window's frames and the
// application's lifecycle; the typeface loads after the first frame. False when the view
// cannot be built.
bool loadRoot(QQmlApplicationEngine &engine);
// Runs the registry's pending onReady hooks after every frame the window draws.
void connectFrames(QQuickWindow *window);
// The end of the application, after its event loop: waits (at most kPendingWritesMs) for
// the token's last changes to reach the credential store.
void finish();
} // namespace Startup
