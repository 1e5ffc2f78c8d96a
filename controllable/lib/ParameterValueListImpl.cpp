/*
 * An owned, reference-counted list of values for one role of a parameter. A new entry is made by
 * the owner's type with the list's owner and role, filled from a copied value or from the owner's
 * default value, and then appended. Removals and clear only drop the list's reference. Most int
 * results are 0 on success and 1 for a bad index, a value that is not present or a failed
 * creation; set and the add helpers pass on the value's own result.
 */
#include "controllable/lib/ParameterValueListImpl.h"

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterDef.h"
#include "controllable/api/ParameterType.h"
#include "controllable/lib/ChangePostponer.h"

namespace vynControllableLib
{

ParameterValueListImpl::ParameterValueListImpl(Parameter* listOwner, int listRole)
    : role(listRole), owner(listOwner)
{
}

vynControllableAPI::Parameter* ParameterValueListImpl::getOwner() const
{
    return owner;
}

int ParameterValueListImpl::getRole() const
{
    return role;
}

int ParameterValueListImpl::size() const
{
    return entries.size();
}

vynControllableAPI::ParameterValue::Ptr ParameterValueListImpl::get(int index) const
{
    return entries[index]; // null outside the list
}

int ParameterValueListImpl::set(int index, const ParameterValue& value)
{
    // isPositiveAndBelow rejects negative indices and those at or past the size, e.g. 3 in a list
    // of 3.
    if (!juce::isPositiveAndBelow(index, entries.size()))
        return 1;
    return entries.getObjectPointerUnchecked(index)->copyFrom(value);
}

vynControllableAPI::ParameterValue* ParameterValueListImpl::appendCopyOf(const ParameterValue* source)
{
    if (owner == nullptr)
        return nullptr;
    const vynControllableAPI::ParameterType::Ptr type = owner->getType();
    if (type == nullptr)
        return nullptr;
    // Holding the new value in a Ptr counts it before copyFrom runs and keeps it alive until the
    // array has added its own reference.
    const ParameterValue::Ptr entry = type->createValue(owner, role);
    if (entry == nullptr)
        return nullptr;
    // A null source leaves the entry as createValue made it, e.g. when the owner has no default
    // value.
    if (source != nullptr)
        entry->copyFrom(*source);
    entries.add(entry.get());
    return entry.get();
}

vynControllableAPI::ParameterValue* ParameterValueListImpl::add(const ParameterValue& value)
{
    return appendCopyOf(&value);
}

vynControllableAPI::ParameterValue* ParameterValueListImpl::addNew()
{
    // Without an owner, appendCopyOf returns null at once, so the add helpers then answer 1.
    return appendCopyOf(owner != nullptr ? owner->getDefaultValue() : nullptr);
}

int ParameterValueListImpl::addDouble(double newValue)
{
    auto* entry = addNew();
    return entry != nullptr ? entry->setDouble(newValue) : 1;
}

int ParameterValueListImpl::addString(juce::String newValue)
{
    auto* entry = addNew();
    return entry != nullptr ? entry->setString(newValue) : 1;
}

int ParameterValueListImpl::addInt(int newValue)
{
    auto* entry = addNew();
    return entry != nullptr ? entry->setInt(newValue) : 1;
}

int ParameterValueListImpl::addBool(bool newValue)
{
    auto* entry = addNew();
    return entry != nullptr ? entry->setBool(newValue) : 1;
}

int ParameterValueListImpl::remove(ParameterValue* value)
{
    const int index = entries.indexOf(value);
    if (index < 0)
        return 1;
    entries.remove(index);
    return 0;
}

int ParameterValueListImpl::removeAt(int index)
{
    if (!juce::isPositiveAndBelow(index, entries.size()))
        return 1;
    entries.remove(index);
    return 0;
}

void ParameterValueListImpl::clear()
{
    entries.clear();
}

juce::ReferenceCountedArray<vynControllableAPI::ParameterValue>& ParameterValueListImpl::getArray()
{
    return entries;
}

int ParameterValueListImpl::replaceWith(ParameterValueList* replacement)
{
    // The owner does the swap; the list changes nothing itself and answers 0 even without an
    // owner.
    if (owner != nullptr)
        owner->replaceValueList(this, replacement);
    return 0;
}

int ParameterValueListImpl::copyFrom(const ParameterValueList& other)
{
    // Clearing first would leave nothing to copy.
    if (&other == this)
        return 0;

    // The entries' stores would each notify; the owner notifies once, at the
    // end, and only when some store was a change.
    ChangePostponer postponer;
    // Only an owner that is a ParameterDef is postponed; with any other owner, or none, nothing is
    // held back.
    if (auto* definition = dynamic_cast<vynControllableAPI::ParameterDef*>(owner))
        postponer.postpone(definition);

    // Afterwards the list holds copies of other's non-null entries, each made by this owner's
    // type.
    clear();
    // other.get returns a Ptr, so each source entry stays alive while add copies it; null entries
    // are skipped.
    for (int i = 0; i < other.size(); ++i)
        if (const auto entry = other.get(i))
            add(*entry);

    // Nothing between postpone and here returns early, so restore always runs.
    postponer.restore();
    return 0;
}

vynControllableAPI::ValueConverter* ParameterValueListImpl::getConverter() const
{
    // Entries use the owner's converter; the answer is null without an owner.
    return owner != nullptr ? owner->getConverter() : nullptr;
}

} // namespace vynControllableLib
