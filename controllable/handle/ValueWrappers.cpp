#include "controllable/handle/ValueWrappers.h"

#include "controllable/lib/ForwardingFloatParameterValue.h"

namespace vynControllableHandle
{

void FloatValueWrapper::forwardTo(const ValueWrapper& target)
{
    auto* targetValue = target.getParameterValue();
    if (value == nullptr || targetValue == nullptr)
    {
        jassertfalse; // nothing to forward, or nothing to forward to
        return;
    }

    // The forwarding value takes the target's role at construction.
    const vynControllableAPI::ParameterValue::Ptr forwarding(
        new vynControllableLib::ForwardingFloatParameterValue(value->getOwner(), targetValue));
    replace(forwarding.get());
}

} // namespace vynControllableHandle
