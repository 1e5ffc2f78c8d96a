#pragma once
// Values for every pair of n items stored once, by lag: row r holds the n - r
// pairs (c, c + r) at entry c, row 0 each item with itself. The lower-left
// half of an n x n matrix is never kept, so the triangle takes about half its
// memory, and a pair reads the same stored value in either order. The rows
// lie one after another in one block from the bound level's Alloc; their
// values are not set by Allocate, the owner writes every one (the block is
// large, and a pass that only zeroes it costs as much as filling it). Owned
// by its holder, not copyable; one thread at a time.

class CLagTriangle
{
public:
    CLagTriangle() = default;
    ~CLagTriangle() { Free(); }

    CLagTriangle(const CLagTriangle&) = delete;
    CLagTriangle& operator=(const CLagTriangle&) = delete;

    // Gives the triangle n rows (n - r values in row r, not set), after
    // releasing an earlier one. Throws std::bad_alloc for a negative n, for
    // more than INT_MAX bytes of values, or when memory runs out; the
    // triangle is then empty.
    void Allocate(int n);
    // Releases every row; safe on an empty triangle.
    void Free();
    // Exchanges the contents of two triangles.
    void Swap(CLagTriangle& other) noexcept;

    // The number of items n (0 when empty).
    int Size() const { return size; }
    // Row r, 0 <= r < n: n - r values, entry c for the pair (c, c + r).
    float* Lag(int r) { return rows[r]; }
    const float* Lag(int r) const { return rows[r]; }
    // The pair (a, b) in either order, 0 <= a, b < n.
    float& At(int a, int b) { return a <= b ? rows[b - a][a] : rows[a - b][b]; }
    float At(int a, int b) const { return a <= b ? rows[b - a][a] : rows[a - b][b]; }

private:
    float* block = nullptr; // n (n + 1) / 2 values
    float** rows = nullptr; // n row starts inside block
    int size = 0;
};
