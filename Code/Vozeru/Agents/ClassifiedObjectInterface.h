// An object that can be asked for by its classifiers (fixed by its class) and its properties
// (its own, changed at run time).
#pragma once

#include "Core/Foundation/AttributeCollection.h"

#include <string>

class ClassifiedObjectInterface
{
public:
    virtual ~ClassifiedObjectInterface() = default;

    virtual AttributeCollection GetClassifiers() = 0;
    virtual AttributeCollection& GetProperties() = 0;
    virtual void AddProperties(const std::string& name) = 0;
    virtual void RemoveProperties(const std::string& name) = 0;
};
