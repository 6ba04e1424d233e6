/*
 * Sets the theme from the stored dark-mode flag; without a reader or stored flag, the mode stays
 * unchanged.
 */
#include "appcontrollers.h"

void ThemeController::loadThemeMode()
{
    if (const auto dark = m_darkModeFlag ? m_darkModeFlag() : std::nullopt)
        setThemeMode(*dark ? Dark : Light);
}

void ThemeController::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    emit themeModeChanged();
}
