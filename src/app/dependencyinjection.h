#pragma once

#include <QString>

// Makes and registers the permanent services and controllers, in order. Each instance is
// made, registered and (for controllers) initialised before the next one is made.
namespace DependencyInjection {
void init(const QString &documentsDirectory);
}
