#pragma once
// An owning pointer whose release is chosen per owned type: CScopedPtr<T>
// frees the held object with ScopedPtrFree(T*), an overload that the owned
// type supplies next to its own definition (found by argument-dependent
// lookup). Used for the beat array of CPulsorResult, whose header and entries
// come from the vector library's allocator.

template <class T>
class CScopedPtrIf
{
public:
    virtual ~CScopedPtrIf() = default;
    // Takes ownership of p, freeing the object held before (nothing happens
    // when p is the held object).
    virtual void Reset(T* p) = 0;
};

template <class T>
class CScopedPtr : public CScopedPtrIf<T>
{
public:
    CScopedPtr() = default;
    ~CScopedPtr() override { Reset(nullptr); }
    CScopedPtr(const CScopedPtr&) = delete;
    CScopedPtr& operator=(const CScopedPtr&) = delete;

    void Reset(T* p) override
    {
        if (p == held)
            return;
        T* old = held;
        held = p;
        if (old != nullptr)
            ScopedPtrFree(old);
    }

    T* Get() const { return held; }
    T* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }

private:
    T* held = nullptr;
};
