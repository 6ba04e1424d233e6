// Opens the settings store in a directory and acts on it:
//   store_probe DIR set-token TOKEN   stores a token and waits until it is saved
//   store_probe DIR get-token         prints "token=<token>" or "token=<none>", and "persistent=0|1"
//   store_probe DIR clear             clears the preferences
//   store_probe DIR write-loop        writes k0, k1, ... for ever, printing each key once committed
//   store_probe DIR flags-loop        writes the three flags, extra entries and clears the
//                                     preferences, for ever; before each write it prints
//                                     "next STATE", after it "done", STATE being the whole
//                                     store as the write leaves it (compact JSON)
#include "store/hiveservices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <functional>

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
    if (command == QLatin1String("flags-loop")) {
        QJsonObject state; // what the store holds (the token aside)
        const auto step = [&](const QJsonObject &next, const std::function<void()> &write) {
            std::printf("next %s\n", QJsonDocument(next).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
            write();
            state = next;
            std::printf("done\n");
            std::fflush(stdout);
        };
        const QString dark = QString::fromLatin1(HiveServices::kDarkMode);
        const QString onBoarding = QString::fromLatin1(HiveServices::kOnBoardingShown);
        const QString notify = QString::fromLatin1(HiveServices::kAllowNotification);
        for (int i = 0;; ++i) {
            QJsonObject next = state;
            const QString extra = QStringLiteral("extra-%1").arg(i);
            next.insert(extra, i);
            step(next, [&] { hive.store()->put(extra, i); });
            next.insert(dark, i % 2 == 0);
            step(next, [&] { hive.store()->put(dark, i % 2 == 0); });
            next.insert(notify, i % 3 == 0);
            step(next, [&] { hive.setAllowNotificationToApp(i % 3 == 0); });
            if (i == 2) {
                next.insert(onBoarding, true);
                step(next, [&] { hive.setIsOnBoardingShown(); });
            }
            if (i % 4 == 3) {
                // Everything goes but the on-boarding flag (when set) and the notification flag.
                QJsonObject kept;
                if (next.value(onBoarding).toBool())
                    kept.insert(onBoarding, true);
                kept.insert(notify, next.value(notify).toBool(true));
                step(kept, [&] { hive.clearPreferences(); });
            }
        }
    }
    return 2;
}
