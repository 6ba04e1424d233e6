// Delivers one call of the screen-capture guard to the running client, as the host's
// native guard does: lumeno-screen-privacy security_alert | hideApp | showApp [JSON arguments]
#include "core/localchannel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1) == QLatin1String("--help")) {
        std::fprintf(stderr,
                     "usage: %s METHOD [JSON-ARGUMENTS]\n"
                     "  METHOD: security_alert, hideApp or showApp\n",
                     qPrintable(args.value(0)));
        return 2;
    }
    // Without a second argument this stays the JSON null, and the call carries that.
    QJsonValue arguments;
    if (args.size() > 2) {
        // QJsonDocument reads only an array or an object at the top level, so the text is wrapped
        // in brackets to admit bare values: true becomes [true], and first() takes the true back
        // out.
        const QJsonDocument document = QJsonDocument::fromJson("[" + args.at(2).toUtf8() + "]");
        if (!document.isArray()) {
            std::fprintf(stderr, "The arguments are not JSON: %s\n", qPrintable(args.at(2)));
            return 2;
        }
        arguments = document.array().first();
    }
    // An empty text means success. Exit code 1 is for a failed call, 2 for a bad command line.
    const QString error = LocalChannel::call(QStringLiteral("screen_privacy"), args.at(1), arguments);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
