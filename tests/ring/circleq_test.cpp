// The line ring: storing in place, refusing when full, the head following the newest line, paging back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "ring/circleq.h"
#include "tests/support/lineinfo.h"

namespace {

std::string Text(const _LINEINFO* pli) { return std::string(pli->szText, pli->cch); }

// An emptied ring whose newest line is complete and stands d lines below the head.
void RingWithDistance(int d) {
  QueInit();
  for (int i = 0; i <= d; ++i) {
    _LINEINFO li = support::LineOf("line " + std::to_string(i), true);
    ASSERT_TRUE(QueInsertLine(&li)) << "line " << i;
  }
}

// The view line on which the newest line stands.
int NewestViewLine() {
  for (int k = 0; k < RING_LINES; ++k) {
    if (QueQuery(static_cast<SHORT>(k)) == QueLastLine()) return k;
  }
  return -1;
}

}  // namespace

TEST(LineRing, FirstLineAfterInitGoesToSlotZeroWhateverItsOldFlags) {
  RingWithDistance(3);  // leaves slot 0 complete from the earlier lap
  QueInit();
  _LINEINFO li = support::LineOf("first", false);
  ASSERT_TRUE(QueInsertLine(&li));
  EXPECT_EQ(NewestViewLine(), 0);
  EXPECT_EQ(Text(QueQuery(0)), "first");
}

TEST(LineRing, IncompleteLineIsRewrittenInPlaceEvenWhenFull) {
  RingWithDistance(148);
  _LINEINFO growing = support::LineOf("ab", false);
  ASSERT_TRUE(QueInsertLine(&growing));  // the 150th line: the ring is now full
  ASSERT_EQ(NewestViewLine(), 149);
  for (const char* text : {"abc", "abcd", "abcde"}) {
    growing = support::LineOf(text, false);
    ASSERT_TRUE(QueInsertLine(&growing));
    EXPECT_EQ(NewestViewLine(), 149);
    EXPECT_EQ(Text(QueQuery(149)), text);
  }
}

TEST(LineRing, FullRingRefusesANewLineUntilTheHeadMoves) {
  RingWithDistance(149);
  _LINEINFO next = support::LineOf("waiting", true);
  EXPECT_FALSE(QueInsertLine(&next));
  EXPECT_EQ(NewestViewLine(), 149) << "nothing changed";
  EXPECT_EQ(Text(QueQuery(149)), "line 149");
  EXPECT_EQ(QueUpdateHead(25, TRUE, FALSE), 25);
  EXPECT_TRUE(QueInsertLine(&next));
  EXPECT_EQ(NewestViewLine(), 125);
  EXPECT_EQ(Text(QueQuery(125)), "waiting");
}

struct HeadCase {
  const char* name;
  int d;
  int followed;  // QueUpdateHead(25, FALSE, FALSE)
  int paged;     // QueUpdateHead(25, TRUE, any)
  int pagedUp;   // QuePageUp(25)
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class HeadMoves : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadMoves, MatchTheWorkedValues) {
  const HeadCase& c = GetParam();
  RingWithDistance(c.d);
  EXPECT_EQ(QueUpdateHead(25, FALSE, TRUE), 0) << "Page Mode never moves the head";
  EXPECT_EQ(NewestViewLine(), c.d);
  EXPECT_EQ(QueUpdateHead(25, FALSE, FALSE), c.followed);
  EXPECT_EQ(NewestViewLine(), c.d - c.followed);

  RingWithDistance(c.d);
  EXPECT_EQ(QueUpdateHead(25, TRUE, FALSE), c.paged);
  if (c.paged == 25 && c.d < 49) {
    // the new page's rows below the newest line were emptied
    const int newest = c.d - 25;
    EXPECT_EQ(NewestViewLine(), newest);
    for (int k = newest + 1; k < 25; ++k) EXPECT_EQ(QueQuery(static_cast<SHORT>(k))->cch, 0) << "view line " << k;
  }

  RingWithDistance(c.d);
  EXPECT_EQ(QuePageUp(25), c.pagedUp);
  EXPECT_EQ(NewestViewLine(), c.d + c.pagedUp);
}

