// Reading 10,000 purchases (about 50 MB of JSON, each with its course, teacher, badges and
// translations; lengths varied, a third with shuffled keys, escapes of every kind) through the
// list handler into records, a fresh response each time, against Qt's own JSON parse of the
// same bytes; and writing the same purchases back to JSON text.
#include "models/records.h"
#include "net/apiresponsehandler.h"

#include "net/curlhttp.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
// Builds one course as JSON from its number alone, so each run works on the same course data. The
// ordered type keeps the keys as written here, which gives the records left unshuffled one common
// key order.
nlohmann::ordered_json course(int i)
{
    using json = nlohmann::ordered_json;
    // Lengths vary from record to record, and the text holds what the server escapes:
    // quotes (written \"), and the markers below, turned into \/, \u0627 and a surrogate
    // pair once the whole answer is written.
    std::string description = "<p>";
    // The number of pieces runs from 5 to 68 in steps of 7 and repeats every ten records: i = 3
    // gives 5 + 21 = 26, i = 10 gives 5 again. Pieces 0, 5, 10 and so on carry the quotes and all
    // three markers, so even the shortest description has them.
    for (int k = 0; k < 5 + (i * 7) % 70; ++k)
        description += k % 5 == 0 ? "A \"quoted\" word ~S~ and ~A~ or ~E~ in text. "
                                  : "Linear equations and more words of description. ";
    // Ends up as <\/p> in the answer, which a parser must read back as </p>.
    description += "<~S~p>";
    json teacher = {
        {"id", 11},
        {"full_name", "سارة علي"},
        {"email", "s@example.com"},
        {"role_name", "teacher"},
        {"bio", "Maths teacher with many years of experience"},
        {"offline", 0},
        {"offline_message", nullptr},
        {"verified", true},
        {"rate", "4.80"},
        {"avatar", "https://cdn.example/a.png"},
        {"meeting_status", "no-time"},
        {"user_group", {{"id", 1}, {"name", "Staff"}, {"status", "active"}, {"commission", 20}, {"discount", 0}}},
        {"address", nullptr}};
    json badge = {{"id", 5},
                  {"product_badge_id", 2},
                  {"targetable_id", 2000 + i},
                  {"targetable_type", "webinar"},
                  {"badge",
                   {{"id", 2},
                    {"icon", "star.svg"},
                    {"color", "#ffffff"},
                    {"background", "#ff9900"},
                    {"start_at", nullptr},
                    {"end_at", nullptr},
                    {"enable", 1},
                    {"created_at", 1690000000},
                    {"title", "الأكثر مبيعا"},
                    {"translations", json::array()}}}};
    // Some fields change form with i. The title ends in the markers when i is a multiple of 4,
    // otherwise in i % 9 letters, so 5 gives five and 9 gives none. The rate is a string for odd i
    // and a number for even i, so decoding has to take both.
    return {
        {"thumbnail", "https://cdn.example/t" + std::to_string(i) + ".jpg"},
        {"image", "https://cdn.example/i" + std::to_string(i) + ".jpg"},
        {"auth", true},
        {"can", {{"pin", false}, {"resolve", nullptr}, {"update", nullptr}, {"view", true}}},
        {"can_view_error", nullptr},
        {"id", 2000 + i},
        {"status", "active"},
        {"label", "New"},
        {"title", "الدورة " + std::to_string(i) + (i % 4 == 0 ? " Algebra ~A~~E~" : std::string(i % 9, 'x'))},
        {"description", description},
        {"type", "webinar"},
        {"link", "https://lumeno.example/course/" + std::to_string(i)},
        {"access_days", 90},
        {"sales_count_number", 42},
        {"live_webinar_status", "not_conducted"},
        {"auth_has_bought", true},
        {"sales", {{"count", 42}, {"amount", "1260.00"}}},
        {"is_favorite", false},
        {"expired", false},
        {"expire_on", 0},
        {"price_string", "30 JOD"},
        {"best_ticket_string", nullptr},
        {"price", 30},
        {"tax", 15},
        {"tax_with_discount", 13},
        {"best_ticket_price", 25.5},
        {"discount_percent", 10},
        {"course_page_tax", 0},
        {"price_with_discount", 27.5},
        {"discount_amount", 3},
        {"active_special_offer",
         {{"id", 9},
          {"creator_id", 1},
          {"webinar_id", 2000 + i},
          {"bundle_id", nullptr},
          {"subscribe_id", nullptr},
          {"registration_package_id", nullptr},
          {"name", "Spring"},
          {"percent", 10},
          {"status", "active"},
          {"created_at", 1700000000},
          {"from_date", 1700000000},
          {"to_date", 1800000000}}},
        {"duration", 95.5},
        {"teacher", teacher},
        {"students_count", 120},
        {"rate", i % 2 ? json("4.2") : json(4.5)},
        {"rate_type",
         {{"content_quality", "4.5"},
          {"instructor_skills", 5},
          {"purchase_worth", "3.25"},
          {"support_quality", nullptr}}},
        {"created_at", 1699999999},
        {"start_date", 1701000000},
        {"purchased_at", 1701000001},
        {"reviews_count", 8},
        {"points", nullptr},
        {"progress", 33.3},
        {"progress_percent", 33},
        {"category", {{"id", 4}, {"slug", "mathematics"}, {"title", "Mathematics"}}},
        {"class_semester", "first"},
        {"capacity", nullptr},
        {"reserved_meeting", nullptr},
        {"reserved_meeting_user_time_zone", "Asia/Amman"},
        {"isPrivate", 0},
        {"lessons", 12},
        {"translations",
         json::array(
             {{{"id", 1}, {LUMENO_BANK_DETAILS_ID_KEY, nullptr}, {"locale", "ar"}, {"title", "أساسيات الجبر"}},
              {{"id", 2}, {LUMENO_BANK_DETAILS_ID_KEY, nullptr}, {"locale", "en"}, {"title", "Algebra basics"}}})},
        {"badges", json::array({badge})},
    };
}

