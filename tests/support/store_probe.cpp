// Opens the settings store in a directory and acts on it:
//   store_probe DIR set-token TOKEN   stores a token and waits until it is saved
//   store_probe DIR get-token         prints "token=<token>" or "token=<none>", and "persistent=0|1"
//   store_probe DIR clear             clears the preferences
//   store_probe DIR write-loop        writes k0, k1, ... for ever, printing each key once committed
#include "store/hiveservices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    HiveServices hive(args.at(1));
    const QString command = args.at(2);
    if (command == QLatin1String("set-token") && args.size() > 3) {
        hive.setToken(args.at(3));
        return hive.vault().waitForPendingWrites() ? 0 : 1;
    }
    if (command == QLatin1String("get-token")) {
        QEventLoop loop;
        QObject::connect(&hive.vault(), &TokenVault::loaded, &loop, &QEventLoop::quit);
        if (!hive.vault().isLoaded())
            loop.exec();
        const auto token = hive.getToken();
        std::printf("token=%s\npersistent=%d\n", token ? qPrintable(*token) : "<none>", hive.vault().persistent());
        return 0;
    }
    if (command == QLatin1String("clear")) {
        hive.clearPreferences();
        return hive.vault().waitForPendingWrites() ? 0 : 1;
    }
    if (command == QLatin1String("write-loop")) {
        for (int i = 0;; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            hive.store()->put(key, i);
            std::printf("%s\n", qPrintable(key));
            std::fflush(stdout);
        }
    }
    return 2;
}
