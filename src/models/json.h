#pragma once

// Reading records from the server's JSON and writing them back.
//
// Reading goes through simdjson's DOM (fast, and it tells 12 from 12.0); writing appends
// compact JSON text, keys in the order of the record's table.
//
// Every record field has a kind (integer, text, text form, record, ...). Each kind has
// one reader below: it takes the JSON value found under the field's key and returns the
// field's value, or throws DecodeError when the value does not fit. A missing key is
// handled exactly like null: the table machinery at the end of this file passes
// jsonNull() for every key the object lacks.
//
// A record describes itself with one table (a JsonTable<Record> specialisation listing
// key, member, reader and how it is written); decodeJsonTable and encodeJsonTable turn
// that table into the record's fromJson, writeJson and toJson.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

// A JSON value that did not fit the kind of its field. The message names the path of
// keys down to the value and what was wrong, e.g.
//   "webinar"."price": expected a number, got a string ("12")
class DecodeError : public std::runtime_error {
public:
    // `path` locates the value ("webinar"."price", or empty), `problem` says what was wrong.
    DecodeError(std::string path, std::string problem);

    // The error for a value under `key` that is not what the field needs.
    static DecodeError unexpected(std::string_view key, std::string_view expected, simdjson::dom::element value);
    // The error for a value under `key`, with the problem in words.
    static DecodeError at(std::string_view key, std::string problem);

    // This error seen from the enclosing record: the nested record's key (and the list
    // index, for an element of a list) goes in front of the path.
    DecodeError inside(std::string_view key) const;
    DecodeError inside(std::string_view key, std::size_t index) const;

    const std::string &path() const { return m_path; }
    const std::string &problem() const { return m_problem; }

private:
    std::string m_path;
    std::string m_problem;
};

// A number field that keeps the kind it arrived with.
using JsonNumber = std::variant<qint64, double>;

// The text form of a JSON value: a text gives itself, an integer its decimal digits,
// a floating number its shortest round-trip form (".0" added when it is whole, 12.0 gives
// "12.0"), true/false/null their names, and an array or object its compact JSON text.
QString jsonTextForm(simdjson::dom::element value);
// The text form of a floating number alone (as above). Non-finite values, which JSON
// cannot hold, give "NaN", "Infinity" and "-Infinity".
QString doubleTextForm(double value);
// The same value as nlohmann::ordered_json: key order kept, integers stay integers
// (unsigned 64-bit ones too), floating numbers stay floating.
nlohmann::ordered_json toOrderedJson(simdjson::dom::element value);
// The compact JSON text of a value: the same bytes as value.dump(), several times faster on
// long texts (runs without escapes are copied whole). Throws nlohmann's type_error, as
// dump() does, when a text is not valid UTF-8.
std::string compactJsonText(const nlohmann::ordered_json &value);

// A number of a JSON text that no 64-bit integer or finite double holds (18446744073709551616,
// -9223372036854775809, 1e400) makes the fast parser refuse the whole document. These rewrite
// such numbers so that it takes it, and each field's kind decides: an integer beyond the 64-bit
// range becomes its nearest double (a floating number, which no integer field takes), a number
// beyond the double range the largest finite double of its sign. Nothing else in the text
// changes; gives nothing when no number needed it.
std::optional<std::string> tameOutOfRangeNumbers(std::string_view text);
// Parses a JSON text; a document refused for such a number is read again with it tamed. Any
// other malformed text keeps its error. `reallocate` as for simdjson's parse (false when the
// text has simdjson's padding after it).
simdjson::error_code parseJsonText(simdjson::dom::parser &parser, std::string_view text, bool reallocate,
                                   simdjson::dom::element &root);

// A JSON null, for keys that are missing (they count as null). Valid for the whole run.
simdjson::dom::element jsonNull();
// The value under `key`, or jsonNull() when the object has no such key.
simdjson::dom::element jsonValueAt(const simdjson::dom::object &object, std::string_view key);

// ---- Field-kind readers ------------------------------------------------------------
// Each takes the value found under `key` (jsonNull() when missing); `key` only names
// the field in errors.

