/*
 * Applies the saved theme at initialisation; with none saved, Light stays and no signal is
 * emitted.
 */
#include "appcontrollers.h"

#include "store/hiveservices.h"

void ThemeController::loadThemeMode()
{
    if (const auto dark = m_hive->getThemeMode())
        setThemeMode(*dark ? Dark : Light);
}

void ThemeController::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    emit themeModeChanged();
}
