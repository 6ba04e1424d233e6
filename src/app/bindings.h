#pragma once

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
