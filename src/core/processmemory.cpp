/*
 * Collects JavaScript garbage before trimming the C heap, so memory freed by the collection can go
 * back too.
 */
#include "processmemory.h"

#include <QQmlEngine>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
std::atomic<int> g_releases{0};
}

void ProcessMemory::release()
{
    // Without an engine only the trim runs.
    if (QJSEngine *engine = qjsEngine(this))
        engine->collectGarbage();
    returnFreePages();
    ++g_releases;
}

void ProcessMemory::returnFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

int ProcessMemory::releases()
{
    return g_releases.load();
}
