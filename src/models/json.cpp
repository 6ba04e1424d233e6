/*
 * Turns simdjson elements into Qt and standard values, and writes values back as compact JSON
 * text. A reader switches on the element's simdjson type and then returns the value, maps null to
 * an empty result or a default, or throws a DecodeError naming the key; outer levels can extend
 * that error's path through inside(). Elements point into the parser that produced them, so that
 * parser must outlive them and must not parse again while they are in use. The writers append to
 * the caller's string, so nested values build up in one buffer.
 */
#include "json.h"

#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

// The value of an element whose type has been checked already.
template <class T>
T as(element value)
{
    // A failed get() yields T{} without any report, so a wrong type would read as 0, false or an
    // empty text. The caller must therefore check the element's type first. One conversion is
    // allowed: as<double> also succeeds on INT64 and UINT64 elements.
    T result{};
    if (value.get(result) != simdjson::SUCCESS)
        return T{};
    return result;
}

// Puts a key between quotes for an error path. The key is not escaped, since the result is read by
// people and never parsed as JSON.
std::string quoted(std::string_view key)
{
    std::string text;
    text.reserve(key.size() + 2);
    text += '"';
    text += key;
    text += '"';
    return text;
}

template <class Integer>
void appendInteger(std::string &out, Integer value)
{
    // The longest 64-bit integers take 20 characters, sign included (-9223372036854775808), so
    // to_chars cannot run out of room and its error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Shortest round-trip digits of a finite double, in plain decimal notation for magnitudes
// from 1e-6 up to (not including) 1e21 and for zero, in exponent notation beyond ("1e+21",
// "1e-7"). Whole values in plain notation get ".0".
void appendDouble(std::string &out, double value)
{
    // JSON has no spelling for NaN or the infinities, so these names suit a text form only.
    // appendJson(double) writes null for the same values.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // Scientific form with the fewest digits that read back as the same double:
    // [-]d[.ddd]e(+|-)dd
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, std::size_t(result.ptr - buffer));
    // The sign goes out first, so the branches below handle magnitudes only. Negative zero keeps
    // its sign and becomes "-0.0".
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a leading '-' but stops at '+', which would leave the exponent at 0.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // A double needs at most 17 significant digits to read back exactly, so 24 places are enough.
    char digits[24];
    int count = 0;
    for (const char c : text.substr(0, e)) {
        if (c != '.')
            digits[count++] = c;
    }
    // The value is 0.<digits> x 10^point.
    const int point = exponent + 1;
    // All digits lie left of the point and zeros fill the gap: 150 arrives as "1.5e+02", giving
    // digits "15" and point 3, and is written "15" + "0" + ".0". Zero has digits "0" and point 1,
    // so it becomes "0.0".
    if (count <= point && point <= 21) {
        out.append(digits, std::size_t(count));
        out.append(std::size_t(point - count), '0');
        out += ".0";
    } else if (0 < point && point <= 21) {
        // The point falls among the digits: 12.5 has digits "125" and point 2, which gives "12" +
        // "." + "5".
        out.append(digits, std::size_t(point));
        out += '.';
        out.append(digits + point, std::size_t(count - point));
    } else if (-6 < point && point <= 0) {
        // Zeros go between the point and the first digit: 0.00015 has digits "15" and point -3,
        // which gives "0." + "000" + "15". The smallest power of ten handled here is 1e-6, with
        // point -5.
        out += "0.";
        out.append(std::size_t(-point), '0');
        out.append(digits, std::size_t(count));
    } else {
        // The first digit stands before the point, so the exponent is point - 1 again. The sign is
        // written separately and the exponent is not padded: 1e-7 gives "1e-7" where to_chars
        // wrote "1e-07".
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, std::size_t(count - 1));
        }
        out += 'e';
        out += point - 1 < 0 ? '-' : '+';
        appendInteger(out, std::abs(point - 1));
    }
}

