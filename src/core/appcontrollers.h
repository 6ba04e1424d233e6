#pragma once

#include "controller.h"

#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <optional>

// Holds the theme mode read from the store. The shell always draws the light theme.
class ThemeController : public Controller {
    Q_OBJECT
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY themeModeChanged)
public:
    enum ThemeMode { Light, Dark };
    Q_ENUM(ThemeMode)

    // The stored dark-mode flag, or nothing when none is stored (the settings store's reading).
    using DarkModeFlag = std::function<std::optional<bool>()>;

    explicit ThemeController(DarkModeFlag darkModeFlag, QObject *parent = nullptr)
        : Controller(parent), m_darkModeFlag(std::move(darkModeFlag))
    {}
    ThemeMode themeMode() const { return m_themeMode; }
    void onInit() override { loadThemeMode(); }

signals:
    void themeModeChanged();

private:
    void loadThemeMode();
    void setThemeMode(ThemeMode mode);
    DarkModeFlag m_darkModeFlag;
    ThemeMode m_themeMode = Light;
};

// An index that nothing in the desktop client reads; kept for the mobile layout's bar.
class BottomNavController : public Controller {
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
public:
    using Controller::Controller;
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index)
    {
        if (index == m_currentIndex)
            return;
        m_currentIndex = index;
        emit currentIndexChanged();
    }
signals:
    void currentIndexChanged();

private:
    int m_currentIndex = 0;
};

// The page of the desktop navigation shell.
class DNavController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
public:
    using Controller::Controller;
    int selectedIndex() const { return m_selectedIndex; }
    Q_INVOKABLE void selectItem(int index)
    {
        if (index == m_selectedIndex)
            return;
        m_selectedIndex = index;
        emit selectedIndexChanged();
    }
signals:
    void selectedIndexChanged();

private:
    int m_selectedIndex = 0;
};

// The account endpoints' data source; the desktop client calls none of them.
class AccountRemoteDatasource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
