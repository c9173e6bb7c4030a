/*
 * Checks the pieces of resuming a download. ParseContentRange reads a Content-Range field,
 * IfRangeValidator picks the If-Range value from a whole answer's ETag and Last-Modified, and
 * ResumePlan carries a run. In a run, WholeAnswer records the validators, NextTry turns a
 * break-off into the next ranged try, and Judge rates the answer to that try against the package
 * size.
 */
#include "core/DownloadResume.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qor::ContentRange;
using qor::ResumeAnswer;

// range is the expected parse: first and last byte, and the complete length, -1 when the field
// gives "*"; nullopt means the field is refused.
struct RangeCase {
  const char* field;
  std::optional<ContentRange> range;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << '"' << c.field << '"'; }

class ContentRangeTable : public testing::TestWithParam<RangeCase> {};

// Only "bytes first-last/total" with one blank, plain decimal digits, first <= last < total, or a
// "*" total, parses; extra blanks, signs, hex, a missing total and an overflowing number all give
// nullopt.
TEST_P(ContentRangeTable, ParsesOnlyTheStrictForm) {
  const auto parsed = qor::ParseContentRange(GetParam().field);
  const auto& expected = GetParam().range;
  ASSERT_EQ(parsed.has_value(), expected.has_value());
  if (!expected) return;
  EXPECT_EQ(parsed->first, expected->first);
  EXPECT_EQ(parsed->last, expected->last);
  EXPECT_EQ(parsed->complete, expected->complete);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ContentRangeTable,
    testing::Values(RangeCase{"bytes 1200-2999/3000", ContentRange{1200, 2999, 3000}},
                    RangeCase{"bytes 0-0/1", ContentRange{0, 0, 1}}, RangeCase{"bytes 5-9/*", ContentRange{5, 9, -1}},
                    RangeCase{"bytes 2147483648-4294967295/4294967296",
                              ContentRange{2147483648LL, 4294967295LL, 4294967296LL}},
                    // The unsatisfied form names no bytes.
                    RangeCase{"bytes */3000", std::nullopt}, RangeCase{"bytes 10-5/3000", std::nullopt},
                    RangeCase{"bytes 0-3000/3000", std::nullopt}, RangeCase{"items 0-9/10", std::nullopt},
                    RangeCase{"bytes=0-9/10", std::nullopt}, RangeCase{"bytes  0-9/10", std::nullopt},
                    RangeCase{"bytes -1-9/10", std::nullopt}, RangeCase{"bytes +1-9/10", std::nullopt},
                    RangeCase{"bytes 0-9/10 ", std::nullopt}, RangeCase{"bytes 0-9", std::nullopt},
                    RangeCase{"bytes 0/9-10", std::nullopt}, RangeCase{"bytes 0x1-9/10", std::nullopt},
                    RangeCase{"bytes 0-99999999999999999999/*", std::nullopt}, RangeCase{"", std::nullopt}));

struct ValidatorCase {
  const char* name;
  const char* etag;
  const char* lastModified;
  const char* validator;
};

void PrintTo(const ValidatorCase& c, std::ostream* os) { *os << c.name; }

class ValidatorTable : public testing::TestWithParam<ValidatorCase> {};

// A quoted ETag without W/ wins; otherwise the Last-Modified date is used, and a value holding CR
// or LF is dropped, so the last two rows give "".
TEST_P(ValidatorTable, StrongEtagFirstThenTheDate) {
  const ValidatorCase& c = GetParam();
  EXPECT_EQ(qor::IfRangeValidator(c.etag, c.lastModified), c.validator);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ValidatorTable,
    testing::Values(ValidatorCase{"StrongEtag", "\"v1\"", "Tue, 01 Dec 2026 08:00:00 GMT", "\"v1\""},
                    ValidatorCase{"WeakEtagGivesTheDate", "W/\"v1\"", "Tue, 01 Dec 2026 08:00:00 GMT",
                                  "Tue, 01 Dec 2026 08:00:00 GMT"},
                    ValidatorCase{"UnquotedEtagGivesTheDate", "v1", "Tue, 01 Dec 2026 08:00:00 GMT",
                                  "Tue, 01 Dec 2026 08:00:00 GMT"},
                    ValidatorCase{"OnlyTheDate", "", "Tue, 01 Dec 2026 08:00:00 GMT", "Tue, 01 Dec 2026 08:00:00 GMT"},
                    ValidatorCase{"Neither", "", "", ""}, ValidatorCase{"WeakEtagWithoutDate", "W/\"v1\"", "", ""},
                    // Nothing of an answer may add a line to the next request.
                    ValidatorCase{"EtagWithLineBreak", "\"v1\r\nX: y\"", "", ""},
                    ValidatorCase{"DateWithLineBreak", "", "Tue\r\nX: y", ""}),
    [](const testing::TestParamInfo<ValidatorCase>& info) { return std::string(info.param.name); });

// One step of a run: a break-off with the bytes held and the try it should
// bring ("-" for none: "n wait offset"), or an answer and its judgement.
struct Event {
  // Event holds one step of a run: only the fields for its kind matter, and the others keep their
  // defaults.
  enum Kind { kWholeAnswer, kBreakOff, kAnswer } kind;
  std::int64_t held = 0;  // kBreakOff
  std::string next = "";  // kBreakOff: "number waitMs offset" or "-"
  int status = 0;         // kAnswer
  std::string contentRange = "";
  std::int64_t announced = -1;
  ResumeAnswer judged = ResumeAnswer::kRefuse;
};