// integer: null gives nothing; a JSON integer within 64-bit signed range is taken.
std::optional<qint64> readInteger(simdjson::dom::element value, std::string_view key);
// integer, default 0.
qint64 readIntegerDefault0(simdjson::dom::element value, std::string_view key);
// number as integer: any JSON number, truncated toward zero (12.9 gives 12).
std::optional<qint64> readNumberAsInteger(simdjson::dom::element value, std::string_view key);
// number: any JSON number, keeping its kind.
std::optional<JsonNumber> readNumber(simdjson::dom::element value, std::string_view key);
// number as floating: any JSON number, converted to double.
std::optional<double> readNumberAsFloating(simdjson::dom::element value, std::string_view key);
// text: null gives nothing; a JSON string is taken.
std::optional<QString> readText(simdjson::dom::element value, std::string_view key);
// text, default empty.
QString readTextDefaultEmpty(simdjson::dom::element value, std::string_view key);
// text form: the text form of any value, null included ("null"). Never fails.
QString readTextForm(simdjson::dom::element value, std::string_view key);
// text form or empty: null gives nothing, any other value its text form. Never fails.
std::optional<QString> readTextFormOrEmpty(simdjson::dom::element value, std::string_view key);
// decimal from text: null gives 0.0; otherwise the text form parsed as a decimal number
// (sign, digits with optional fraction, optional exponent, white space around ignored).
double readDecimalFromText(simdjson::dom::element value, std::string_view key);
// integer from text: null gives 0; otherwise the text form parsed as an integer (sign and
// decimal digits, or 0x and hexadecimal digits, white space around ignored). A text that
// is no integer or lies outside the 64-bit range gives nothing. Never fails.
std::optional<qint64> readIntegerFromText(simdjson::dom::element value, std::string_view key);
// boolean: null gives nothing; true or false is taken (0 and 1 are not booleans).
std::optional<bool> readBoolean(simdjson::dom::element value, std::string_view key);
// boolean, default false.
bool readBooleanDefaultFalse(simdjson::dom::element value, std::string_view key);
// any value: kept as it is (null when null or missing).
nlohmann::ordered_json readAnyValue(simdjson::dom::element value, std::string_view key);

// record X: null gives nothing; a JSON object is decoded with X::fromJson.
template <class Record>
std::optional<Record> readRecord(simdjson::dom::element value, std::string_view key)
{
    simdjson::dom::object object;
    if (value.type() == simdjson::dom::element_type::NULL_VALUE)
        return std::nullopt;
    if (value.get(object) != simdjson::SUCCESS)
        throw DecodeError::unexpected(key, "an object", value);
    try {
        return Record::fromJson(object);
    } catch (const DecodeError &error) {
        throw error.inside(key);
    }
}

// list of X: null gives no list at all; otherwise the value must be an array whose
// elements, in order, are objects decoded with X::fromJson. An empty array gives an
// empty list.
template <class Record>
std::optional<QList<Record>> readRecordList(simdjson::dom::element value, std::string_view key)
{
    simdjson::dom::array array;
    if (value.type() == simdjson::dom::element_type::NULL_VALUE)
        return std::nullopt;
    if (value.get(array) != simdjson::SUCCESS)
        throw DecodeError::unexpected(key, "an array", value);
    QList<Record> list;
    // The element count is exact below 2^24 and saturates above; only a hint here.
    if (const std::size_t count = array.size(); count < 0xFFFFFF)
        list.reserve(qsizetype(count));
    std::size_t index = 0;
    for (const simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get(object) != simdjson::SUCCESS)
            throw DecodeError::unexpected({}, "an object", element).inside(key, index);
        try {
            list.append(Record::fromJson(object));
        } catch (const DecodeError &error) {
            throw error.inside(key, index);
        }
        ++index;
    }
    return list;
}

// list of X, objects only, never absent: when the value is an array, its elements that
// are objects, in order, decoded with X::fromJson (other elements are skipped); any other
// value, null included, gives an empty list. A decoding error inside an object still fails.
template <class Record>
QList<Record> readObjectElements(simdjson::dom::element value, std::string_view key)
{
    QList<Record> list;
    simdjson::dom::array array;
    if (value.get(array) != simdjson::SUCCESS)
        return list;
    // The parsed array knows its length: the list is allocated once, not grown record by
    // record (a course's content holds a thousand large records).
    list.reserve(qsizetype(array.size()));
    std::size_t index = 0;
    for (const simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get(object) == simdjson::SUCCESS) {
            try {
                list.append(Record::fromJson(object));
            } catch (const DecodeError &error) {
                throw error.inside(key, index);
            }
        }
        ++index;
    }
    return list;
}

