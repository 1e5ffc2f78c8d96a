#pragma once

// Typed views on one entry of a value list or choice list, by index. The
// entry is looked up at each read, so a wrapper reads what stands at its
// index at that moment; an index outside the list reads as the kind's zero.

#include "controllable/api/ParameterValueList.h"

#include <type_traits>

namespace vynControllableHandle
{

template <typename T>
class AbstractListValueWrapper
{
public:
    AbstractListValueWrapper(vynControllableAPI::ParameterValueList* viewedList, int entryIndex)
        : list(viewedList), index(entryIndex)
    {
    }
    virtual ~AbstractListValueWrapper() = default;

    virtual T get() const = 0;

protected:
    vynControllableAPI::ParameterValue::Ptr entry() const
    {
        return list != nullptr ? list->get(index) : nullptr;
    }

    vynControllableAPI::ParameterValueList::Ptr list;
    int index;
};

class FloatListValueWrapper : public AbstractListValueWrapper<double>
{
public:
    using AbstractListValueWrapper::AbstractListValueWrapper;

    double get() const override
    {
        const auto e = entry();
        return e != nullptr ? e->getDouble() : 0.0;
    }
};

class StringListValueWrapper : public AbstractListValueWrapper<juce::String>
{
public:
    using AbstractListValueWrapper::AbstractListValueWrapper;

    juce::String get() const override
    {
        const auto e = entry();
        return e != nullptr ? e->getString() : juce::String();
    }
};

class IntListValueWrapper : public AbstractListValueWrapper<int>
{
public:
    using AbstractListValueWrapper::AbstractListValueWrapper;

    int get() const override
    {
        const auto e = entry();
        return e != nullptr ? e->getInt() : 0;
    }
};

//==============================================================================
// A parameter's choice list: typed reads by index and typed additions.
template <typename T, typename W>
class AbstractChoicesWrapper
{
public:
    explicit AbstractChoicesWrapper(vynControllableAPI::ParameterValueList* choiceList) : choices(choiceList) {}
    virtual ~AbstractChoicesWrapper() = default;

    virtual W getChoice(int i) const { return W(choices.get(), i); }
    virtual void addChoice(T choice)
    {
        if (choices == nullptr)
        {
            jassertfalse; // a wrapper over nothing
            return;
        }
        if constexpr (std::is_same_v<T, double>)
            choices->addDouble(choice);
        else if constexpr (std::is_same_v<T, int>)
            choices->addInt(choice);
        else
            choices->addString(choice);
    }

protected:
    vynControllableAPI::ParameterValueList::Ptr choices;
};

using FloatChoicesWrapper = AbstractChoicesWrapper<double, FloatListValueWrapper>;
using StringChoicesWrapper = AbstractChoicesWrapper<juce::String, StringListValueWrapper>;
using IntChoicesWrapper = AbstractChoicesWrapper<int, IntListValueWrapper>;

} // namespace vynControllableHandle
