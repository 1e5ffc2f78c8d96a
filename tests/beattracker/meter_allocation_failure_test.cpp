// The meter path's factories when memory runs out part way: every failed
// allocation of the chroma analyser, the bass-intensity analyser and the
// downbeat estimator (which makes both) must end in the memory code, a null
// object and nothing left allocated, never in a half-made object.

#include "beattracker/CBassIntensity.h"
#include "beattracker/CChroma.h"
#include "beattracker/CDownbeat.h"
#include "beattracker/PulsorParts.h"
#include "tests/vectorlib/failing_memory_hooks.h"
#include "vectorlib/vynf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

class MeterAllocationFailure : public ::testing::Test
{
protected:
    // Fails allocation 1, 2, ... of create until one run needs no failure.
    // create returns its code and whether it left an object; destroy
    // releases that object.
    void FailEveryAllocation(const char* what, const std::function<int(bool*)>& create,
                             const std::function<void()>& destroy)
    {
        for (int k = 1;; ++k)
        {
            SCOPED_TRACE(std::string(what) + ", allocation " + std::to_string(k) + " fails");
            ASSERT_LT(k, 200) << "never succeeded";
            FailingHooks::countdown = k;
            bool made = false;
            const int code = create(&made);
            const bool failed = FailingHooks::countdown == 0;
            FailingHooks::countdown = 0;
            if (!failed)
            {
                EXPECT_EQ(code, kVynErrNone);
                EXPECT_TRUE(made);
                destroy();
                EXPECT_EQ(FailingHooks::live, 0);
                return;
            }
            EXPECT_EQ(code, kVynErrMemory);
            EXPECT_FALSE(made) << "a failed creation handed out an object";
            EXPECT_EQ(FailingHooks::live, 0) << "blocks leaked";
        }
    }

    ScopedFailingHooks hooks;
};

TEST_F(MeterAllocationFailure, ChromaBassAndDownbeatCreationLeaveNothingBehind)
{
    CChroma* chroma = nullptr;
    FailEveryAllocation(
        "chroma",
        [&](bool* made) {
            const int code = CChroma::CreateInstance(&chroma, 44100, 2);
            *made = chroma != nullptr;
            return code;
        },
        [&] { DestroyInstance(&chroma); });

    CBassIntensity* bass = nullptr;
    FailEveryAllocation(
        "bass intensity",
        [&](bool* made) {
            const int code = CBassIntensity::CreateInstance(&bass, 44100, 2, 100.0f, 0.08f);
            *made = bass != nullptr;
            return code;
        },
        [&] { DestroyInstance(&bass); });

    CDownbeat* downbeat = nullptr;
    FailEveryAllocation(
        "downbeat",
        [&](bool* made) {
            const int code = CDownbeat::CreateInstance(&downbeat, 44100, 2, 0);
            *made = downbeat != nullptr;
            return code;
        },
        [&] { CDownbeat::DestroyInstance(&downbeat); });
}

} // namespace
