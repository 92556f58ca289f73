// The quad tree against a brute-force scan: every stored element that meets a query (borders
// touching included) is returned, exactly once, and nothing else; zero-extent rectangles are
// never stored; degenerate roots, piles and out-of-root elements are still answered right.
#include "QuadTreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using Tree = talvex::QuadTreeNode<int>;
using Box = Tree::Box;

// Corner 0 is (x0, y0) and corner 1 is (x1, y1). The corners are stored as given, without sorting,
// so tests can build swapped or undefined rectangles.
Box box(float x0, float y0, float x1, float y1) {
  Box b;
  b[0][0] = x0;
  b[0][1] = y0;
  b[1][0] = x1;
  b[1][1] = y1;
  return b;
}

// The reference for the tree's answers: two closed intervals must overlap on both axes. Corners
// are ordered first, so swapped ones do no harm. With <=, touching counts: (1, 1) - (2, 2) and (2,
// 2) - (3, 3) meet because 2 <= 2.
bool meets(const Box& a, const Box& b) {
  auto lo = [](const Box& r, int axis) { return std::min(r[0][axis], r[1][axis]); };
  auto hi = [](const Box& r, int axis) { return std::max(r[0][axis], r[1][axis]); };
  return lo(a, 0) <= hi(b, 0) && lo(b, 0) <= hi(a, 0) && lo(a, 1) <= hi(b, 1) &&
         lo(b, 1) <= hi(a, 1);
}

// One differing side is enough, so a vertical or horizontal line has extent and only a point has
// none.
bool hasExtent(const Box& b) {
  return b[0][0] != b[1][0] || b[0][1] != b[1][1];
}

// A tree together with the list of what was inserted into it, for brute-force answers.
class Recorded {
public:
  explicit Recorded(const Box& root) : tree(root) {}

  void insert(const Box& b) {
    // The id is the index the rectangle is about to get in `inserted`, so the tree insert has to
    // come before push_back. A point uses up an id too, although it is never stored, which keeps
    // ids and indices aligned.
    tree.insert(b, static_cast<int>(inserted.size()));
    inserted.push_back(b);
  }

  // Scans in insertion order, so the ids come out ascending and can be compared with the sorted
  // answer.
  std::vector<int> expected(const Box& query) const {
    std::vector<int> ids;
    for (std::size_t i = 0; i < inserted.size(); ++i)
      if (hasExtent(inserted[i]) && meets(inserted[i], query))
        ids.push_back(static_cast<int>(i));
    return ids;
  }

  std::vector<int> answer(const Box& query) const {
    std::vector<int> ids;
    tree.getElements(query, ids);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Checks the answer to a query: sorted, it equals the brute-force list, which also rules out
  // duplicates.
  void check(const Box& query) const {
    // A failure leaves only this function; the calling test goes on with its next query.
    ASSERT_EQ(answer(query), expected(query))
        << "query (" << query[0][0] << ", " << query[0][1] << ") - (" << query[1][0] << ", "
        << query[1][1] << ")";
  }

  Tree tree;
  std::vector<Box> inserted;
};

// Only the lower corner is limited to the range from lo to hi; the box can reach up to maxSide
// beyond hi.
Box randomBox(std::mt19937& rng, float lo, float hi, float maxSide) {
  std::uniform_real_distribution<float> position(lo, hi);
  std::uniform_real_distribution<float> side(0.0f, maxSide);
  const float x = position(rng), y = position(rng);
  return box(x, y, x + side(rng), y + side(rng));
}

struct RandomCase {
  const char* name;
  unsigned seed;
  int elements;
  float maxSide; // of stored rectangles
  float spread;  // stored rectangles lie in [-spread, 100 + spread]: some fall outside the root
};

class RandomRectangles : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomRectangles, AnswersEqualBruteForceBeforeAndAfterLaterInserts) {
  const RandomCase& c = GetParam();
  std::mt19937 rng(c.seed);
  Recorded recorded(box(0, 0, 100, 100));
  for (int i = 0; i < c.elements; ++i)
    recorded.insert(randomBox(rng, -c.spread, 100 + c.spread, c.maxSide));
  std::vector<Box> queries;
  // Queries start as low as -10 and may end near 140, so some lie partly or wholly outside the
  // root.
  for (int q = 0; q < 200; ++q)
    queries.push_back(randomBox(rng, -10, 110, 30));
  for (const Box& q : queries)
    recorded.check(q);

