/*
 * Searches a board for a cut that splits its blocks into two 4-connected pieces whose total
 * weights are equal or unequal, as asked. Solver enumerates every connected piece holding the
 * first block and keeps those whose complement is connected and whose weight fits the wanted
 * balance. For each such piece it classifies every lattice step by what it separates, then joins
 * the required steps into one path along free steps. A built path is judged by the game's own
 * evaluation through CutJudgedAs, and the first that passes becomes the result.
 */
#include "support/cut_solver.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>

#include "puzzle/cut_eval.h"

namespace {

constexpr int kLattice = kBoardSize + 1;
constexpr int kPointCount = kLattice * kLattice;
// Once Enumerate has been called this many times, every further call returns at once and Solve
// reports failure.
constexpr int64_t kNodeLimit = 4'000'000;   // far above what a generated board needs
constexpr size_t kMaxParts = 5;             // separate stretches of cut to join

int PointIndex(int column, int row) { return column * kLattice + row; }

// Bit 0 counts 1 and bit 1 counts 2, so weights run from 0 to 3; e.g. 3 weighs 3 and 6 weighs 2.
int Weight(int8_t value) { return (value & 1) + (value & 2); }

struct Edge {
  int from;
  int to;
};

// Free steps may be walked without changing the split, Required steps separate the two pieces and
// must all lie on the path, and Forbidden steps run between two blocks of the same piece.
enum class EdgeKind { Unusable, Free, Required, Forbidden };

class Solver {
 public:
  Solver(const Board& board, bool balanced) : board_(board), balanced_(balanced) {
    // blockOf_ gives each cell its block's bit position in the masks below, numbered in cell
    // order, or -1 for an empty cell.
    for (int cell = 0; cell < 36; ++cell) {
      blockOf_[cell] = -1;
      if (board[cell] == kEmptyCell) continue;
      blockOf_[cell] = static_cast<int>(cells_.size());
      cells_.push_back(cell);
      weights_.push_back(Weight(board[cell]));
      total_ += Weight(board[cell]);
    }
    // Shifting a 64-bit one by 64 is undefined, so a full set of 64 blocks is built directly.
    all_ = cells_.size() == 64 ? ~uint64_t{0} : (uint64_t{1} << cells_.size()) - 1;
    for (size_t i = 0; i < cells_.size(); ++i) {
      int column = cells_[i] / kBoardSize;
      int row = cells_[i] % kBoardSize;
      uint64_t mask = 0;
      const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
      for (const auto& step : around) {
        int c = column + step[0];
        int r = row + step[1];
        if (c < 0 || c >= kBoardSize || r < 0 || r >= kBoardSize) continue;
        int other = blockOf_[CellIndex(c, r)];
        if (other >= 0) mask |= uint64_t{1} << other;
      }
      neighbours_.push_back(mask);
    }
  }

  bool Solve(std::vector<LatticePoint>& path) {
    if (cells_.size() < 2 || cells_.size() > 36) return false;
    // Block 0 always starts the piece, so each split is met once rather than once from each side.
    Enumerate(1, 0, neighbours_[0], weights_[0]);
    if (!found_) return false;
    path = result_;
    return true;
  }

 private:
  // piece is kept connected and border holds its neighbours, while excluded marks blocks already
  // decided to stay out. Each connected piece containing block 0 thus reaches Leaf once, when no
  // undecided neighbour is left.
  void Enumerate(uint64_t piece, uint64_t excluded, uint64_t border, int weight) {
    if (found_ || ++nodes_ > kNodeLimit) return;
    uint64_t candidates = border & ~piece & ~excluded;
    if (candidates == 0) {
      Leaf(piece, weight);
      return;
    }
    // candidates is nonzero here, as __builtin_ctzll requires.
    int next = __builtin_ctzll(candidates);
    uint64_t bit = uint64_t{1} << next;
    // In balanced mode a piece heavier than half the total can never match. For example, with a
    // total of 10, a weight of 4 and a block of 2, 2 * 6 = 12 > 10 and the branch is skipped.
    if (!balanced_ || 2 * (weight + weights_[next]) <= total_) {
      Enumerate(piece | bit, excluded, border | neighbours_[next], weight + weights_[next]);
    }
    Enumerate(piece, excluded | bit, border, weight);
  }

  bool Connected(uint64_t set) const {
    if (set == 0) return false;
    // set & (~set + 1) isolates the lowest set bit as the seed; the fill then grows by neighbours
    // inside set until nothing changes.
    uint64_t reached = set & (~set + 1);
    for (;;) {
      uint64_t grown = reached;
      for (uint64_t rest = reached; rest; rest &= rest - 1) {
        grown |= neighbours_[__builtin_ctzll(rest)] & set;
      }
      if (grown == reached) break;
      reached = grown;
    }
    return reached == set;
  }

