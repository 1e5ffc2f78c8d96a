#pragma once
// The destroy functions that the engines use for their parts (mark lists,
// hypothesis trackers, estimators, the onset tracker, the downbeat estimator
// and its feature objects). Parts are destroyed through their virtual
// destructors. Inside a class that has a DestroyInstance of its own, call the
// generic one as ::DestroyInstance.

#include "vectorlib/vynfErrors.h"

// Destroys a part when the pointer is not null; the caller's pointer is left
// as it is (clear it yourself). Always 0.
template <class T>
int DeleteInstance(T* object)
{
    delete object;
    return kVynErrNone;
}

// Destroys *pp and sets it to null; kVynErrInvalidArgument when pp or *pp is null.
template <class T>
int DestroyInstance(T** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return kVynErrInvalidArgument;
    T* object = *pp;
    *pp = nullptr;
    delete object;
    return kVynErrNone;
}