// Reorders the keys of each object in the tree, in place and depth first. Arrays keep the order of
// their elements, and plain values are left alone. The generator is passed by reference so that
// each object draws the next numbers of one sequence; a copy would restart it and give objects of
// equal size the same permutation.
void shuffleKeys(nlohmann::ordered_json &value, std::mt19937 &random)
{
    if (value.is_array()) {
        for (auto &element : value)
            shuffleKeys(element, random);
    } else if (value.is_object()) {
        // An ordered object lists its keys in insertion order, so a new order needs the object
        // emptied and filled again. The members are copied out first, because the assignment below
        // destroys the originals.
        std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
        for (auto &[key, member] : value.items()) {
            // The nested value is shuffled before it is copied, otherwise the copy put back would
            // still have its old order.
            shuffleKeys(member, random);
            members.emplace_back(key, member);
        }
        std::shuffle(members.begin(), members.end(), random);
        value = nlohmann::ordered_json::object();
        for (auto &[key, member] : members)
            value[key] = std::move(member);
    }
}

// The whole response body, built on the first call and kept for the life of the process. Later
// calls return the same bytes at no cost, so a benchmark should make its first call before its
// timed loop.
const QByteArray &answer()
{
    static const QByteArray bytes = [] {
        nlohmann::ordered_json purchases = nlohmann::ordered_json::array();
        for (int i = 0; i < 10000; ++i) {
            // The ids follow from i and agree with each other: purchase 7 belongs to order 3008
            // and names webinar 2007, which is also the id of the course nested in it.
            purchases.push_back({{"id", i},
                                 {"seller_id", 11},
                                 {"buyer_id", 501},
                                 {"order_id", 3001 + i},
                                 {"webinar_id", 2000 + i},
                                 {"bundle_id", nullptr},
                                 {"meeting_id", nullptr},
                                 {"meeting_time_id", nullptr},
                                 {"subscribe_id", nullptr},
                                 {"ticket_id", nullptr},
                                 {"promotion_id", nullptr},
                                 {"product_order_id", nullptr},
                                 {"registration_package_id", nullptr},
                                 {"installment_payment_id", nullptr},
                                 {"gift_id", nullptr},
                                 {"payment_method", "credit"},
                                 {"type", "webinar"},
                                 {"amount", "30.00"},
                                 {"tax", "4.50"},
                                 {"commission", "6.00"},
                                 {"discount", "3.00"},
                                 {"total_amount", "31.50"},
                                 {"product_delivery_fee", "0"},
                                 {"manual_added", 0},
                                 {"access_to_purchased_item", 1},
                                 {"created_at", 1700000100},
                                 {"refund_at", nullptr},
                                 {"expired_at", 1731536100},
                                 {"expired", false},
                                 {"webinar", course(i)},
                                 {"bundle", nullptr}});
        }
        // A third of the records have their keys, at every level, in a shuffled order.
        std::mt19937 random(2026);
        // Takes records 0, 3, 6 up to 9999, which makes 3,334 of the 10,000.
        for (std::size_t i = 0; i < purchases.size(); i += 3)
            shuffleKeys(purchases[i], random);
        const nlohmann::ordered_json body = {{"success", true}, {"data", {{"purchases", purchases}}}};
        // dump() leaves slashes and non-ASCII letters unescaped, and would double a backslash put
        // into the strings beforehand. The escapes can therefore only be added to the finished
        // text, in place of the markers.
        const std::string dumped = body.dump();
        std::string text;
        text.reserve(dumped.size() + dumped.size() / 8);
        // Copies the run before the next marker, writes the marker's escape and goes on behind it.
        // For a~S~b, the first pass copies a, writes \/ and sets at to 4; the second finds no
        // marker, copies b and stops.
        for (std::size_t at = 0; at < dumped.size();) {
            const std::size_t marker = dumped.find('~', at);
            const std::size_t end = marker == std::string::npos ? dumped.size() : marker;
            text.append(dumped, at, end - at);
            if (end == dumped.size())
                break;
            const std::string_view tag = std::string_view(dumped).substr(marker, 3);
            text += tag == "~S~" ? "\\/" : tag == "~A~" ? "\\u0627" : tag == "~E~" ? "\\ud83d\\ude00" : "~";
            // None of the escapes ends in a tilde, so a tilde at the end means that no marker
            // matched. It was then copied as it stands, and the scan moves on by one character
            // instead of three.
            at = marker + (text.back() == '~' ? 1 : 3);
        }
        // As the transport leaves a body of announced length: with the parser's room after it.
        QByteArray bytes;
        // Reserved before the append, so that the text is copied into the larger buffer once. The
        // padding is capacity only: size() still counts just the text, and so do the throughput
        // figures.
        bytes.reserve(qsizetype(text.size()) + CurlHttp::kBodyPadding);
        bytes.append(text.data(), qsizetype(text.size()));
        return bytes;
    }();
    return bytes;
}

