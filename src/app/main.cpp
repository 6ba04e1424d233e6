/*
 * Imports the static QML plugins, then returns Startup::run's exit code.
 */
#include "startup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

int main(int argc, char *argv[])
{
    return Startup::run(argc, argv);
}