// ---- Writing field values ----------------------------------------------------------
//
// Records are written straight to compact JSON text, the bytes nlohmann's dump() would give
// for the same values: no tree of values is built on the way. Each appendJson adds one value.

template <class T>
concept JsonRecord = requires(const T &record, std::string &out)
{
    {record.writeJson(out)};
};

void appendJson(std::string &out, qint64 value);
// Non-finite numbers, which JSON cannot hold, are written as null (as dump() does).
void appendJson(std::string &out, double value);
void appendJson(std::string &out, bool value);
// Escaped as dump() escapes: the quote, the backslash and control characters; other
// characters as UTF-8.
void appendJson(std::string &out, const QString &value);
void appendJson(std::string &out, std::string_view utf8); // known to be valid UTF-8
inline void appendJson(std::string &out, const nlohmann::ordered_json &value)
{
    out += compactJsonText(value);
}
inline void appendJson(std::string &out, const JsonNumber &value)
{
    std::visit([&](auto number) { appendJson(out, number); }, value);
}
template <JsonRecord Record>
void appendJson(std::string &out, const Record &record)
{
    record.writeJson(out);
}
template <class T>
void appendJson(std::string &out, const QList<T> &list)
{
    // A long list reserves room for the rest once a few elements show their usual size:
    // the text then grows once, not by repeated copies.
    constexpr qsizetype sample = 8;
    const std::size_t start = out.size();
    out.push_back('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            out.push_back(',');
        if (i == sample && list.size() > 2 * sample) {
            const std::size_t each = (out.size() - start) / std::size_t(sample);
            out.reserve(out.size() + each * std::size_t(list.size() - sample) * 9 / 8);
        }
        appendJson(out, list[i]);
    }
    out.push_back(']');
}
template <class T>
void appendJson(std::string &out, const std::optional<T> &value)
{
    if (value)
        appendJson(out, *value);
    else
        out.append("null");
}

// One member of an object being written: out ends with the object's "{" or a member.
template <class T>
void appendJsonMember(std::string &out, std::string_view key, const T &value)
{
    if (out.back() != '{')
        out.push_back(',');
    appendJson(out, key);
    out.push_back(':');
    appendJson(out, value);
}

// ---- Record tables -----------------------------------------------------------------

enum class JsonWrite {
    Always, // written, as null when empty
    WhenPresent, // left out when empty
    Never, // read only
};

// One field of a record: its key, its member, the reader of its kind, how it is written.
template <class Record, class T>
struct JsonField {
    std::string_view key;
    T Record::*member;
    T (*read)(simdjson::dom::element, std::string_view);
    JsonWrite write = JsonWrite::Always;

    void decode(Record &record, simdjson::dom::element value) const { record.*member = read(value, key); }
    void encode(std::string &out, const Record &record) const
    {
        const T &value = record.*member;
        if (write == JsonWrite::Never)
            return;
        if constexpr (requires { value.has_value(); }) {
            if (write == JsonWrite::WhenPresent && !value.has_value())
                return;
        }
        appendJsonMember(out, key, value);
    }
};

// A key that is read and validated with a reader, but neither kept nor written.
template <class T>
struct JsonCheck {
    std::string_view key;
    T (*read)(simdjson::dom::element, std::string_view);

    template <class Record>
    void decode(Record &, simdjson::dom::element value) const
    {
        (void)read(value, key);
    }
    template <class Record>
    void encode(std::string &, const Record &) const
    {}
};

template <class Record, class T>
constexpr JsonField<Record, T> jsonField(std::string_view key, T Record::*member,
                                         T (*read)(simdjson::dom::element, std::string_view),
                                         JsonWrite write = JsonWrite::Always)
{
    return {key, member, read, write};
}

template <class T>
constexpr JsonCheck<T> jsonCheck(std::string_view key, T (*read)(simdjson::dom::element, std::string_view))
{
    return {key, read};
}