// Appends the text in quotes, escaping only what JSON requires. Bytes from 0x80 up pass through
// unchanged, so UTF-8 stays as it is.
void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The text form of any value as UTF-8. Strings nested in arrays and objects are written
// as JSON strings, so a container's text form is its compact JSON text.
void appendTextForm(std::string &out, element value, bool nested)
{
    // `nested` affects strings alone. The text a"b is appended raw at the top level, but inside an
    // array it gives ["a\"b"]. Recursive calls pass true, so containers remain parseable at any
    // depth.
    switch (value.type()) {
    case element_type::STRING: {
        const std::string_view text = as<std::string_view>(value);
        if (nested)
            appendJsonString(out, text);
        else
            out += text;
        break;
    }
    case element_type::INT64: {
        const int64_t number = as<int64_t>(value);
        appendInteger(out, number);
        break;
    }
    case element_type::UINT64: {
        const uint64_t number = as<uint64_t>(value);
        appendInteger(out, number);
        break;
    }
    case element_type::DOUBLE: {
        const double number = as<double>(value);
        appendDouble(out, number);
        break;
    }
    case element_type::BOOL: {
        const bool flag = as<bool>(value);
        out += flag ? "true" : "false";
        break;
    }
    case element_type::NULL_VALUE: out += "null"; break;
    case element_type::ARRAY: {
        const simdjson::dom::array array = as<simdjson::dom::array>(value);
        out += '[';
        bool first = true;
        for (const element item : array) {
            if (!first)
                out += ',';
            first = false;
            appendTextForm(out, item, true);
        }
        out += ']';
        break;
    }
    case element_type::OBJECT: {
        const simdjson::dom::object object = as<simdjson::dom::object>(value);
        out += '{';
        bool first = true;
        // Fields come in document order and a repeated key is written each time it occurs, unlike
        // toOrderedJson, which keeps the first.
        for (const simdjson::dom::key_value_pair field : object) {
            if (!first)
                out += ',';
            first = false;
            appendJsonString(out, field.key);
            out += ':';
            appendTextForm(out, field.value, true);
        }
        out += '}';
        break;
    }
    }
}

// "a string (\"abc\")", "an integer (5)", "an object", ... for error messages.
std::string describe(element value)
{
    constexpr std::size_t shownText = 40;
    switch (value.type()) {
    case element_type::NULL_VALUE: return "null";
    case element_type::BOOL: {
        std::string text = "a boolean (";
        appendTextForm(text, value, false);
        return text + ")";
    }
    case element_type::INT64:
    case element_type::UINT64: {
        std::string text = "an integer (";
        appendTextForm(text, value, false);
        return text + ")";
    }
    case element_type::DOUBLE: {
        std::string text = "a floating-point number (";
        appendTextForm(text, value, false);
        return text + ")";
    }
    case element_type::STRING: {
        std::string_view shown = as<std::string_view>(value);
        bool cut = false;
        if (shown.size() > shownText) {
            // Cut on a UTF-8 character boundary.
            std::size_t size = shownText;
            // shown[size] is the first byte to be dropped. While it is a continuation byte
            // (10xxxxxx) the cut would split a character, so it moves back to that character's
            // lead byte. The text shown is then at most 40 bytes long.
            while (size > 0 && (static_cast<unsigned char>(shown[size]) & 0xC0) == 0x80)
                --size;
            shown = shown.substr(0, size);
            cut = true;
        }
        std::string text = "a string (";
        appendJsonString(text, shown);
        // The last character is the closing quote, so the dots land inside the quotes, at the end
        // of the shortened text.
        if (cut)
            text.insert(text.size() - 1, "...");
        return text + ")";
    }
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    }
    return "an unknown value";
}

// Serves the readers whose result must fit a qint64. simdjson reports an integer as UINT64 only
// when it exceeds the signed maximum, so for those readers UINT64 by itself means out of range.
[[noreturn]] void failOutOfRange(std::string_view key, element value)
{
    throw DecodeError::at(key, "expected an integer within the 64-bit signed range, got " + describe(value));
}

