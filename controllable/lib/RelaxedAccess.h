#pragma once

// The stored number of a value may be read and written by the message
// thread, the audio thread and the analysis thread at once (through
// shortcut values and direct pointers). Every access to such a field goes
// through these helpers: relaxed atomic loads and stores, which cost nothing
// on x86-64 and make the sharing well defined. Texts are not shared across
// threads and are accessed plainly.

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace vynControllableLib
{

template <typename T>
inline constexpr bool isSharedNumber = std::is_arithmetic_v<T>;

// Alignment that a field accessed through these helpers must have.
template <typename T>
inline constexpr std::size_t sharedFieldAlignment = []
{
    if constexpr (isSharedNumber<T>)
        return std::atomic_ref<T>::required_alignment;
    else
        return alignof(T);
}();

template <typename T>
inline T relaxedLoad(const T& field) noexcept(isSharedNumber<T>)
{
    if constexpr (isSharedNumber<T>)
        return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
    else
        return field;
}

template <typename T>
inline void relaxedStore(T& field, const T& newValue) noexcept(isSharedNumber<T>)
{
    if constexpr (isSharedNumber<T>)
        std::atomic_ref<T>(field).store(newValue, std::memory_order_relaxed);
    else
        field = newValue;
}

} // namespace vynControllableLib
