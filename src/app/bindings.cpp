#include "bindings.h"

namespace AuthBindingD {
void dependencies()
{
    // The sign-in controllers are registered here once the login screen is built.
}
}

namespace DCourseBindings {
void dependencies()
{
    // The course content's services are registered here once the course screen is built.
}
}