  // Elements added to a built tree (split leaves, filled cells) are found as well.
  for (int i = 0; i < c.elements; ++i)
    recorded.insert(randomBox(rng, -c.spread, 100 + c.spread, c.maxSide));
  // The same queries again: expected() scans the longer list, so both the old and the new elements
  // must turn up.
  for (const Box& q : queries)
    recorded.check(q);
}

INSTANTIATE_TEST_SUITE_P(Distributions, RandomRectangles,
                         ::testing::Values(RandomCase{"small", 1, 3000, 1.0f, 0.0f},
                                           RandomCase{"mixed", 2, 3000, 40.0f, 0.0f},
                                           RandomCase{"tiny", 3, 3000, 0.001f, 0.0f},
                                           RandomCase{"outside", 4, 2000, 5.0f, 50.0f},
                                           RandomCase{"few", 5, 5, 10.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<RandomCase>& info) {
                           // Becomes part of the test's name, so it must be unique and consist of
                           // letters, digits or underscores.
                           return info.param.name;
                         });

TEST(QuadTree, TouchingBordersMeet) {
  struct Case {
    const char* what;
    Box query;
    bool found;
  };
  const Case cases[] = {
      {"corner touch", box(2, 2, 3, 3), true},
      {"edge touch from the left", box(-1, 1, 1, 1.5f), true},
      {"degenerate query on the top border", box(1.5f, 2, 1.5f, 2), true},
      {"just off the corner", box(2.001f, 2.001f, 3, 3), false},
      {"just below", box(1, 0, 1.5f, 0.999f), false},
  };
  Recorded recorded(box(0, 0, 10, 10));
  // Inserted first, so it has id 0, which the loop below counts.
  recorded.insert(box(1, 1, 2, 2));
  // More elements elsewhere so that the tree splits and the element is not in the root leaf.
  std::mt19937 rng(7);
  // These boxes start at 5 or more on both axes, while no query goes beyond 3, so they never
  // appear in an answer.
  for (int i = 0; i < 200; ++i)
    recorded.insert(randomBox(rng, 5, 9, 0.5f));
  for (const Case& c : cases) {
    const std::vector<int> ids = recorded.answer(c.query);
    // Counting, rather than searching, also fails when the element is returned twice.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), c.found ? 1 : 0) << c.what;
    EXPECT_EQ(Tree::meets(box(1, 1, 2, 2), c.query), c.found) << c.what;
    recorded.check(c.query);
  }
}

TEST(QuadTree, RectanglesWithoutWidthAndHeightAreNeverStored) {
  Recorded recorded(box(0, 0, 10, 10));
  recorded.insert(box(3, 3, 3, 3)); // a point: not stored
  recorded.insert(box(4, 1, 4, 6)); // no width, but a height: stored
  recorded.insert(box(1, 5, 8, 5)); // no height, but a width: stored
  recorded.insert(box(3, 3, 3.5f, 3.5f));
  // Four inserts but three stored; the point took id 0, so the answers below start at id 1.
  EXPECT_EQ(recorded.tree.size(), 3u);
  EXPECT_FALSE(Tree::stores(box(3, 3, 3, 3)));
  EXPECT_TRUE(Tree::stores(box(4, 1, 4, 6)));
  const Box everything = box(-1, -1, 11, 11);
  EXPECT_EQ(recorded.answer(everything), (std::vector<int>{1, 2, 3}));
  // A point is valid as a query even though it is not stored as an element. Here it touches the
  // corner of element 3; the lines at x = 4 and y = 5 miss it.
  EXPECT_EQ(recorded.answer(box(3, 3, 3, 3)), (std::vector<int>{3}));
}

TEST(QuadTree, PilesOnOneSpotAreAllFoundAndNoneElsewhere) {
  struct Case {
    const char* what;
    float spot;
    float side;
  };
  // Unit boxes stop at the cells of their size; vanishing ones go down to the depth limit.
  const Case cases[] = {{"unit boxes", 400.0f, 1.0f}, {"vanishing boxes", 0.001f, 1e-8f}};
  for (const Case& c : cases) {
    Recorded recorded(box(0, 0, 1000, 1000));
    for (int i = 0; i < 20000; ++i)
      recorded.insert(box(c.spot, c.spot, c.spot + c.side, c.spot + c.side));
    // Follows 20000 boxes with ids 0 to 19999, so its id is 20000.
    recorded.insert(box(10, 10, 11, 11));
    EXPECT_EQ(recorded.tree.size(), 20001u) << c.what;
    EXPECT_EQ(
        recorded.answer(box(c.spot - 1e-4f, c.spot - 1e-4f, c.spot + 1e-4f, c.spot + 1e-4f)).size(),
        20000u)
        << c.what;
    EXPECT_EQ(recorded.answer(box(9, 9, 12, 12)), (std::vector<int>{20000})) << c.what;
    EXPECT_TRUE(recorded.answer(box(500, 500, 600, 600)).empty()) << c.what;
  }
}

TEST(QuadTree, DegenerateRootsStillAnswerEveryQuery) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Box root;
  };
  const Case cases[] = {
      {"point root", box(5, 5, 5, 5)},           {"vertical line root", box(5, 0, 5, 100)},
      {"swapped corners", box(100, 100, 0, 0)},  {"infinite root", box(-inf, -inf, inf, inf)},
      {"undefined root", box(nan, 0, 100, 100)}, {"empty default rectangle", Box()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(11);
    Recorded recorded(c.root);
    for (int i = 0; i < 500; ++i)
      recorded.insert(randomBox(rng, 0, 100, 3));
    // Upright lines of height 0.5 starting at y = 0, 1, ... 99. They have no width and lie exactly
    // on the vertical line root.
    for (int i = 0; i < 100; ++i)
      recorded.insert(box(5, 100.0f * i / 100, 5, 100.0f * i / 100 + 0.5f)); // on the line x = 5
    for (int q = 0; q < 50; ++q)
      recorded.check(randomBox(rng, -10, 110, 20));
    recorded.check(box(5, 0, 5, 100));
  }
}

