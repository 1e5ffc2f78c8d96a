#pragma once
// The similarities of one position against whole blocks of sixteen
// positions with 256-bit AVX instructions, for CPairSimilarity on processors
// that have them. Each lane does exactly what the 128-bit code does for its
// pair (products summed in increasing index in single precision, the norm
// product in double rounded to float, 1 - dot / d or 0.5, then -distance +
// 1), so the values are the same to the bit. Only this function is compiled
// for AVX; nothing inline is shared with the rest of the library.

struct PairBlocksArgs
{
    const float* x;         // value 0 of the position's vector; value i lies 16 i floats further
    const float* blocks;    // the first block: value i of its lane j at 16 i + j
    int dims;               // values per vector
    int numBlocks;          // whole blocks, one after another
    const float* norm;      // the blocks' norms (16 per block)
    const double* root;     // the blocks' roots (16 per block)
    float pNorm;            // the position's norm
    double pRoot;           // the position's root
    bool positionIsLater;   // every block lies before the position
    float* out;             // 16 similarities per block
};

void PairBlocksAVX(const PairBlocksArgs& args);