// A response as the transport hands one over: the received bytes, shared, not copied.
RestResponse response()
{
    return RestResponse(200, {{"Content-Type", "application/json"}}, answer());
}

// The yardstick: parses the bytes into a QJsonDocument without making records. Freeing the
// document falls within the timed loop too.
void QtParseOnly(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    // Bytes over all iterations, from which the library derives a rate. The list handler's
    // benchmark counts the same bytes, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void HandleListResponseIntoRecords(benchmark::State &state)
{
    // Builds the body before the clock starts. Without this call, a run of this benchmark alone
    // would charge the building to its first iteration.
    answer();
    for (auto _ : state) {
        // A fresh response each time: its character-set check and parse are paid every time.
        auto result = ApiResponseHandler::handleListResponse<PurchaseCourseModel>(
            response(), &PurchaseCourseModel::fromJson, QStringLiteral("data.purchases"));
        // The value is read only after success is known. The count also catches a decode that
        // succeeds but loses records, which would otherwise pass as a faster run.
        if (!result.isSuccess() || result.value().size() != 10000)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * answer().size());
}

// Times the writing alone: the purchases are decoded once, before the loop.
void PurchasesToJson(benchmark::State &state)
{
    const auto decoded = ApiResponseHandler::handleListResponse<PurchaseCourseModel>(
        response(), &PurchaseCourseModel::fromJson, QStringLiteral("data.purchases"));
    for (auto _ : state) {
        // A new string each time, so no capacity is carried over and the growth of the buffer is
        // part of the measured work.
        std::string text;
        appendJson(text, decoded.value());
        benchmark::DoNotOptimize(text);
    }
    // Counts purchases, not bytes: 5 iterations over 10,000 records make 50,000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * decoded.value().size());
}
} // namespace

// Each benchmark repeats until it has run for at least two seconds, which evens out iterations
// that take many milliseconds.
BENCHMARK(QtParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(HandleListResponseIntoRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PurchasesToJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