// A fixed ASCII set, independent of the locale, and usable with negative char values, for which
// std::isspace has undefined behaviour.
constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number: optional sign, digits with an optional fraction (at least one digit
// on either side of the point), optional exponent. White space around it is ignored.
// Nothing when the text is no such number or its value overflows a double.
std::optional<double> parseDecimal(std::string_view text)
{
    text = trimmed(text);
    std::size_t at = 0;
    // Counts the digits from a position without moving `at`, so each caller advances by the count
    // itself and can also test it for zero.
    const auto digitsFrom = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        return end - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    // Marks the place after the sign. It is where from_chars starts for a '+' number and where the
    // mantissa begins when a range error is examined.
    const std::size_t numberStart = at;
    std::size_t mantissaDigits = digitsFrom(at);
    at += mantissaDigits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t fraction = digitsFrom(at);
        at += fraction;
        mantissaDigits += fraction;
    }
    // Rejects an empty text, a lone sign and a lone point, while "5." and ".5" pass. It also
    // guarantees that text[0] exists further down.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        const std::size_t exponentDigits = digitsFrom(at);
        if (exponentDigits == 0)
            return std::nullopt;
        at += exponentDigits;
    }
    // The whole text must have been used, so "12abc" or "1 2" is no number. Words such as "inf"
    // and "nan", which from_chars would accept, have already failed for lack of digits.
    if (at != text.size())
        return std::nullopt;

    // from_chars takes a leading '-' but not '+'.
    const char *first = text.data() + (text[0] == '+' ? numberStart : 0);
    double value = 0;
    // The result does not depend on the locale: the decimal separator is '.' whatever the system's
    // settings are.
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow fails; a value too small for a double reads as zero.
        const std::size_t e = text.find_first_of("eE");
        const std::string_view mantissa =
            text.substr(numberStart, e == std::string_view::npos ? text.npos : e - numberStart);
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view exponentText = text.substr(e + 1);
            if (!exponentText.empty() && exponentText.front() == '+')
                exponentText.remove_prefix(1);
            // An exponent too long for a long long counts as hugely positive or negative. The
            // limits are halved so that adding the mantissa's magnitude below cannot overflow.
            if (std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent).ec
                != std::errc())
                exponent = exponentText.front() == '-' ? std::numeric_limits<long long>::min() / 2
                                                       : std::numeric_limits<long long>::max() / 2;
        }
        // Position of the first significant digit relative to the decimal point.
        const std::size_t pointAt = std::min(mantissa.find('.'), mantissa.size());
        const std::size_t firstSignificant = mantissa.find_first_of("123456789");
        const long long magnitude = firstSignificant < pointAt ? (long long)(pointAt - firstSignificant)
                                                               : -(long long)(firstSignificant - pointAt - 1);
        // The value is 0.d... x 10^(exponent + magnitude). "1e400" has magnitude 1, sum 401, and
        // fails as an overflow. "0.001e-400" has magnitude -2, sum -402, and reads as zero.
        if (exponent + magnitude > 0)
            return std::nullopt;
        return text[0] == '-' ? -0.0 : 0.0;
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An integer: optional sign, then decimal digits or 0x and hexadecimal digits. White
// space around it is ignored. Nothing when the text is no such integer or its value lies
// outside the 64-bit signed range.
std::optional<qint64> parseInteger(std::string_view text)
{
    // Reads sign and magnitude separately, since the sign may stand before a hexadecimal prefix:
    // "-0x10" gives -16, whereas from_chars knows no "0x" at all.
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal, stops at the 'x'
    // and is rejected by the end check.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a sign of its own.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    // The negative range reaches one further than the positive one. For "-9223372036854775808" the
    // magnitude is maximum + 1, which a qint64 cannot hold before negation, so the minimum is
    // returned directly.
    constexpr uint64_t maximum = uint64_t(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > maximum + 1)
            return std::nullopt;
        return magnitude == maximum + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > maximum)
        return std::nullopt;
    return qint64(magnitude);
}

std::string utf8TextForm(element value)
{
    std::string text;
    appendTextForm(text, value, false);
    return text;
}

} // namespace

// The base class is initialised before the members, so what() is built from `path` and `problem`
// before either is moved from. An empty path leaves the problem alone, without a leading ": ".
DecodeError::DecodeError(std::string path, std::string problem)
    : std::runtime_error(path.empty() ? problem : path + ": " + problem), m_path(std::move(path)),
      m_problem(std::move(problem))
{}

// Builds the error for a value of the wrong kind. With key "id" and the number 5.5 the message
// reads: "id": expected an integer, got a floating-point number (5.5).
DecodeError DecodeError::unexpected(std::string_view key, std::string_view expected, element value)
{
    std::string problem = "expected ";
    problem += expected;
    problem += ", got ";
    problem += describe(value);
    return at(key, std::move(problem));
}

// An empty key gives an empty path, which is how a value without a key of its own is reported;
// inside() can still put the outer key in front later.
DecodeError DecodeError::at(std::string_view key, std::string problem)
{
    return DecodeError(key.empty() ? std::string() : quoted(key), std::move(problem));
}

// Returns a new error with an outer key in front and the problem unchanged, so a path grows from
// the innermost value outwards as each level catches and rethrows. The current object is not
// modified.
DecodeError DecodeError::inside(std::string_view key) const
{
    std::string path = quoted(key);
    if (!m_path.empty())
        path += '.' + m_path;
    return DecodeError(std::move(path), m_problem);
}

