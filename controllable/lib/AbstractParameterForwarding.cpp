/*
 * Builds a new parameter of a given or the source's type whose current, minimum, maximum and
 * default values are each replaced by a forwarding value that follows the matching value of the
 * source; the type's kind picks the forwarding class.
 */
#include "controllable/lib/AbstractParameter.h"

#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/lib/CountedWhileBuilt.h"
#include "controllable/lib/ForwardingBoolParameterValue.h"
#include "controllable/lib/ForwardingFloatParameterValue.h"
#include "controllable/lib/ForwardingIntParameterValue.h"
#include "controllable/lib/ForwardingStringParameterValue.h"

namespace vynControllableLib
{

namespace
{
template <typename ForwardingValue>
void forwardValues(vynControllableAPI::ParameterDef& forwarder, const vynControllableAPI::Parameter& source)
{
    using Getter = vynControllableAPI::ParameterValue* (vynControllableAPI::Parameter::*)() const;
    // Member-function pointers let one loop pair each of the four slots on the forwarder with the
    // same slot on the source.
    const Getter slots[] = {&vynControllableAPI::Parameter::getValue, &vynControllableAPI::Parameter::getMinValue,
                            &vynControllableAPI::Parameter::getMaxValue,
                            &vynControllableAPI::Parameter::getDefaultValue};

    for (const auto& slot : slots)
    {
        auto* target = (source.*slot)();
        // Counted: replacing it may release the parameter's last reference.
        vynControllableAPI::ParameterValue::Ptr own = (forwarder.*slot)();
        // A slot missing on either side keeps the forwarder's own value.
        if (target == nullptr || own == nullptr)
            continue;

        // Held counted until replaceWith hands it to the forwarder.
        vynControllableAPI::ParameterValue::Ptr forwarding(new ForwardingValue(&forwarder, target));
        own->replaceWith(forwarding.get());
    }
}
} // namespace

vynControllableAPI::ParameterDef* AbstractParameter::createForwardingParameter(juce::String forwardedName,
                                                                              vynControllableAPI::ParameterType* type)
{
    if (type == nullptr)
        type = getType();
    if (type == nullptr)
        return nullptr;

    auto* forwarder = type->createParameter(forwardedName);
    const CountedWhileBuilt guard(forwarder);

    // A type of no known kind yields a parameter that keeps its own values and forwards nothing.
    if (type->isFloat())
        forwardValues<ForwardingFloatParameterValue>(*forwarder, *this);
    else if (type->isString())
        forwardValues<ForwardingStringParameterValue>(*forwarder, *this);
    else if (type->isInt())
        forwardValues<ForwardingIntParameterValue>(*forwarder, *this);
    else if (type->isBool())
        forwardValues<ForwardingBoolParameterValue>(*forwarder, *this);

    return forwarder;
}

} // namespace vynControllableLib