  void Leaf(uint64_t piece, int weight) {
    uint64_t rest = all_ & ~piece;
    if (rest == 0) return;
    // The weights must be equal exactly when balanced is wanted.
    if (balanced_ != (2 * weight == total_)) return;
    if (!Connected(rest)) return;
    std::vector<LatticePoint> path;
    if (!BuildPath(piece, path)) return;
    if (!CutJudgedAs(board_, path, balanced_)) return;
    result_ = path;
    found_ = true;
  }

  // Which piece a cell belongs to: -1 no block (or outside), 0 the piece, 1 the rest.
  int Side(uint64_t piece, int column, int row) const {
    if (column < 0 || column >= kBoardSize || row < 0 || row >= kBoardSize) return -1;
    int block = blockOf_[CellIndex(column, row)];
    if (block < 0) return -1;
    return (piece >> block) & 1 ? 0 : 1;
  }

  // A step between cells a and b (at the board's edge both are the one cell inside).
  EdgeKind Kind(uint64_t piece, int ca, int ra, int cb, int rb) const {
    int a = Side(piece, ca, ra);
    int b = Side(piece, cb, rb);
    bool sameCell = ca == cb && ra == rb;
    if (a < 0 && b < 0) return EdgeKind::Unusable;
    // An edge step has the same cell on both sides, and a step with a block on one side only lies
    // on the outline; both are Free.
    if (a < 0 || b < 0 || sameCell) return EdgeKind::Free;
    return a == b ? EdgeKind::Forbidden : EdgeKind::Required;
  }

  void Edges(uint64_t piece) {
    for (auto& row : kinds_) row.fill(EdgeKind::Unusable);
    for (int c = 0; c < kLattice; ++c) {
      for (int r = 0; r < kLattice; ++r) {
        if (r + 1 < kLattice) {  // vertical step on lattice column c, rows r..r+1
          // The vertical step from (c, r) to (c, r+1) separates cells (c-1, r) and (c, r). At the
          // outer columns the index is clamped so both sides name the one cell inside.
          int left = c == 0 ? 0 : c - 1;
          int right = c == kBoardSize ? kBoardSize - 1 : c;
          Set(PointIndex(c, r), PointIndex(c, r + 1), Kind(piece, left, r, right, r));
        }
        if (c + 1 < kLattice) {  // horizontal step on lattice row r, columns c..c+1
          int above = r == 0 ? 0 : r - 1;
          int below = r == kBoardSize ? kBoardSize - 1 : r;
          Set(PointIndex(c, r), PointIndex(c + 1, r), Kind(piece, c, above, c, below));
        }
      }
    }
  }

  void Set(int a, int b, EdgeKind kind) {
    kinds_[a][b] = kind;
    kinds_[b][a] = kind;
  }

  static std::vector<int> Around(int point) {
    int c = point / kLattice;
    int r = point % kLattice;
    std::vector<int> out;
    if (c > 0) out.push_back(PointIndex(c - 1, r));
    if (c + 1 < kLattice) out.push_back(PointIndex(c + 1, r));
    if (r > 0) out.push_back(PointIndex(c, r - 1));
    if (r + 1 < kLattice) out.push_back(PointIndex(c, r + 1));
    return out;
  }

