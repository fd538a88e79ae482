// Votes for pairs of containers summed by pair, for the readings that find the containers most
// alike by what they hold (alike.h, by_contents.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace korvane::save {

// Each vote is one value of `weight` inside one container of a pair, which the other holds
// `times` times: summed by pair, in the pairs' order, a value one holds n times and the other m
// times counts min(n, m) times. `pairOf` reads the pair of a vote or of a sum, and `open(vote)`
// starts its pair's sum at a score of 0.
template <class Sum, class Vote, class PairOf, class Open>
std::vector<Sum> sumVotes(std::vector<Vote>& votes, PairOf pairOf, Open open) {
  auto key = [&](const Vote& v) { return std::pair(pairOf(v), v.id); };
  std::sort(votes.begin(), votes.end(),
            [&](const Vote& a, const Vote& b) { return key(a) < key(b); });
  std::vector<Sum> sums;
  for (size_t v = 0; v < votes.size();) {
    size_t same = v;
    while (same < votes.size() && key(votes[same]) == key(votes[v])) ++same;
    if (sums.empty() || pairOf(sums.back()) != pairOf(votes[v])) sums.push_back(open(votes[v]));
    using Score = decltype(sums.back().score);
    sums.back().score += std::min<Score>(same - v, votes[v].times) * votes[v].weight;
    v = same;
  }
  return sums;
}

}  // namespace korvane::save
