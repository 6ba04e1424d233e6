#pragma once

#include "core/navigator.h"

#include <QList>

// The table of named routes, with the bindings of the routes that have one; the navigator
// is given it at start-up.
namespace DesktopRouter {
const QList<RouteDefinition> &routes();
} // namespace DesktopRouter

// The services that a route registers when it opens (lazily: each is made at its first
// lookup) and that go away when the route leaves the stack.
namespace AuthBindingD {
// "/dektop-login": the login and password-reset controllers and their data source.
void dependencies();
} // namespace AuthBindingD

namespace DCourseBindings {
// "/dektop-course-videos": the course content's data source and controller.
void dependencies();
} // namespace DCourseBindings