// The same for an element of an array. An error at "id" passed through inside("courses", 2) gets
// the path "courses"[2]."id"; the index counts from zero.
DecodeError DecodeError::inside(std::string_view key, std::size_t index) const
{
    std::string path = quoted(key);
    path += '[';
    appendInteger(path, index);
    path += ']';
    if (!m_path.empty())
        path += '.' + m_path;
    return DecodeError(std::move(path), m_problem);
}

// Gives a top-level string its plain content, without quotes or escapes, and a container its
// compact JSON. Containers may hold non-ASCII strings, so their text has to be decoded as UTF-8.
QString jsonTextForm(element value)
{
    switch (value.type()) {
    case element_type::STRING: {
        const std::string_view text = as<std::string_view>(value);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case element_type::ARRAY:
    case element_type::OBJECT: return QString::fromStdString(utf8TextForm(value));
    default: {
        // Numbers and names are ASCII.
        const std::string text = utf8TextForm(value);
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    }
}

QString doubleTextForm(double value)
{
    std::string text;
    appendDouble(text, value);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Copies the element and all it contains, so the result no longer depends on the simdjson parser.
// Integers and doubles keep their separate kinds: 5 stays an integer and 5.0 a float.
nlohmann::ordered_json toOrderedJson(element value)
{
    switch (value.type()) {
    case element_type::NULL_VALUE: return nullptr;
    case element_type::BOOL: {
        const bool flag = as<bool>(value);
        return flag;
    }
    case element_type::INT64: {
        const int64_t number = as<int64_t>(value);
        return number;
    }
    case element_type::UINT64: {
        const uint64_t number = as<uint64_t>(value);
        return number;
    }
    case element_type::DOUBLE: {
        const double number = as<double>(value);
        return number;
    }
    case element_type::STRING: {
        const std::string_view text = as<std::string_view>(value);
        return std::string(text);
    }
    case element_type::ARRAY: {
        const simdjson::dom::array array = as<simdjson::dom::array>(value);
        nlohmann::ordered_json result = nlohmann::ordered_json::array();
        for (const element item : array)
            result.push_back(toOrderedJson(item));
        return result;
    }
    case element_type::OBJECT: {
        const simdjson::dom::object object = as<simdjson::dom::object>(value);
        nlohmann::ordered_json result = nlohmann::ordered_json::object();
        // emplace keeps the first of a repeated key, as a lookup by key would find it.
        for (const simdjson::dom::key_value_pair field : object)
            result.emplace(std::string(field.key), toOrderedJson(field.value));
        return result;
    }
    }
    return nullptr;
}

// Rewrites number tokens that fit no 64-bit integer or finite double, and returns nothing when
// there are none. Everything between them is copied byte for byte. It does not validate the JSON:
// malformed text passes through for the parser to reject.
std::optional<std::string> tameOutOfRangeNumbers(std::string_view text)
{
    std::string out;
    std::size_t copied = 0; // text[0, copied) is in `out` already
    bool changed = false;
    const std::size_t n = text.size();
    const auto digit = [&](std::size_t i) { return i < n && text[i] >= '0' && text[i] <= '9'; };
    for (std::size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '"') {
            // Digits within strings must stay untouched, so the scan jumps to the closing quote. A
            // backslash skips the character after it, so an escaped quote does not end the string.
            // An unterminated string simply runs past the end and finishes the outer loop.
            for (++i; i < n && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            ++i;
            continue;
        }
        if (c != '-' && !digit(i)) {
            ++i;
            continue;
        }
        // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = i;
        std::size_t j = i + (c == '-' ? 1 : 0);
        if (!digit(j)) {
            i = j;
            continue;
        }
        // These positions are kept so that the digits on either side of the point can be examined
        // separately after a range error.
        const std::size_t integerStart = j;
        if (text[j] == '0')
            ++j;
        else
            while (digit(j))
                ++j;
        const std::size_t integerEnd = j;
        std::size_t fractionStart = j, fractionEnd = j;
        bool integral = true;
        if (j < n && text[j] == '.' && digit(j + 1)) {
            fractionStart = ++j;
            while (digit(j))
                ++j;
            fractionEnd = j;
            integral = false;
        }
        long exponent = 0;
        if (j < n && (text[j] == 'e' || text[j] == 'E')) {
            std::size_t k = j + 1;
            const bool negative = k < n && text[k] == '-';
            if (k < n && (text[k] == '+' || text[k] == '-'))
                ++k;
            if (digit(k)) {
                // The exponent is capped at 1000000, far beyond a double's range, so a long run of
                // digits cannot overflow even a 32-bit long.
                for (; digit(k); ++k)
                    exponent = std::min<long>(exponent * 10 + (text[k] - '0'), 1000000);
                exponent = negative ? -exponent : exponent;
                j = k;
                integral = false;
            }
        }
        i = j;
        const std::string_view token = text.substr(start, j - start);
        // Without a fraction or exponent the token may be a 64-bit integer. If it fits signed or
        // unsigned it is left alone, which keeps its exact value and its integer type.
        if (integral) {
            int64_t signedValue = 0;
            uint64_t unsignedValue = 0;
            if (std::from_chars(token.data(), token.data() + token.size(), signedValue).ec == std::errc()
                || std::from_chars(token.data(), token.data() + token.size(), unsignedValue).ec == std::errc())
                continue;
        }
        double value = 0;
        const auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
        if (parsed.ec == std::errc::result_out_of_range) {
            // Overflow or underflow: the place of the first significant digit says which.
            const std::string_view digits = text.substr(integerStart, integerEnd - integerStart);
            const std::string_view fraction = text.substr(fractionStart, fractionEnd - fractionStart);
            long order = 0;
            if (const std::size_t first = digits.find_first_not_of('0'); first != std::string_view::npos) {
                // `order` is the power of ten of the first significant digit. "1e400" gives 0 +
                // 400, an overflow. "0.001e-400" has its first such digit third in the fraction,
                // so -3 - 400, an underflow.
                order = long(digits.size() - first - 1) + exponent;
            } else {
                const std::size_t inFraction = fraction.find_first_not_of('0');
                order = inFraction == std::string_view::npos ? -1 : -long(inFraction + 1) + exponent;
            }
            if (order < 0)
                continue; // underflow: the fast parser reads it as zero already
            // An overflowing number becomes the largest finite double of its sign, so 1e400 is
            // replaced by 1.7976931348623157e+308.
            value = c == '-' ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        } else if (!integral) {
            continue; // a finite floating number: taken as it is
        }
        // Integers beyond 64 bits that fit a double also arrive here. Scientific form makes them
        // floating tokens: 18446744073709551616 becomes 1.8446744073709552e+19, since plain digits
        // would be the same integer again.
        char buffer[40];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        // First the untouched text since the last replacement, then the new number. `copied` moves
        // past the old token, so the next copy starts right behind it.
        out.append(text.substr(copied, start - copied));
        out.append(buffer, written.ptr);
        copied = j;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

// Parses strictly first and rewrites numbers only after a NUMBER_ERROR, so ordinary documents pay
// for no extra scan. With `reallocate` false the caller promises SIMDJSON_PADDING readable bytes
// after the text. `root` is valid only on SUCCESS and as long as the parser keeps this document.
simdjson::error_code parseJsonText(simdjson::dom::parser &parser, std::string_view text, bool reallocate, element &root)
{
    const simdjson::error_code error = parser.parse(text.data(), text.size(), reallocate).get(root);
    if (error != simdjson::NUMBER_ERROR)
        return error;
    const std::optional<std::string> tamed = tameOutOfRangeNumbers(text);
    if (!tamed)
        return error;
    // The rewritten text has no padding of its own, so reallocation is requested whatever the
    // caller passed. The parser keeps its own copy of the strings, so `root` survives the end of
    // `tamed`. If this attempt fails too, the first error is the one reported.
    if (parser.parse(tamed->data(), tamed->size(), true).get(root) != simdjson::SUCCESS)
        return error;
    return simdjson::SUCCESS;
}

// Supplies a null element that belongs to no document. The element refers to its parser's memory,
// so the parser is static as well and lasts as long as the element does. Initialisation of the
// local static happens once, even with several threads.
element jsonNull()
{
    static const element null = [] {
        static simdjson::dom::parser parser;
        static const simdjson::padded_string text(std::string_view("null"));
        element value;
        if (parser.parse(text).get(value) != simdjson::SUCCESS)
            std::abort();
        return value;
    }();
    return null;
}

// Makes a missing key look like an explicit null, so the readers need no separate case:
// readInteger gives nothing for both. A caller that must tell the two apart cannot use this
// lookup.
element jsonValueAt(const simdjson::dom::object &object, std::string_view key)
{
    element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS)
        return jsonNull();
    return value;
}

// Accepts integer tokens only. Even 5.0 throws, because simdjson types it as DOUBLE;
// readNumberAsInteger is the reader that takes such values.
std::optional<qint64> readInteger(element value, std::string_view key)
{
    switch (value.type()) {
    case element_type::NULL_VALUE: return std::nullopt;
    case element_type::INT64: {
        const int64_t number = as<int64_t>(value);
        return number;
    }
    case element_type::UINT64: failOutOfRange(key, value);
    default: throw DecodeError::unexpected(key, "an integer", value);
    }
}

qint64 readIntegerDefault0(element value, std::string_view key)
{
    return readInteger(value, key).value_or(0);
}

// Takes both integers and floating numbers and drops the fraction: 4.9 gives 4 and -4.9 gives -4.
// The range check must precede the cast, since converting a double outside the 64-bit range is
// undefined behaviour.
std::optional<qint64> readNumberAsInteger(element value, std::string_view key)
{
    switch (value.type()) {
    case element_type::NULL_VALUE: return std::nullopt;
    case element_type::INT64: {
        const int64_t number = as<int64_t>(value);
        return number;
    }
    case element_type::DOUBLE: {
        const double number = as<double>(value);
        // -2^63 <= x < 2^63: the range in which truncation gives a 64-bit integer.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            failOutOfRange(key, value);
        return qint64(number); // truncates toward zero
    }
    case element_type::UINT64: failOutOfRange(key, value);
    default: throw DecodeError::unexpected(key, "a number", value);
    }
}

// Keeps whether the number was written as an integer or a floating number, where
// readNumberAsInteger and readNumberAsFloating settle on one kind.
std::optional<JsonNumber> readNumber(element value, std::string_view key)
{
    switch (value.type()) {
    case element_type::NULL_VALUE: return std::nullopt;
    case element_type::INT64: {
        const int64_t number = as<int64_t>(value);
        return JsonNumber(qint64(number));
    }
    case element_type::DOUBLE: {
        const double number = as<double>(value);
        return JsonNumber(number);
    }
    case element_type::UINT64: failOutOfRange(key, value);
    default: throw DecodeError::unexpected(key, "a number", value);
    }
}

// Unsigned values beyond the signed range are welcome here, as a double covers them. Integers
// above 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
std::optional<double> readNumberAsFloating(element value, std::string_view key)
{
    switch (value.type()) {
    case element_type::NULL_VALUE: return std::nullopt;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: {
        const double number = as<double>(value);
        return number;
    }
    default: throw DecodeError::unexpected(key, "a number", value);
    }
}

// Null gives nothing while "" gives a present, empty text, so the two remain distinct. Numbers are
// not converted but throw; readTextForm is the reader that accepts any type.
std::optional<QString> readText(element value, std::string_view key)
{
    std::string_view text;
    if (value.get(text) == simdjson::SUCCESS)
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (value.type() == element_type::NULL_VALUE)
        return std::nullopt;
    throw DecodeError::unexpected(key, "a string", value);
}

QString readTextDefaultEmpty(element value, std::string_view key)
{
    std::optional<QString> text = readText(value, key);
    return text ? std::move(*text) : QString();
}

// Null becomes the four letters "null" here, whereas readTextFormOrEmpty gives nothing for it.
// Neither throws over the value's type, so the key goes unused.
QString readTextForm(element value, std::string_view)
{
    return jsonTextForm(value);
}

std::optional<QString> readTextFormOrEmpty(element value, std::string_view)
{
    if (value.type() == element_type::NULL_VALUE)
        return std::nullopt;
    return jsonTextForm(value);
}

// Null reads as 0.0, and a string is parsed with surrounding white space ignored, so " 12.5 "
// gives 12.5. Text that is no number, or that overflows such as "1e999", throws just like a
// boolean or a container.
double readDecimalFromText(element value, std::string_view key)
{
    switch (value.type()) {
    case element_type::NULL_VALUE: return 0.0;
    // A number's text form is its shortest round-trip form, which parses back to the
    // same double: take the number directly.
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: {
        const double number = as<double>(value);
        return number;
    }
    case element_type::STRING: {
        const std::string_view text = as<std::string_view>(value);
        if (const std::optional<double> number = parseDecimal(text))
            return *number;
        break;
    }
    default: break;
    }
    throw DecodeError::unexpected(key, "a decimal number", value);
}

// Null gives 0, not an empty result; nothing is returned for a value that cannot be read as an
// integer. So "0x1F" gives 31, while "3.5" and the number 3.0 give nothing. Unlike
// readDecimalFromText, it does not throw for unsuitable input.
std::optional<qint64> readIntegerFromText(element value, std::string_view)
{
    switch (value.type()) {
    case element_type::NULL_VALUE: return 0;
    case element_type::INT64: {
        const int64_t number = as<int64_t>(value);
        return number;
    }
    case element_type::STRING: {
        const std::string_view text = as<std::string_view>(value);
        return parseInteger(text);
    }
    // Beyond the range (UINT64), or a text form with a point or an exponent (DOUBLE),
    // or a name or JSON text: no integer.
    default: return std::nullopt;
    }
}

// Only true and false count: 0, 1 and "true" throw. Null gives nothing, which
// readBooleanDefaultFalse turns into false.
std::optional<bool> readBoolean(element value, std::string_view key)
{
    bool flag = false;
    if (value.get(flag) == simdjson::SUCCESS)
        return flag;
    if (value.type() == element_type::NULL_VALUE)
        return std::nullopt;
    throw DecodeError::unexpected(key, "a boolean", value);
}

bool readBooleanDefaultFalse(element value, std::string_view key)
{
    return readBoolean(value, key).value_or(false);
}

nlohmann::ordered_json readAnyValue(element value, std::string_view)
{
    return toOrderedJson(value);
}

// ---- Writing -----------------------------------------------------------------------

namespace {

bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// The index of the first byte of text[from, end) that JSON must escape, or end. Eight bytes
// at a time: a byte below 0x20, a quote or a backslash sets its lane's high bit.
std::size_t firstEscape(const std::string &text, std::size_t from)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::size_t end = text.size();
    std::size_t i = from;
    // memcpy reads the eight bytes without any demand on alignment. A borrow between lanes can
    // raise a false high bit, but only next to a real hit, so the byte loop below starts at this
    // word and finds the exact index. Bytes from 0x80 up never count, because ~x clears their high
    // bit.
    for (; i + 8 <= end; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t backslash = word ^ (ones * '\\');
        // (x - 1) & ~x has a lane's high bit set where the lane is zero (or below 0x20 for
        // the shifted form), counting only lanes whose own high bit is clear.
        const std::uint64_t hits =
            ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((word - ones * 0x20) & ~word);
        if (hits & highs)
            break;
    }
    for (; i < end; ++i) {
        if (needsEscape(static_cast<unsigned char>(text[i])))
            return i;
    }
    return end;
}

// Escapes text[from, end) where it stands, as dump() escapes: the quote, the backslash,
// \b \f \n \r \t by name, other control characters as \u00XX.
void escapeInPlace(std::string &text, std::size_t from)
{
    // Text before `first` needs no change and is not touched again. When nothing needs escaping
    // the function returns here without resizing.
    std::size_t first = firstEscape(text, from);
    const std::size_t end = text.size();
    if (first == end)
        return;
    std::size_t extra = 0;
    for (std::size_t i = first; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (needsEscape(c))
            extra += (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') ? 1 : 5;
    }
    text.resize(end + extra);
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t write = end + extra; // text[write, ...) is final
    // Works from back to front so that no unread byte is overwritten: `write` stays at or behind
    // `read`. For a"b the length grows from 3 to 4, b moves to index 3, the quote to 2 and the
    // backslash to 1, and the loop ends with both positions equal.
    for (std::size_t read = end; read > first;) {
        const auto c = static_cast<unsigned char>(text[--read]);
        if (!needsEscape(c)) {
            text[--write] = char(c);
            continue;
        }
        char name = 0;
        switch (c) {
        case '"': name = '"'; break;
        case '\\': name = '\\'; break;
        case '\b': name = 'b'; break;
        case '\f': name = 'f'; break;
        case '\n': name = 'n'; break;
        case '\r': name = 'r'; break;
        case '\t': name = 't'; break;
        default: break;
        }
        if (name) {
            text[--write] = name;
        } else {
            // The escape is filled in from its last character to its first: 0x1f writes f, 1, 0,
            // 0, u, and then the backslash below.
            text[--write] = hex[c & 0xF];
            text[--write] = hex[c >> 4];
            text[--write] = '0';
            text[--write] = '0';
            text[--write] = 'u';
        }
        text[--write] = '\\';
    }
}

// A text known to be UTF-8, quoted and escaped.
void appendEscapedUtf8(std::string &out, std::string_view text)
{
    out.push_back('"');
    const std::size_t start = out.size();
    out.append(text);
    escapeInPlace(out, start);
    out.push_back('"');
}

// For invalid UTF-8 dump() throws, so control does not get to the append. `out` may then hold the
// beginning of an enclosing container; compactJsonText avoids exposing that, as its string is
// local and is lost with the exception.
void appendEscaped(std::string &out, const std::string &text)
{
    // nlohmann's dump() refuses a text that is not UTF-8; so does this, by asking it.
    if (!simdjson::validate_utf8(text.data(), text.size()))
        (void)nlohmann::ordered_json(text).dump();
    appendEscapedUtf8(out, text);
}

// Writes the value recursively without white space, object members in their insertion order. The
// recursion goes as deep as the value is nested.
void appendCompact(std::string &out, const nlohmann::ordered_json &value)
{
    using value_t = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case value_t::null: out.append("null"); return;
    case value_t::boolean: out.append(value.get<bool>() ? "true" : "false"); return;
    case value_t::string: appendEscaped(out, value.get_ref<const std::string &>()); return;
    // The cast selects the qint64 overload exactly: qint64 is long long, while std::int64_t may be
    // long.
    case value_t::number_integer: appendJson(out, qint64(value.get<std::int64_t>())); return;
    // Written directly as unsigned, since a cast to qint64 would turn values above
    // 9223372036854775807 negative.
    case value_t::number_unsigned: {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>());
        out.append(digits, written.ptr);
        return;
    }
    case value_t::number_float: appendJson(out, value.get<double>()); return;
    case value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto &element : value.get_ref<const nlohmann::ordered_json::array_t &>()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendCompact(out, element);
        }
        out.push_back(']');
        return;
    }
    case value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto &[key, member] : value.get_ref<const nlohmann::ordered_json::object_t &>()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendEscaped(out, key);
            out.push_back(':');
            appendCompact(out, member);
        }
        out.push_back('}');
        return;
    }
    default:
        out.append(value.dump()); // binary values and the discarded state: as dump() writes them
        return;
    }
}

} // namespace

