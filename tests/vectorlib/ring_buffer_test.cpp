// The power-of-two float ring: the documented cases, wrap-around against a
// model, and copies longer than the ring.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "vectorlib/vynf.h"

namespace
{
// Scoped holder for a ring; the EXPECT in the constructor records a failed creation without
// aborting the test.
struct Ring
{
    CRingBuffer* p = nullptr;
    explicit Ring(int minSize) { EXPECT_EQ(CRingBuffer::CreateInstance(&p, minSize), kVynErrNone); }
    ~Ring() { CRingBuffer::DestroyInstance(&p); }
    CRingBuffer* operator->() const { return p; }
};
} // namespace

TEST(RingBuffer, CreateRoundsUpZeroesAndRefusesBadArguments)
{
    Ring ring(1000);
    // 1000 rounds up to 1024, and the mask of size - 1 lets positions wrap with a bitwise AND.
    EXPECT_EQ(ring->size, 1024);
    EXPECT_EQ(ring->mask, 1023);
    EXPECT_EQ(ring->readPos, 0);
    EXPECT_EQ(ring->writePos, 0);
    for (int i = 0; i < ring->size; ++i)
        ASSERT_EQ(ring->data[i], 0.0f);

    // A non-null dummy pointer, so the test can see a refused call set the output to null.
    static char stale;
    CRingBuffer* r = reinterpret_cast<CRingBuffer*>(&stale);
    // A request above 2^30 is refused outright rather than saturated.
    EXPECT_EQ(CRingBuffer::CreateInstance(&r, (1 << 30) + 1), kVynErrInvalidArgument);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(CRingBuffer::CreateInstance(nullptr, 8), kVynErrInvalidArgument);
    r = reinterpret_cast<CRingBuffer*>(&stale);
    EXPECT_EQ(CRingBuffer::CreateInstanceUncleared(&r, 0), kVynErrInvalidArgument);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(CRingBuffer::CreateInstance(&r, -4), kVynErrInvalidArgument);
    // A size of 1 is accepted.
    EXPECT_EQ(CRingBuffer::CreateInstanceUncleared(&r, 1), kVynErrNone);
    EXPECT_EQ(r->size, 1);
    CRingBuffer::DestroyInstance(&r);
    EXPECT_EQ(r, nullptr);
    // Destroying through a pointer that is already null is a permitted call.
    CRingBuffer::DestroyInstance(&r);
}

TEST(RingBuffer, DocumentedCases)
{
    Ring ring(8);
    // Write of 5 at position 6 wraps to 6, 7, 0, 1, 2.
    ring->readPos = ring->writePos = 6;
    const float in[5] = {1, 2, 3, 4, 5};
    ring->Write(in, 5);
    // (6 + 5) & 7 = 3.
    EXPECT_EQ(ring->writePos, 3);
    EXPECT_EQ(ring->GetFillLevel(), 5);
    EXPECT_EQ(ring->data[6], 1.0f);
    EXPECT_EQ(ring->data[7], 2.0f);
    EXPECT_EQ(ring->data[0], 3.0f);
    EXPECT_EQ(ring->data[2], 5.0f);

    // Peek keeps the values, Read removes them in order.
    float out[5] = {};
    ring->Peek(out, 5);
    EXPECT_EQ(ring->readPos, 6);
    EXPECT_EQ(std::vector<float>(out, out + 5), std::vector<float>(in, in + 5));
    float again[5] = {};
    ring->Read(again, 5);
    // Reading 5 from position 6 moves to (6 + 5) & 7 = 3.
    EXPECT_EQ(ring->readPos, 3);
    EXPECT_EQ(std::vector<float>(again, again + 5), std::vector<float>(in, in + 5));
    EXPECT_EQ(ring->GetFillLevel(), 0);

    // Skip(-3) from 1 goes back to 6.
    ring->readPos = 1;
    // (1 - 3) & 7 = 6.
    ring->Skip(-3);
    EXPECT_EQ(ring->readPos, 6);

    // Equal positions read as empty, which is why a ring holds size - 1.
    ring->readPos = 2;
    ring->writePos = 2;
    EXPECT_EQ(ring->GetFillLevel(), 0);

    ring->Reset();
    EXPECT_EQ(ring->readPos, 0);
    EXPECT_EQ(ring->writePos, 0);
    EXPECT_EQ(ring->tempPos, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ring->data[i], 0.0f);
}

TEST(RingBuffer, FollowsADequeModelWithinCapacity)
{
    Ring ring(16);
    std::deque<float> model;
    std::mt19937 rng(5);
    float next = 0.0f;
    for (int step = 0; step < 2000; ++step)
    {
        // Room is one less than the size minus the fill, because a completely full ring would read
        // as empty.
        const int room = ring->size - 1 - static_cast<int>(model.size());
        if (rng() % 2 == 0 && room > 0)
        {
            // n lies between 1 and the current room.
            const int n = static_cast<int>(rng() % static_cast<unsigned>(room)) + 1;
            std::vector<float> block(n);
            for (float& v : block)
                model.push_back(v = next++);
            ring->Write(block.data(), n);
        }
        else if (!model.empty())
        {
            const int n = static_cast<int>(rng() % model.size()) + 1;
            std::vector<float> block(n);
            // About one removal in three only peeks, so the model must stay unchanged.
            if (rng() % 3 == 0)
            {
                ring->Peek(block.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(block[i], model[i]);
            }
            else
            {
                ring->Read(block.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ(block[i], model.front()) << "step " << step;
                    model.pop_front();
                }
            }
        }
        // The fill level must match the model after every step, not only at the end.
        ASSERT_EQ(ring->GetFillLevel(), static_cast<int>(model.size()));
    }
}

TEST(RingBuffer, CountsOfZeroOrLessDoNothingAndLongReadsStayInBounds)
{
    Ring ring(4);
    const float in[3] = {1, 2, 3};
    ring->Write(in, 3);
    ring->Write(in, 0);
    ring->Write(in, -5);
    // -1 marks untouched elements, which shows that calls with counts of zero or less wrote
    // nothing.
    float out[10];
    for (float& v : out)
        v = -1.0f;
    ring->Read(out, 0);
    ring->Read(out, -2);
    ring->Peek(out, -1);
    EXPECT_EQ(ring->GetFillLevel(), 3);
    EXPECT_EQ(out[0], -1.0f);

    // Ten values out of a ring of four repeat the ring's contents in order.
    ring->Peek(out, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], ring->data[i % 4]) << i;
    ring->Read(out, 10);
    // readPos wraps from 0 by 10: 10 & 3 = 2.
    EXPECT_EQ(ring->readPos, 10 % 4);
}

TEST(RingBuffer, AWriteBeyondTheFreeRoomIsAProgrammingError)
{
    Ring ring(8);
    // Eleven values go into a ring of eight starting at 0. Values 8, 9 and 10 wrap onto positions
    // 0 to 2, writePos ends at 11 & 7 = 3, and position 3 keeps the 3 from the first pass.
    std::vector<float> block(11);
    for (int i = 0; i < 11; ++i)
        block[i] = static_cast<float>(i);
    // Debug builds stop at the assertion; release builds wrap in bounds,
    // the last values overwriting the first.
    EXPECT_DEBUG_DEATH(ring->Write(block.data(), 11), "");
#ifdef NDEBUG
    EXPECT_EQ(ring->writePos, 3);
    EXPECT_EQ(ring->data[0], 8.0f);
    EXPECT_EQ(ring->data[2], 10.0f);
    EXPECT_EQ(ring->data[3], 3.0f);
#endif
}
