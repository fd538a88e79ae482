// The structure that stores a buffer's live text; text_buffer.h is its only user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::editor::buffer_detail {

// The text buffer's store: a B-tree of byte chunks whose nodes cache their byte and LF counts.
// Nodes are shared between copies and copied only on write, so copying a tree (a snapshot) is
// O(1) and an edit costs O(size of the edit + log n) whether or not a copy shares the text.
class TextTree {
 public:
  struct Limits {
    std::size_t maxLeafBytes = 2048;  // at most 65,536: leaves keep 16-bit LF offsets
    std::size_t maxChildren = 32;
  };

  TextTree() : TextTree(std::string_view{}) {}
  explicit TextTree(std::string_view text) : TextTree(text, Limits{}) {}
  TextTree(std::string_view text, Limits limits);

  std::int64_t length() const;
  std::int64_t lineBreaks() const;

  // Arguments must lie inside the text; the buffer clamps before calling.
  void insert(std::int64_t offset, std::string_view text);
  // Removes [offset, offset + count) and appends the removed bytes to *removed when given.
  void erase(std::int64_t offset, std::int64_t count, std::string* removed);
  // Puts `text` in place of [offset, offset + count) in one descent: the leaves at both ends are
  // cut and the new ones built straight from `text`, so a large stretch costs about one copy of
  // its bytes and one scan for its LFs.
  void replace(std::int64_t offset, std::int64_t count, std::string_view text);

  // Appends the bytes [start, end) to `out` and, when given, to *afterBreaks the offset in `out`
  // just past each LF appended (read off the stored LF offsets, not found by a scan).
  void appendRange(std::int64_t start, std::int64_t end, std::string& out,
                   std::vector<std::int64_t>* afterBreaks = nullptr) const;
  std::string text() const;
  // Offset just after the k-th LF (1-based); k in [1, lineBreaks()].
  std::int64_t offsetAfterLineBreak(std::int64_t k) const;
  // Number of LFs in [0, offset); offset in [0, length()].
  std::int64_t lineBreaksBefore(std::int64_t offset) const;

  // The line without its LF, "" for a number that is not a line.
  std::string line(std::int64_t line) const;
  std::int64_t lineStart(std::int64_t line) const;

  // One stretch where another tree's text differs from this one's: `removed` bytes at `offset` of
  // this text give way to the `inserted` bytes at `otherOffset` of the other.
  struct Change {
    std::int64_t offset = 0;
    std::int64_t removed = 0;
    std::int64_t otherOffset = 0;
    std::int64_t inserted = 0;
  };
  // The stretches that turn this text into `other`'s, ascending and apart. The two trees are walked
  // together and the nodes they share skipped, so for trees that share storage (a snapshot and the
  // buffer it was taken from) the cost follows what differs, not the length of the text.
  std::vector<Change> changesTo(const TextTree& other) const;

  // For tests: counts consistent, limits kept, all leaves at one depth. Returns the depth, or -1.
  int checkShape() const;

  struct Node;
  using NodePtr = std::shared_ptr<Node>;

 private:
  friend class LeafWalk;

  NodePtr build(std::string_view text) const;
  void edit(std::int64_t offset, std::int64_t count, std::string_view text, std::string* removed);

  NodePtr root_;
  Limits limits_;
};

}  // namespace korvane::editor::buffer_detail
