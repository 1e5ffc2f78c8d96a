#pragma once
// The whole interface of the vector and transform library. Every translation
// unit that includes it binds the function table to the best level during
// static initialisation, so the table is ready before main runs.

#include "vectorlib/CRingBuffer.h"
#include "vectorlib/CTBuffer.h"
#include "vectorlib/CvynfCcf_If.h"
#include "vectorlib/CvynfFFT_If.h"
#include "vectorlib/vynfCpu.h"
#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfMemory.h"
#include "vectorlib/vynfPowerOfTwo.h"
#include "vectorlib/vynfSaturate.h"

namespace
{
[[maybe_unused]] const bool vynfStaticBinding = (vynfInit(-1), true);
}