TEST(QuadTree, SwappedCornersAreTakenAsTheRectangleTheySpan) {
  Recorded recorded(box(0, 0, 10, 10));
  // Goes to the tree directly, past the recorded list, because the ids are compared with a fixed
  // list below.
  recorded.tree.insert(box(3, 3, 1, 1), 0);
  std::vector<int> ids;
  recorded.tree.getElements(box(2, 2, 2, 2), ids);
  recorded.tree.getElements(box(9, 9, 0.5f, 0.5f), ids);
  // One 0 from each query: the point (2, 2) lies inside the spanned rectangle, and the second
  // query has swapped corners itself.
  EXPECT_EQ(ids, (std::vector<int>{0, 0}));
}

TEST(QuadTree, UndefinedCoordinatesMeetNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A bare tree with fixed answers, since the brute-force scan orders corners with std::min and
  // std::max, whose result for an undefined value depends on the argument order.
  Tree tree(box(0, 0, 10, 10));
  tree.insert(box(nan, 1, 2, 2), 0);
  tree.insert(box(1, 1, 2, 2), 1);
  // One undefined coordinate is enough to keep a rectangle out of the tree.
  EXPECT_EQ(tree.size(), 1u);
  std::vector<int> ids;
  tree.getElements(box(0, 0, 10, 10), ids);
  EXPECT_EQ(ids, (std::vector<int>{1}));
  ids.clear();
  tree.getElements(box(0, nan, 10, 10), ids);
  EXPECT_TRUE(ids.empty());
}

TEST(QuadTree, ClearEmptiesAndLaysTheTreeOverTheNewRoot) {
  std::mt19937 rng(13);
  Recorded first(box(0, 0, 100, 100));
  for (int i = 0; i < 1000; ++i)
    first.insert(randomBox(rng, 0, 100, 2));
  first.tree.clear(box(1000, 1000, 1100, 1100));
  // The record must be emptied along with the tree: ids restart at 0, and leftover rectangles
  // would be expected in the answers.
  first.inserted.clear();
  EXPECT_EQ(first.tree.size(), 0u);
  EXPECT_TRUE(first.answer(box(0, 0, 100, 100)).empty());
  for (int i = 0; i < 1000; ++i)
    first.insert(randomBox(rng, 1000, 1100, 2));
  for (int q = 0; q < 50; ++q)
    first.check(randomBox(rng, 990, 1110, 20));
}

TEST(QuadTree, AnswersAreAppended) {
  Tree tree(box(0, 0, 10, 10));
  tree.insert(box(1, 1, 2, 2), 4);
  std::vector<int> ids{9};
  tree.getElements(box(0, 0, 3, 3), ids);
  tree.getElements(box(0, 0, 3, 3), ids);
  // The 9 already there stays in front, and the second query adds its 4 again. Callers who want a
  // single answer clear the vector first.
  EXPECT_EQ(ids, (std::vector<int>{9, 4, 4}));
}

} // namespace
