/*
 * Defines the static New() of the preview classes through two macros, one that consults VTK's
 * object factories and one that does not. Either way the caller gets a raw pointer holding one
 * reference, which it must give up with Delete() or hand to a smart pointer that takes it over. A
 * macro is used once per class, in a .cpp, since it defines the function.
 */
#pragma once
// New() of a preview source: VTK's object factory is asked for an override
// under the class name first, then the class itself is made.
#include <vtkObjectFactory.h>

// The class name is also turned into the string the factory searches for, so it must be spelled
// exactly as an override is registered. The cast is unchecked: an override has to derive from cls.
// InitializeObjectBase() is the step VTK's own New() macros also run after construction.
#define LATHWERK_FACTORY_NEW(cls)                                                                                    \
    cls* cls::New()                                                                                                  \
    {                                                                                                                \
        if (vtkObject* override = vtkObjectFactory::CreateInstance(#cls, false))                                     \
            return static_cast<cls*>(override);                                                                      \
        auto* result = new cls;                                                                                      \
        result->InitializeObjectBase();                                                                              \
        return result;                                                                                               \
    }

// New() that makes the class directly.
#define LATHWERK_PLAIN_NEW(cls)                                                                                      \
    cls* cls::New()                                                                                                  \
    {                                                                                                                \
        auto* result = new cls;                                                                                      \
        result->InitializeObjectBase();                                                                              \
        return result;                                                                                               \
    }
