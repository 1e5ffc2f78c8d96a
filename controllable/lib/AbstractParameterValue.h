#pragma once

// What every value shares whatever its kind: the back-link to its owner
// parameter, its role, the undefined flag and the cached choice index. The
// owner holds the value by counted pointer; the value never counts its
// owner, so nobody may use a value beyond its owner's life.

#include "controllable/api/ParameterValue.h"

#include <atomic>

namespace vynControllableLib
{

class AbstractParameterValue : public vynControllableAPI::ParameterValue
{
public:
    using Parameter = vynControllableAPI::Parameter;
    using ParameterValue = vynControllableAPI::ParameterValue;
    using ValueConverter = vynControllableAPI::ValueConverter;
    using ValueModifier = vynControllableAPI::ValueModifier;

    AbstractParameterValue(Parameter* owner, int role);

    bool isUndefined() const override;
    int getChoiceIndex() const override;
    // Marks the value undefined and always tells the owner's change strategy.
    int setUndefined() override;
    // Converts other into this value's kind and writes it like any setter;
    // an undefined other makes this value undefined. 1 when the owner's type
    // is of no known kind.
    int copyFrom(const ParameterValue& other) override;
    int replaceWith(ParameterValue* replacement) override;
    Parameter* getOwner() const override;
    int getRole() const override;
    ValueConverter* getConverter() const override;

    // The owner's modifier, null when it has none.
    virtual ValueModifier* getModifier() const;

protected:
    // The owner's converter; when the owner has none, the default rules, so
    // that a missing converter never leaves a value unreadable.
    const ValueConverter& converterForUse() const;
    // Reports a change of the stored value to the owner's change strategy.
    void tellChangeStrategy();
    void setChoiceIndex(int index) noexcept;

    Parameter* owner;
    int role;
    bool undefined = true;

private:
    // Written by shortcut writers on worker threads too, hence atomic.
    std::atomic<int> choiceIndex { 0 };
};

} // namespace vynControllableLib
