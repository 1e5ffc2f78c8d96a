#pragma once
// The bar analyser's result matrices, which it shortens in place by lowering
// length; the same matrix as CTBuffer, with nothing added.

#include "vectorlib/CTBuffer.h"

namespace vynquentor
{
template <typename T>
class CShrinkableTBuffer : public CTBuffer<T>
{
};
} // namespace vynquentor
