// A decoding source decoded ahead on a second thread hands out the very rows,
// damage notes and errors that it hands out on the consumer's own thread,
// each at the same row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/iwReadAhead.h"
#include "imaging/iwRows.h"

namespace {

// A made-up decoder: pixel x of row r is r * 1000 + x; a note on each row
// of Notes, and a failure at row FailAt.
class TFakeDecoder : public TRowSource {
 public:
  TFakeDecoder(int32_t width, int32_t height, std::vector<int32_t> notes, int32_t failAt,
               TDamageEvent onDamage)
      : TRowSource(width, height, true),
        FNotes(std::move(notes)),
        FFailAt(failAt),
        FOnDamage(std::move(onDamage)) {}

  const uint32_t* NextRow(uint32_t* row) override {
    const int32_t r = FRow++;
    if (r == FFailAt) throw EInvalidGraphic("row " + std::to_string(r) + " is damaged");
    for (const int32_t note : FNotes)
      if (note == r) FOnDamage("note at row " + std::to_string(r));
    for (int32_t x = 0; x < Width(); ++x) row[x] = static_cast<uint32_t>(r * 1000 + x);
    return row;
  }

 private:
  std::vector<int32_t> FNotes;
  int32_t FFailAt;
  TDamageEvent FOnDamage;
  int32_t FRow = 0;
};

struct TReadCase {
  const char* Name;
  int32_t Height;
  std::vector<int32_t> Notes;
  int32_t FailAt;  // -1: never
  int32_t Rows;    // how many the consumer reads
  int Skip;        // the consumer skips all but every Skip-th row
};
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Name; }

const TReadCase kReadCases[] = {
    {"AllRows", 3000, {}, -1, 3000, 1},
    {"NotesOnTheWay", 3000, {0, 1, 1, 1499, 2999}, -1, 3000, 1},
    {"FailureMidway", 3000, {1800}, 2000, 3000, 1},
    {"FailureOnTheFirstRow", 50, {}, 0, 50, 1},
    {"StopsBeforeNotesAndFailure", 3000, {10, 1100}, 1150, 1000, 1},
    {"SkipsRows", 3000, {3, 4, 5}, -1, 3000, 3},
};

class ReadAhead : public testing::TestWithParam<TReadCase> {
 protected:
  void TearDown() override { SetRowThreads(0); }

  // What the consumer meets, in order: rows (by their first pixel), notes
  // and the error; also whether a row it holds changed meanwhile.
  std::string Read(bool ahead) {
    const TReadCase& c = GetParam();
    std::string log;
    const auto relay =
        std::make_shared<TDamageRelay>([&log](const std::string& what) { log += what + "\n"; });
    const std::unique_ptr<TRowSource> rows =
        ::ReadAhead(std::make_unique<TFakeDecoder>(5, c.Height, c.Notes, c.FailAt,
                                                   TDamageRelay::Handler(relay)),
                    relay);
    SetRowThreads(ahead ? 2 : 1);
    rows->DecodeAhead();
    std::vector<uint32_t> store(5 * kRowsHeld), scratch(5);
    std::vector<std::pair<int32_t, const uint32_t*>> held;
    try {
      for (int32_t r = 0, read = 0; r < c.Rows; ++r) {
        if (r % c.Skip != 0) {
          rows->SkipRow(scratch.data());
          continue;
        }
        const uint32_t* row = rows->NextRow(store.data() + 5 * (read++ % kRowsHeld));
        log += "row " + std::to_string(row[0]) + "\n";
        held.emplace_back(r, row);
        // A row is held for the next kRowsHeld calls, skips included.
        std::erase_if(held, [r](const auto& h) { return h.first <= r - kRowsHeld; });
        for (const auto& [n, pixels] : held)
          if (pixels[4] != static_cast<uint32_t>(n * 1000 + 4)) log += "row changed while held\n";
      }
    } catch (const EInvalidGraphic& e) {
      log += "error: " + e.Message() + "\n";
    }
    return log;
  }
};

TEST_P(ReadAhead, MeetsWhatTheConsumersOwnThreadMeets) {
  const std::string own = Read(false);
  EXPECT_NE(own.find("row "), std::string::npos);
  for (int n = 0; n < 3; ++n) {  // the threads meet at different moments each time
    SCOPED_TRACE(n);
    EXPECT_EQ(Read(true), own);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAhead, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReadAhead, LeavesSourcesThatDoNotDecodeAsTheyAre) {
  uint32_t pixels[4] = {};
  TBufferRows* buffer = new TBufferRows(reinterpret_cast<uint8_t*>(pixels), 2, 2);
  const std::unique_ptr<TRowSource> rows =
      ::ReadAhead(std::unique_ptr<TRowSource>(buffer), std::make_shared<TDamageRelay>(nullptr));
  EXPECT_EQ(rows.get(), buffer);
}

TEST(ReadAhead, AConsumerThatLeavesEarlyStopsTheThread) {
  SetRowThreads(2);
  const auto relay = std::make_shared<TDamageRelay>(nullptr);
  for (int32_t taken = 0; taken < 3; ++taken) {
    SCOPED_TRACE(taken);
    const std::unique_ptr<TRowSource> rows =
        ::ReadAhead(std::make_unique<TFakeDecoder>(3, 100000, std::vector<int32_t>{}, -1,
                                                   TDamageRelay::Handler(relay)),
                    relay);
    rows->DecodeAhead();
    uint32_t row[3];
    for (int32_t r = 0; r < taken; ++r) EXPECT_EQ(rows->NextRow(row)[2], uint32_t(r * 1000 + 2));
  }  // each destructor returns: the thread stopped waiting for room
  SetRowThreads(0);
}

// The one rule of when a second thread runs: a heavy consumer's rows are
// decoded ahead wherever two threads are allowed; a light one's decoder
// splits its own work only when two threads were asked for and the picture
// pays for the thread.
TEST(SecondThread, RunsOnlyWhereTheRuleSaysSo) {
  struct Case {
    const char* Name;
    int Threads;  // SetRowThreads; 0: the default
    int32_t Width, Height;
    TRowWork Work;
    TSecondThread Expected;
  };
  SetRowThreads(0);
  // The default allows two threads where two processors are at hand.
  const TSecondThread heavyByDefault = RowThreads() >= 2 ? stReadAhead : stNone;
  const Case cases[] = {
      {"OneThread", 1, 4000, 3000, rwHeavy, stNone},
      {"OneThreadLight", 1, 4000, 3000, rwLight, stNone},
      {"HeavyByDefault", 0, 4000, 3000, rwHeavy, heavyByDefault},
      {"LightByDefault", 0, 4000, 3000, rwLight, stNone},
      {"HeavyTwo", 2, 640, 480, rwHeavy, stReadAhead},
      {"OneRow", 2, 4000, 1, rwHeavy, stNone},
      {"LightTwoLarge", 2, 2000, 1000, rwLight, stShareDecoding},
      {"LightTwoSmall", 2, 1999, 1000, rwLight, stNone},
      {"LightFour", 4, 4000, 3000, rwLight, stShareDecoding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetRowThreads(c.Threads);
    EXPECT_EQ(SecondThreadFor(c.Width, c.Height, c.Work), c.Expected);
  }
  SetRowThreads(0);
}

}  // namespace