// Specialised once per record, next to the record's fromJson and toJson:
//   template <> struct JsonTable<Can> {
//       static constexpr auto fields = std::make_tuple(
//           jsonField("pin", &Can::pin, readBoolean), ...);
//   };
// The tuple's order is the order in which toJson writes the keys.
template <class Record>
struct JsonTable;

namespace jsondetail {

template <class Record>
struct Dispatch {
    static constexpr const auto &fields = JsonTable<Record>::fields;
    static constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    static constexpr std::size_t npos = std::size_t(-1);

    static constexpr std::array<std::string_view, size> keys =
        std::apply([](const auto &...field) { return std::array<std::string_view, size>{field.key...}; }, fields);

    static constexpr bool keysDistinct()
    {
        for (std::size_t i = 0; i < size; ++i) {
            for (std::size_t j = i + 1; j < size; ++j) {
                if (keys[i] == keys[j])
                    return false;
            }
        }
        return true;
    }
    static_assert(keysDistinct(), "a record table names a key twice");

    template <std::size_t I>
    static void decodeAt(Record &record, simdjson::dom::element value)
    {
        constexpr auto field = std::get<I>(fields);
        field.decode(record, value);
    }

    using Decoder = void (*)(Record &, simdjson::dom::element);
    static constexpr std::array<Decoder, size> decoders = []<std::size_t... I>(std::index_sequence<I...>)
    {
        return std::array<Decoder, size>{&decodeAt<I>...};
    }
    (std::make_index_sequence<size>{});

    // The field with this key. The server sends the keys of a record in a steady order,
    // so the search starts at the field after the one matched last: in the usual case the
    // first comparison hits.
    static std::size_t indexOf(std::string_view key, std::size_t start)
    {
        for (std::size_t step = 0; step < size; ++step) {
            std::size_t index = start + step;
            if (index >= size)
                index -= size;
            if (keys[index] == key)
                return index;
        }
        return npos;
    }
};

} // namespace jsondetail

// A record from a JSON object, driven by its table. The object is walked once; every
// field whose key is missing is then read from null. Keys the table does not know are
// ignored; of a key given twice, the first value counts.
template <class Record>
Record decodeJsonTable(const simdjson::dom::object &object)
{
    using Table = jsondetail::Dispatch<Record>;
    Record record;
    std::array<bool, Table::size> seen{};
    std::size_t next = 0;
    for (const simdjson::dom::key_value_pair field : object) {
        const std::size_t index = Table::indexOf(field.key, next);
        if (index == Table::npos || seen[index])
            continue;
        seen[index] = true;
        Table::decoders[index](record, field.value);
        next = index + 1;
    }
    const simdjson::dom::element null = jsonNull();
    for (std::size_t index = 0; index < Table::size; ++index) {
        if (!seen[index])
            Table::decoders[index](record, null);
    }
    return record;
}

// The members of a record's object, keys in the order of its table; out ends with the
// object's "{" (or a member written before).
template <class Record>
void writeJsonMembers(std::string &out, const Record &record)
{
    std::apply([&](const auto &...field) { (field.encode(out, record), ...); }, jsondetail::Dispatch<Record>::fields);
}

// A record as a JSON object, keys in the order of its table.
template <class Record>
void writeJsonTable(std::string &out, const Record &record)
{
    out.push_back('{');
    writeJsonMembers(out, record);
    out.push_back('}');
}

// A record's whole JSON text, from its writeJson.
template <class Record>
std::string jsonTextOf(const Record &record)
{
    std::string out;
    record.writeJson(out);
    return out;
}

// A record's fromJson and toJson from its table, in the record's source file after the table:
//   LUMENO_TABLE_RECORD(Can)
#define LUMENO_TABLE_RECORD(Record)                                                                                    \
    Record Record::fromJson(const simdjson::dom::object &object)                                                       \
    {                                                                                                                  \
        return decodeJsonTable<Record>(object);                                                                        \
    }                                                                                                                  \
    void Record::writeJson(std::string &out) const                                                                     \
    {                                                                                                                  \
        writeJsonTable(out, *this);                                                                                    \
    }                                                                                                                  \
    std::string Record::toJson() const                                                                                 \
    {                                                                                                                  \
        return jsonTextOf(*this);                                                                                      \
    }