INSTANTIATE_TEST_SUITE_P(LineRing, HeadMoves,
                         ::testing::Values(HeadCase{"OnFirstRow", 0, 0, 0, 25}, HeadCase{"OnLastRow", 24, 0, 0, 25},
                                           HeadCase{"OnePast", 25, 1, 25, 25}, HeadCase{"SixPast", 30, 6, 25, 25},
                                           HeadCase{"WholePagePast", 49, 25, 25, 25},
                                           HeadCase{"MoreThanAPagePast", 60, 25, 25, 25},
                                           HeadCase{"NineOlderLeft", 140, 25, 25, 9},
                                           HeadCase{"Full", 149, 25, 25, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineRing, PageUpRightAfterInitMovesOntoEmptyLinesAndMarksThemUndrawn) {
  QueInit();
  for (int k = 0; k < 25; ++k) QueQuery(static_cast<SHORT>(k))->fDrawn = TRUE;
  EXPECT_EQ(QuePageUp(25), 25);
  // the old page (slots 0 to 24) now lies below the page, to be drawn again when it comes back
  for (int k = 25; k < 50; ++k) EXPECT_FALSE(QueQuery(static_cast<SHORT>(k))->fDrawn) << "view line " << k;
  EXPECT_EQ(QuePageUp(25), 25) << "the ring is empty: older slots remain";
}

TEST(LineRing, ShorterLineLeavesTheLongerLinesTailBeyondCch) {
  QueInit();
  _LINEINFO li = support::LineOf("abcdef", false);
  QueInsertLine(&li);
  li = support::LineOf("xy", false);
  QueInsertLine(&li);
  const _LINEINFO* pli = QueQuery(0);
  EXPECT_EQ(Text(pli), "xy");
  EXPECT_EQ(std::string(pli->szText, 6), "xycdef");
}

TEST(LineRing, LastLineTerminatesOnlyWhenThereIsRoom) {
  QueInit();
  _LINEINFO li = support::LineOf(std::string(80, 'x'), false);
  QueInsertLine(&li);
  EXPECT_EQ(QueLastLine()->cch, 80);
  li = support::LineOf("abc", false);
  QueInsertLine(&li);
  EXPECT_STREQ(QueLastLine()->szText, "abc");
}

TEST(LineRing, CopyForDrawMarksDrawnAndALaterStoreUndoesIt) {
  QueInit();
  _LINEINFO li = support::LineOf("hello", false);
  QueInsertLine(&li);
  _LINEINFO copy{};
  ASSERT_TRUE(support::CopyForDraw(0, FALSE, &copy));
  EXPECT_EQ(Text(&copy), "hello");
  EXPECT_FALSE(support::CopyForDraw(0, FALSE, &copy)) << "already drawn";
  EXPECT_TRUE(support::CopyForDraw(0, TRUE, &copy)) << "forced";
  li = support::LineOf("hello!", false);
  QueInsertLine(&li);
  ASSERT_TRUE(support::CopyForDraw(0, FALSE, &copy)) << "changed since drawn";
  EXPECT_EQ(Text(&copy), "hello!");
}

TEST(LineRing, ADrawnLineIsNeverStaleWhileAWriterGrowsIt) {
  // The writer grows the newest line while the reader draws it; after the writer stops, one more
  // draw must see the final text, whatever the interleaving was.
  QueInit();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int n = 1; n <= 80; ++n) {
      _LINEINFO li = support::LineOf(std::string(static_cast<size_t>(n), 'a' + n % 26), false);
      QueInsertLine(&li);
    }
    done = true;
  });
  _LINEINFO copy{};
  while (!done) support::CopyForDraw(0, FALSE, &copy);
  writer.join();
  support::CopyForDraw(0, FALSE, &copy);
  EXPECT_EQ(copy.cch, 80);
  EXPECT_EQ(Text(&copy), std::string(80, 'a' + 80 % 26));
}

TEST(LineRing, PageForwardNeverEmptiesALineStoredWhileItRuns) {
  // A writer stores whole lines flat out while the window pages forward whenever a page has piled up.
  // The page move empties the rows past the newest line; a line stored just before it takes the lock
  // is no longer past the newest line and must keep its text.
  QueInit();
  std::atomic<bool> fStop{false};
  std::thread writer([&] {
    for (int n = 0; !fStop;) {
      const _LINEINFO li = support::LineOf("line " + std::to_string(n), true);
      if (QueInsertLine(&li)) {
        ++n;
      } else {
        std::this_thread::yield();  // full: the window makes room
      }
    }
  });
  const auto newest = [] {
    const _LINEINFO* pliNewest = QueLastLine();
    return static_cast<int>(((pliNewest - QueQuery(0)) % RING_LINES + RING_LINES) % RING_LINES);
  };
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int cMoves = 0;
  int iEmptied = -1;
  while (iEmptied < 0 && cMoves < 200000 && std::chrono::steady_clock::now() < tEnd) {
    if (newest() < 25) continue;
    QueUpdateHead(25, TRUE, FALSE);
    ++cMoves;
    // lines up to the newest are complete: the writer no longer touches them
    for (int k = 0, kNewest = newest(); k < kNewest && iEmptied < 0; ++k)
      if (QueQuery(static_cast<SHORT>(k))->cch == 0) iEmptied = k;
  }
  fStop = true;
  writer.join();
  EXPECT_EQ(iEmptied, -1) << "view line " << iEmptied << " emptied after " << cMoves << " page moves";
  EXPECT_GE(cMoves, 100) << "the window never found a page to move";
}
