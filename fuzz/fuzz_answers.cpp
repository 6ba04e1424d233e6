// An answer body on every road into records.
#include "support/decodingroads.h"

#include <QLoggingCategory>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Filter rules are set once, before the first input runs.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nlumeno.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Copies the input into an array that ends in a zero byte.
    DecodingRoads::decodeOnEveryRoad(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