std::string compactJsonText(const nlohmann::ordered_json &value)
{
    std::string out;
    appendCompact(out, value);
    return out;
}

void appendJson(std::string &out, qint64 value)
{
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

void appendJson(std::string &out, double value)
{
    // The check has to come first, because nlohmann's to_chars requires a finite value. Large
    // numbers look different from appendDouble's text form: 1e20 is "1e+20" here and
    // "100000000000000000000.0" there.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The same shortest form dump() writes ("4.0", "1e+100").
    char digits[64];
    const char *end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, std::size_t(end - digits));
}

// Among the overloads here a const char * converts to bool in preference to std::string_view or
// QString, so a literal must be wrapped in one of those to be written as text.
void appendJson(std::string &out, bool value)
{
    out.append(value ? "true" : "false");
}

// Expects valid UTF-8 and passes it on unchecked; the strings of an ordered_json go through
// appendEscaped, which does check.
void appendJson(std::string &out, std::string_view utf8)
{
    appendEscapedUtf8(out, utf8);
}

void appendJson(std::string &out, const QString &value)
{
    // Encoded into place, then escaped where it stands when some byte needs it. ASCII text,
    // the usual case, takes one byte a unit; other text at most three.
    out.push_back('"');
    const std::size_t start = out.size();
    const bool ascii = QtPrivate::isAscii(QStringView(value));
    // Reserves the worst case: one UTF-16 unit takes up to three UTF-8 bytes, and a surrogate pair
    // takes four for its two units. A single "é" reserves three bytes and uses two; the resize
    // after encoding removes the rest.
    out.resize(start + (ascii ? 1 : 3) * std::size_t(value.size()));
    // Stateless: a lone surrogate becomes U+FFFD where it stands, even at the end.
    QStringEncoder encoder(ascii ? QStringEncoder::Latin1 : QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *end = encoder.appendToBuffer(out.data() + start, value);
    out.resize(std::size_t(end - out.data()));
    // Must follow the shrinking resize, because it treats everything from `start` to the end of
    // the string as text to escape. The closing quote is added afterwards for the same reason.
    escapeInPlace(out, start);
    out.push_back('"');
}