  // The sides between the two pieces must follow each other in one path;
  // separate stretches are joined along the outline of the blocks.
  bool BuildPath(uint64_t piece, std::vector<LatticePoint>& path) {
    Edges(piece);
    std::array<int, kPointCount> degree{};
    for (int a = 0; a < kPointCount; ++a) {
      for (int b : Around(a)) {
        if (kinds_[a][b] == EdgeKind::Required) ++degree[a];
      }
      // Three or more required steps at one point cannot all lie on a path that never repeats a
      // point.
      if (degree[a] > 2) return false;
    }
    std::vector<std::vector<int>> parts;
    std::array<bool, kPointCount> seen{};
    for (int start = 0; start < kPointCount; ++start) {
      // Each stretch is traced from a point with one required step; with no point above two, the
      // walk has at most one unseen way on.
      if (degree[start] != 1 || seen[start]) continue;
      std::vector<int> part{start};
      seen[start] = true;
      for (int at = start;;) {
        int next = -1;
        for (int b : Around(at)) {
          if (kinds_[at][b] == EdgeKind::Required && !seen[b]) next = b;
        }
        if (next < 0) break;
        seen[next] = true;
        part.push_back(next);
        at = next;
      }
      parts.push_back(part);
    }
    // A stretch closed on itself would need a repeated point.
    for (int point = 0; point < kPointCount; ++point) {
      if (degree[point] > 0 && !seen[point]) return false;
    }
    // No required step means the pieces do not touch. The cap bounds the search below: five
    // stretches already give 120 orders times 32 direction masks.
    if (parts.empty() || parts.size() > kMaxParts) return false;

    std::array<bool, kPointCount> required{};
    for (const auto& part : parts) {
      for (int point : part) required[point] = true;
    }
    // order starts sorted, so next_permutation visits every order; bit i of flips reverses the
    // i-th stretch placed.
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      for (uint32_t flips = 0; flips < (1u << parts.size()); ++flips) {
        std::vector<int> points;
        if (Join(parts, order, flips, required, points)) {
          path.clear();
          for (int point : points) path.push_back({point / kLattice, point % kLattice});
          return true;
        }
      }
    } while (std::next_permutation(order.begin(), order.end()));
    return false;
  }

  bool Join(const std::vector<std::vector<int>>& parts, const std::vector<size_t>& order,
            uint32_t flips, const std::array<bool, kPointCount>& required,
            std::vector<int>& points) const {
    // used collects the points placed so far, which Link must not pass through.
    std::array<bool, kPointCount> used{};
    for (size_t i = 0; i < order.size(); ++i) {
      std::vector<int> part = parts[order[i]];
      if ((flips >> i) & 1) std::reverse(part.begin(), part.end());
      size_t first = 0;
      if (!points.empty()) {
        // The link ends on the part's first point, which it has added.
        std::vector<int> link;
        if (!Link(points.back(), part.front(), used, required, link)) return false;
        for (int point : link) {
          used[point] = true;
          points.push_back(point);
        }
        first = 1;
      }
      for (size_t j = first; j < part.size(); ++j) {
        used[part[j]] = true;
        points.push_back(part[j]);
      }
    }
    return true;
  }

  // Shortest run of outline steps from `from` to `to` (exclusive of `from`,
  // inclusive of `to`) through points not used and not on the cut.
  bool Link(int from, int to, const std::array<bool, kPointCount>& used,
            const std::array<bool, kPointCount>& required, std::vector<int>& link) const {
    std::array<int, kPointCount> previous;
    previous.fill(-1);
    // previous doubles as the visited mark; from points to itself so the walk back below stops
    // there.
    previous[from] = from;
    std::deque<int> queue{from};
    while (!queue.empty()) {
      int at = queue.front();
      queue.pop_front();
      if (at == to) break;
      for (int b : Around(at)) {
        if (previous[b] != -1 || kinds_[at][b] != EdgeKind::Free) continue;
        // The target may be a cut point. Any other point of a stretch or of the path so far is
        // avoided, so the joined path never repeats a point.
        if (b != to && (used[b] || required[b])) continue;
        previous[b] = at;
        queue.push_back(b);
      }
    }
    if (previous[to] == -1) return false;
    link.clear();
    for (int at = to; at != from; at = previous[at]) link.push_back(at);
    std::reverse(link.begin(), link.end());
    return true;
  }

  // Held by reference, so the board must outlive the Solver, as it does inside FindCut.
  const Board& board_;
  bool balanced_;
  std::array<int, 36> blockOf_{};
  std::vector<int> cells_;
  std::vector<int> weights_;
  std::vector<uint64_t> neighbours_;
  uint64_t all_ = 0;
  int total_ = 0;
  int64_t nodes_ = 0;
  bool found_ = false;
  std::vector<LatticePoint> result_;
  std::array<std::array<EdgeKind, kPointCount>, kPointCount> kinds_{};
};

}  // namespace

bool FindCut(const Board& board, bool balanced, std::vector<LatticePoint>& path) {
  Solver solver(board, balanced);
  return solver.Solve(path);
}

bool CutJudgedAs(const Board& board, const std::vector<LatticePoint>& path, bool balanced) {
  // Works on a copy, so whatever LabelRegions and MarkCutOff change stays off the caller's board.
  Board cutBoard = board;
  CutPath cut;
  for (const LatticePoint& point : path) cut.push_back({point.column, point.row, 0});
  RegionLabels labels{};
  if (!LabelRegions(cutBoard, cut, labels)) return false;
  MarkCutOff(cutBoard, labels);
  return IsBalanced(cutBoard) == balanced;
}
