#pragma once
// Labels and jump targets from the similarity of all positions. Every
// position's jump target is the most similar position outside its own
// segment; each segment votes for the segment its positions' targets fall in
// most often, and the segments that the votes lead to the same root share a
// label. The same similarity answers the query for the position of a chosen
// segment most like the current one.
//
// The similarity of all positions is read by lag (the similarity of
// positions a < b is entry a of lag b - a; lag 0 is each position with
// itself) or around one position; it is computed as it is read, so each
// operation reads what it needs once. Segment starts are one ascending row
// of position indices beginning with 0.

#include "baranalyser/CPairSimilarityIf.h"
#include "vectorlib/CTBuffer.h"

namespace vynquentor
{
struct SegmentRange
{
    int begin; // first position
    int end;   // one past the last position
};

// The segment holding position p of N positions.
SegmentRange FindSegment(int p, const CTBuffer<int>& starts, int N);

// The position outside [begin, end) most similar to p (the earliest of equal
// ones), never the last position; 0 when there is no candidate.
int BestJumpTarget(int p, int begin, int end, const CPairSimilarityIf& similarity);

// The position in [begin, end), other than p and p - 1, most similar to p
// (the earliest of equal ones); 0 when there is none.
int MostSimilarInRange(int p, int begin, int end, const CPairSimilarityIf& similarity);

// BestJumpTarget for every position at once (targets: N values), computing
// each pair once for both of its positions; the same answers.
void BestJumpTargets(int* targets, const CTBuffer<int>& starts, const CPairSimilarityIf& similarity, int N);

// The targets of BestJumpTargets after segments have merged: targets (one
// per position of the similarity) were found for segments of which each of
// the segments at `starts` is a union. A position's new segment holds its
// old one, so it loses only the candidates between the two: a target outside
// the new segment is still the best of the fewer candidates, and only a
// target inside it is searched again (with BestJumpTarget). The result
// equals BestJumpTargets on the new starts.
void RetargetMergedSegments(int* targets, const CTBuffer<int>& starts, const CPairSimilarityIf& similarity);

// Fills jumpTargets (one row of N) and labels (one row per segment, 1 ... n
// in order of first appearance). Returns n, or 0 without segments.
int ClusterSegments(CTBuffer<int>& jumpTargets, CTBuffer<int>& labels, const CTBuffer<int>& starts,
                    const CPairSimilarityIf& similarity, const CTBuffer<float>& positions);

// Follows parent links from x to its root; entries marked -1 are on the
// current walk, and a walk that meets one of them ends there. Every entry on
// the walk ends linked to the root.
int ResolveRoot(int* parent, int x);

// The position, inside the segment holding `towards`, most similar to `from`;
// when `from` lies inside that segment only the part on the side of `towards`
// is searched.
int JumpTargetBetween(int from, int towards, const CTBuffer<int>& starts, const CPairSimilarityIf& similarity,
                      const CTBuffer<float>& positions);
// Removes every segment whose label equals that of the segment before it from
// the three lists (count entries each; later entries move down), so that no
// two neighbours share a label; the first segment always stays. Returns the
// new count.
int RemoveRepeatedLabels(int* labels, float* startTimes, int* startPositions, int count);
} // namespace vynquentor
