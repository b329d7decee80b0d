// What the layers above the store keep for the library a context belongs to. The store only
// carries it from a main context to its children; the model defines what it holds.
#pragma once

class ContextEnvironment {
public:
    virtual ~ContextEnvironment() = default;
};
