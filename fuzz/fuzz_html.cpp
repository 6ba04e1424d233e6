// Server HTML (a notification's message, an article's teaser or body) prepared for showing,
// and a blog article's comments prepared for its screen.
#include "features/blog/blogmodels.h"
#include "net/apiresponsehandler.h"
#include "ui/serverhtml.h"

#include <QGuiApplication>
#include <QLoggingCategory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's rich-text parser needs fonts: an application without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nlumeno.*=false\nqt.*=false"));
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)ServerHtml::sanitize(QString::fromUtf8(bytes));
    // The same bytes as an article: its comments prepared when they decode.
    try {
        simdjson::dom::parser parser;
        simdjson::dom::object object;
        if (parser.parse(bytes.constData(), size_t(bytes.size())).get(object) == simdjson::SUCCESS)
            (void)blogCommentProcess(BlogModel::fromJson(object));
    } catch (const std::exception &) {
    }
    return 0;
}