Event Whole() { return {Event::kWholeAnswer}; }
Event BreakOff(std::int64_t held, std::string next) { return {Event::kBreakOff, held, std::move(next)}; }
// held is 0 and next is empty for an answer event, since only break-offs use them.
Event Answer(int status, std::string range, std::int64_t announced, ResumeAnswer judged) {
  return {Event::kAnswer, 0, "", status, std::move(range), announced, judged};
}

struct RunCase {
  const char* name;
  const char* etag;
  std::vector<Event> events;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ResumeRun : public testing::TestWithParam<RunCase> {};

// The full package size passed to Judge; the ranges in the runs end at byte 2999 of it.
constexpr std::int64_t kSize = 3000;

// The events are replayed against one plan; current keeps the latest try so that its headers can
// be checked.
TEST_P(ResumeRun, TriesAndJudgements) {
  const RunCase& c = GetParam();
  qor::ResumePlan plan;
  std::optional<qor::ResumeTry> current;
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i + 1));
    const Event& e = c.events[i];
    if (e.kind == Event::kWholeAnswer) plan.WholeAnswer(c.etag, "Tue, 01 Dec 2026 08:00:00 GMT");
    if (e.kind == Event::kBreakOff) {
      current = plan.NextTry(e.held);
      const std::string got = current ? std::to_string(current->number) + " " + std::to_string(current->waitMs) + " " +
                                            std::to_string(current->offset)
                                      : "-";
      EXPECT_EQ(got, e.next);
      if (current) {
        // The expected If-Range value is the ETag when it starts with a quote, otherwise the date
        // given to WholeAnswer; for a weak ETag that starts with W it is the date.
        const std::string validator = c.etag[0] == '"' ? c.etag : "Tue, 01 Dec 2026 08:00:00 GMT";
        const std::string range =
            "Range: bytes=" + std::to_string(current->offset) + "-\r\nIf-Range: " + validator + "\r\n";
        // A try from offset 0 carries no headers, and a try from a later offset carries exactly
        // the Range and If-Range lines, each ending in CR LF.
        EXPECT_EQ(current->headers, current->offset > 0 ? range : "");
      }
    }
    if (e.kind == Event::kAnswer) {
      // Judge gets the status, the Content-Range text, the announced body length (-1 for none) and
      // kSize.
      EXPECT_EQ(plan.Judge(e.status, e.contentRange, e.announced, kSize), e.judged);
    }
  }
}

const auto kContinue = ResumeAnswer::kContinue;
const auto kStartOver = ResumeAnswer::kStartOver;
const auto kRefuse = ResumeAnswer::kRefuse;

INSTANTIATE_TEST_SUITE_P(
    Runs, ResumeRun,
    testing::Values(
        RunCase{"ThreeResumesThenNoMore",
                "\"v1\"",
                {Whole(), BreakOff(900, "1 1000 900"), Answer(206, "bytes 900-2999/3000", 2100, kContinue),
                 BreakOff(1800, "2 2000 1800"), Answer(206, "bytes 1800-2999/3000", 1200, kContinue),
                 BreakOff(2700, "3 4000 2700"), Answer(206, "bytes 2700-2999/*", -1, kContinue), BreakOff(2800, "-")}},
        RunCase{"NothingArrivedNoTry", "\"v1\"", {Whole(), BreakOff(0, "-"), BreakOff(0, "-")}},
        // A try that failed before any byte still counts, and the run goes
        // on from the bytes held.
        RunCase{"TriesWithoutAnswerCount",
                "\"v1\"",
                {Whole(), BreakOff(100, "1 1000 100"), BreakOff(100, "2 2000 100"), BreakOff(100, "3 4000 100"),
                 BreakOff(100, "-")}},
        RunCase{"StartOverUsesATryAndTakesTheNewValidator",
                "\"v2\"",
                {Whole(), BreakOff(1000, "1 1000 1000"), Answer(200, "", 3000, kStartOver), Whole(),
                 BreakOff(0, "2 2000 0"), Answer(200, "", 3000, kStartOver), Whole(), BreakOff(10, "3 4000 10")}},
        RunCase{"WithoutAnyValidatorEveryTryAsksForTheWhole",
                "",
                {BreakOff(1000, "1 1000 0"), Answer(206, "bytes 0-2999/3000", 3000, kRefuse),
                 Answer(200, "", 3000, kStartOver)}},
        RunCase{"WeakEtagResumesWithTheDate",
                "W/\"v1\"",
                {Whole(), BreakOff(1000, "1 1000 1000"), Answer(206, "bytes 1000-2999/3000", 2000, kContinue)}},
        RunCase{"AnswersThatAreNotTheRest",
                "\"v1\"",
                {Whole(), BreakOff(1000, "1 1000 1000"), Answer(206, "bytes 999-2999/3000", 2001, kRefuse),
                 Answer(206, "bytes 1000-2998/3000", 1999, kRefuse), Answer(206, "bytes 1000-2999/3001", 2000, kRefuse),
                 Answer(206, "bytes 1000-3999/4000", 3000, kRefuse), Answer(206, "bytes 1000-2999/3000", 2001, kRefuse),
                 Answer(206, "bytes */3000", 0, kRefuse), Answer(206, "", 2000, kRefuse),
                 Answer(200, "", 4000, kRefuse), Answer(204, "", 0, kRefuse), Answer(416, "bytes */3000", 0, kRefuse),
                 Answer(500, "", 9, kRefuse), Answer(200, "", -1, kStartOver)}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
